/*
 * Holds one iconv(3) descriptor from construction to destruction and runs each input through it
 * whole. Every conversion ends by resetting the descriptor, so shift state from one input cannot
 * colour the next. Two free functions pack and unpack the little-endian four-byte code points such
 * conversions can take or give.
 */
#include "system_iconv.hpp"

#include <iconv.h>

#include <cerrno>

namespace charmapgen {
namespace {

iconv_t handleOf(void *handle) { return static_cast<iconv_t>(handle); }
const iconv_t noHandle = reinterpret_cast<iconv_t>(-1);

} // namespace

SystemIconv::SystemIconv(const std::string &to, const std::string &from)
    : handle_(::iconv_open(to.c_str(), from.c_str())) {}

SystemIconv::~SystemIconv() {
    if (opened()) {
        ::iconv_close(handleOf(handle_));
    }
}

bool SystemIconv::opened() const noexcept { return handleOf(handle_) != noHandle; }

SystemIconv::Outcome SystemIconv::convert(std::string_view input, std::vector<std::uint8_t> &output) {
    std::string copy(input);
    unsigned char buffer[64];
    char *in = copy.data();
    char *out = reinterpret_cast<char *>(buffer);
    std::size_t inLeft = copy.size();
    std::size_t outLeft = sizeof buffer;
    const std::size_t result = ::iconv(handleOf(handle_), &in, &inLeft, &out, &outLeft);
    // Saved at once, since the two reset calls below may overwrite errno.
    const int error = errno;
    const bool flushed = ::iconv(handleOf(handle_), nullptr, nullptr, &out, &outLeft) != static_cast<std::size_t>(-1);
    ::iconv(handleOf(handle_), nullptr, nullptr, nullptr, nullptr);
    output.assign(buffer, reinterpret_cast<unsigned char *>(out));
    if (result == static_cast<std::size_t>(-1)) {
        // Output beyond the 64-byte buffer (E2BIG) also lands in invalid, with the bytes that
        // fitted left in `output`.
        return error == EINVAL ? Outcome::incomplete : Outcome::invalid;
    }
    return flushed && inLeft == 0 ? Outcome::converted : Outcome::invalid;
}

std::string SystemIconv::convertWhole(std::string_view input) {
    std::vector<std::uint8_t> output;
    // An empty result can also mean a conversion that succeeded but wrote nothing.
    return convert(input, output) == Outcome::converted ? std::string(output.begin(), output.end()) : std::string();
}

std::vector<std::uint32_t> codePointsOfUcs4(const std::vector<std::uint8_t> &ucs4) {
    std::vector<std::uint32_t> codePoints;
    for (std::size_t i = 0; i + 4 <= ucs4.size(); i += 4) {
        // The top byte is widened before its shift, as 0x80 or more would overflow a signed int.
        // AC 20 00 00 gives 0x20AC.
        codePoints.push_back(ucs4[i] | ucs4[i + 1] << 8 | ucs4[i + 2] << 16 | static_cast<std::uint32_t>(ucs4[i + 3]) << 24);
    }
    return codePoints;
}

std::string ucs4Of(const std::vector<std::uint32_t> &codePoints) {
    std::string bytes;
    for (const std::uint32_t c : codePoints) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes += static_cast<char>((c >> shift) & 0xFF);
        }
    }
    return bytes;
}

} // namespace charmapgen
