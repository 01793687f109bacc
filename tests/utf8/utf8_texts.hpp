// Texts for the UTF-8 fast path tests: random UTF-8 and UCS-2 in several
// mixes of character lengths, with and without defects, from fixed seeds.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace corvid::utf8_test {

using Bytes = std::vector<std::uint8_t>;
using Random = std::mt19937;

// How often each kind of character turns up, in parts of the whole.
struct TextMix {
    const char *name;
    int ascii;
    int twoBytes;
    int threeBytes;
    int fourBytes;   // above U+FFFF: no UCS-2 form (UTF-8 only)
    int surrogates;  // D800..DFFF, as a unit or in UTF-8 (ED A0..BF ..)
    int brokenBytes; // a defect from utf8Defects() (UTF-8 only)
};

// From plainly valid text to text where every few characters is refused.
const std::vector<TextMix> &textMixes();
const TextMix &mixNamed(const std::string &name);

// Byte strings that no fast path may convert: stray continuation bytes,
// lead bytes that begin nothing, overlong and surrogate forms, forms above
// U+FFFF, old five- and six-byte forms, and sequences cut short by the
// byte that follows.
const std::vector<Bytes> &utf8Defects();

// At least `bytes` bytes of UTF-8 in the given mix.
Bytes randomUtf8(Random &random, const TextMix &mix, std::size_t bytes);

// `units` UCS-2 characters, little-endian, in the given mix.
Bytes randomUcs2(Random &random, const TextMix &mix, std::size_t units);

// At least `units` UTF-16LE units in the given mix: characters above
// U+FFFF as surrogate pairs, "surrogates" as lone units (of either half).
Bytes randomUtf16(Random &random, const TextMix &mix, std::size_t units);

void appendUtf8(Bytes &text, std::uint32_t character);
void appendUcs2(Bytes &text, std::uint16_t unit);

std::string hex(const Bytes &bytes, std::size_t from, std::size_t count);

} // namespace corvid::utf8_test
