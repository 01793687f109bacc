// Three ways to convert one pair, behind one interface so that the oracle
// compares them call by call: the library with the bundled locale
// directory, glibc's iconv(3), and a plain byte map read from a charmap
// (for the codesets glibc has no converter for).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvid::bundled_test {

// How a call ended. "illegal" is EILSEQ, "incomplete" EINVAL (the input
// ends inside a character), "full" E2BIG.
enum class Stop { none, illegal, incomplete, full };

const char *stopName(Stop stop);

struct Step {
    Stop stop = Stop::none;
    std::size_t consumed = 0;
    std::string output;

    bool operator==(const Step &) const = default;
};

class Converter {
public:
    virtual ~Converter() = default;
    // One conversion call on `input` with exactly `outputSpace` bytes of
    // room (both in buffers of exactly that size), then the end-of-input
    // flush when the call succeeded.
    virtual Step convert(std::string_view input, std::size_t outputSpace) = 0;
};

// iconvOpen(to, from) of the library; nothing when the open fails, with
// the library's error number in `error`.
std::unique_ptr<Converter> openCorvid(const std::string &to, const std::string &from, int *error = nullptr);

// iconv_open(to, from) of glibc; nothing when glibc has no such conversion.
std::unique_ptr<Converter> openGlibc(const std::string &to, const std::string &from);

// A single-byte codeset as a bare table: byte -> UCS-2 character, and the
// first byte listed for each character.
struct ReferenceMap {
    std::array<std::optional<std::uint16_t>, 256> toUcs2{};
    std::array<int, 65536> byteOf{}; // -1: no byte

    ReferenceMap() { byteOf.fill(-1); }
};

// Codeset -> UCS-2LE (decoding) or UCS-2LE -> codeset, by the map alone.
std::unique_ptr<Converter> openReferenceMap(std::shared_ptr<const ReferenceMap> map, bool decoding);

} // namespace corvid::bundled_test
