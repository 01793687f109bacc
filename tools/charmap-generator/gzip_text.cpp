/*
 * Inflates a file through zlib in 64 KiB blocks and joins them into one string in memory.
 */
#include "gzip_text.hpp"

#include <zlib.h>

#include <memory>

namespace charmapgen {

std::optional<std::string> readGzipFile(const std::filesystem::path &path, std::size_t limit) {
    struct Closer {
        void operator()(gzFile file) const { gzclose(file); }
    };
    std::unique_ptr<gzFile_s, Closer> file(gzopen(path.string().c_str(), "rb"));
    if (!file) {
        return std::nullopt;
    }
    std::string text;
    char block[1 << 16];
    // The limit is tested between blocks, so the text can end up to 65535 bytes past it.
    while (text.size() < limit) {
        const int count = gzread(file.get(), block, sizeof block);
        if (count < 0) {
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        text.append(block, static_cast<std::size_t>(count));
    }
    int status = Z_OK;
    // A truncated stream still hands out its bytes, so the error state is asked for after the loop
    // too.
    gzerror(file.get(), &status);
    if (status != Z_OK && status != Z_STREAM_END) {
        return std::nullopt;
    }
    return text;
}

} // namespace charmapgen
