/*
 * Asks the running system's iconv what a codeset means, in both directions. One function decodes
 * each of the 256 byte values alone and builds a Charmap from the answers; the other encodes the
 * 16-bit characters and corrects the fromUcs2 side of an existing ByteMap. Both reset the
 * converter after each character, so no answer depends on the one before.
 */
#include "glibc_byte_maps.hpp"

#include <iconv.h>

#include <cerrno>
#include <optional>
#include <stdexcept>

#include "input_lines.hpp"

namespace charmapgen {
namespace {

// Owns one iconv handle and closes it once, hence no copying. decode() needs a handle for which
// opened() is true.
class GlibcDecoder {
public:
    explicit GlibcDecoder(const std::string &name) : handle_(::iconv_open("UCS-4LE", name.c_str())) {}
    ~GlibcDecoder() {
        if (opened()) {
            ::iconv_close(handle_);
        }
    }
    GlibcDecoder(const GlibcDecoder &) = delete;
    GlibcDecoder &operator=(const GlibcDecoder &) = delete;

    bool opened() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // What the byte alone reads as: nothing for a byte glibc refuses,
    // several code points for a byte that reads as a sequence, and
    // `incomplete` set for a byte that begins a longer one.
    std::optional<std::vector<std::uint32_t>> decode(std::uint8_t byte, bool &incomplete) {
        char input = static_cast<char>(byte);
        unsigned char output[64];
        char *in = &input;
        char *out = reinterpret_cast<char *>(output);
        std::size_t inLeft = 1, outLeft = sizeof output;
        const std::size_t result = ::iconv(handle_, &in, &inLeft, &out, &outLeft);
        // Read errno before the next iconv call can change it; EINVAL means the input ended inside
        // a longer sequence.
        incomplete = result == static_cast<std::size_t>(-1) && errno == EINVAL;
        // A converter may hold a letter back in case a combining mark follows. The call with null
        // input writes it out, and the one after it clears the state even when this byte failed.
        const bool flushed = ::iconv(handle_, nullptr, nullptr, &out, &outLeft) != static_cast<std::size_t>(-1);
        ::iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        if (result == static_cast<std::size_t>(-1) || !flushed || inLeft != 0) {
            return std::nullopt;
        }
        std::vector<std::uint32_t> codePoints;
        // UCS-4LE fixes the byte order whatever the host: E9 00 00 00 gives 0xE9.
        for (const unsigned char *p = output; p + 4 <= reinterpret_cast<unsigned char *>(out); p += 4) {
            codePoints.push_back(p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
        }
        return codePoints;
    }

private:
    iconv_t handle_;
};

} // namespace

// Makes map.fromUcs2 agree with iconv for every character outside the surrogates, adding,
// replacing or erasing entries. If iconv does not know the name, the map stays as it was.
void takeGlibcEncodings(const std::string &name, ByteMap &map) {
    const iconv_t handle = ::iconv_open(name.c_str(), "UCS-2LE");
    if (handle == reinterpret_cast<iconv_t>(-1)) {
        return;
    }
    for (std::uint32_t character = 0; character <= 0xFFFF; ++character) {
        // Surrogates are not characters in UCS-2; their entries, if any, are left alone.
        if (character >= 0xD800 && character <= 0xDFFF) {
            continue;
        }
        char input[2] = {static_cast<char>(character & 0xFF), static_cast<char>(character >> 8)};
        char output[8];
        char *in = input;
        char *out = output;
        std::size_t inLeft = sizeof input, outLeft = sizeof output;
        const bool converted = ::iconv(handle, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) &&
                               ::iconv(handle, nullptr, nullptr, &out, &outLeft) != static_cast<std::size_t>(-1);
        ::iconv(handle, nullptr, nullptr, nullptr, nullptr);
        // Measured after the flush, so held-back output counts too. A character that takes two
        // bytes or none loses its entry.
        if (converted && out - output == 1) {
            map.fromUcs2[static_cast<std::uint16_t>(character)] = static_cast<std::uint8_t>(output[0]);
        } else {
            map.fromUcs2.erase(static_cast<std::uint16_t>(character));
        }
    }
    ::iconv_close(handle);
}

std::vector<Charmap> charmapsFromGlibc(const std::filesystem::path &path, std::vector<std::string> &notes) {
    std::vector<Charmap> charmaps;
    for (const InputLine &line : readDataLines(path)) {
        if (line.indented || line.fields.size() != 1) {
            throw std::runtime_error(where(path, line, "expected one codeset name a line"));
        }
        const std::string &name = line.fields[0];
        GlibcDecoder decoder(name);
        if (!decoder.opened()) {
            notes.push_back("codeset " + name + ": glibc's iconv does not convert it, passed over");
            continue;
        }
        Charmap charmap;
        charmap.fileName = name;
        charmap.codeSetName = name;
        bool singleCharacters = true;
        for (int byte = 0; byte < 256 && singleCharacters; ++byte) {
            bool incomplete = false;
            const auto codePoints = decoder.decode(static_cast<std::uint8_t>(byte), incomplete);
            // A refused byte is only a gap in the charmap. A lead byte, or one that gives several
            // code points, rules out the whole codeset and stops the loop.
            singleCharacters = !incomplete && (!codePoints || codePoints->size() == 1);
            if (codePoints && singleCharacters) {
                charmap.entries.push_back({{static_cast<std::uint8_t>(byte)}, *codePoints});
            }
        }
        if (!singleCharacters || charmap.entries.empty()) {
            notes.push_back("codeset " + name + ": not one character a byte in glibc, passed over");
            continue;
        }
        // mbCurMax keeps its default of 1 and each entry has one byte, so isSingleByte() holds for
        // every charmap returned.
        charmaps.push_back(std::move(charmap));
    }
    return charmaps;
}

} // namespace charmapgen
