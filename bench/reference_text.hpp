// What the benchmark converts, and what must come out: taken from glibc's
// iconv, so that the table files it writes hold the same mapping as the
// conversions they are compared with.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvid::bench {

struct ByteMapping {
    std::array<std::uint8_t, 256> map{}; // the output byte of every accepted input byte
    std::array<bool, 256> refused{};     // the input bytes the conversion refuses
    std::vector<std::uint8_t> acceptedBytes() const;
    // Output values that no accepted input byte produces: free to serve as markers.
    std::vector<std::uint8_t> unusedOutputs() const;
};

// Converts each of the 256 bytes alone from `from` to `to` (single-byte
// codesets on both sides).
ByteMapping byteMappingFromGlibc(const char *to, const char *from);

// The single bytes of `from` that glibc converts to `to` on their own, into
// one or more output bytes.
std::vector<std::uint8_t> bytesGlibcAccepts(const char *to, const char *from);

// n bytes drawn from `alphabet` with a fixed seed.
std::vector<std::uint8_t> randomText(const std::vector<std::uint8_t> &alphabet, std::size_t n, unsigned seed);

// The whole of `input` converted by glibc; stops the benchmark on failure.
std::vector<std::uint8_t> convertWithGlibc(const char *to, const char *from, const std::vector<std::uint8_t> &input,
                                           std::size_t space);

// `utf8` cut to at most `limit` bytes at a character boundary.
std::vector<std::uint8_t> utf8Prefix(const std::vector<std::uint8_t> &utf8, std::size_t limit);

} // namespace corvid::bench
