// The texts of the Unicode rows: European prose, random text over the BMP,
// and ASCII, each in UTF-8, and cut for a form of fixed unit size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvid::bench {

// At least n bytes of UTF-8: paragraphs of English, French, German and
// Spanish prose, repeated (mostly ASCII, a letter in twenty or so accented).
std::vector<std::uint8_t> proseUtf8(std::size_t n);

// At least n bytes of UTF-8: characters drawn evenly from the BMP without
// the surrogates (most of them three bytes long), with a fixed seed.
std::vector<std::uint8_t> randomBmpUtf8(std::size_t n, unsigned seed);

// n bytes of printable ASCII, with a fixed seed.
std::vector<std::uint8_t> asciiText(std::size_t n, unsigned seed);

// `text` cut to at most `limit` bytes at a boundary of `unitSize`-byte
// units (a BMP text in UTF-16 or UTF-32 has no pairs to split).
std::vector<std::uint8_t> unitPrefix(const std::vector<std::uint8_t> &text, std::size_t limit, std::size_t unitSize);

} // namespace corvid::bench
