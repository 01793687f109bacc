#include "bench_locale.hpp"

#include <cstdlib>
#include <fstream>

#include "failure.hpp"

namespace corvid::bench {

std::string tableFileBytes(const TableFileSpec &fields) {
    std::string bytes(288, '\0');
    bytes[0] = fields.type;
    bytes[1] = static_cast<char>(fields.invalidFlag);
    bytes[2] = static_cast<char>(fields.invalidMarker);
    bytes[3] = static_cast<char>(fields.substituteFlag);
    bytes[4] = static_cast<char>(fields.substituteByte);
    bytes[5] = static_cast<char>(fields.substituteMarker);
    for (std::size_t b = 0; b < fields.map.size(); ++b) {
        bytes[32 + b] = static_cast<char>(fields.map[b]);
    }
    return bytes;
}

TemporaryLocaleTree::TemporaryLocaleTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvid-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        fail("cannot make a temporary directory from " + pattern);
    }
    root_ = pattern;
}

TemporaryLocaleTree::~TemporaryLocaleTree() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

void TemporaryLocaleTree::write(const std::string &relative, const std::string &bytes) const {
    const std::filesystem::path path = searchDirectory() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        fail("cannot write " + path.string());
    }
}

} // namespace corvid::bench
