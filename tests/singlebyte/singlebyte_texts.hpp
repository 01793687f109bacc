// What each codeset of the module converts, and random texts over it with
// defects where a test asks for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "singlebyte_calls.hpp"
#include "singlebyte_tables.hpp"

namespace corvid::singlebyte_test {

using Random = std::mt19937;

struct Repertoire {
    std::vector<std::uint8_t> definedBytes;
    std::vector<std::uint8_t> undefinedBytes;
    std::vector<std::uint16_t> encodable; // characters with a byte
    // Characters without a byte, chosen to be hard: those that differ from
    // a character with a byte in one or two bits of the high byte or by one
    // (they share its key, its slot or its page), and every surrogate.
    std::vector<std::uint16_t> nearMisses;
};

// Computed once per codeset, from the module's own tables.
const Repertoire &repertoireOf(const bundled::SingleByteCodeset &codeset);

std::size_t randomBelow(Random &random, std::size_t bound);

// `length` codeset bytes, every `defectEvery`-th on average an undefined
// byte (never, when 0 or when the codeset defines all 256).
Bytes randomBytes(Random &random, const Repertoire &repertoire, std::size_t length, std::size_t defectEvery);

// `units` UCS-2 characters, every `defectEvery`-th on average one without
// a byte: a near miss, or any character at all.
Bytes randomUcs2(Random &random, const Repertoire &repertoire, std::size_t units, std::size_t defectEvery);

// `length` codeset bytes, seven in eight from the bytes below 0x80 (as in
// prose), every `defectEvery`-th on average an undefined byte.
Bytes randomProse(Random &random, const Repertoire &repertoire, std::size_t length, std::size_t defectEvery);

// `characters` characters in UTF-8, seven in eight ASCII, the rest with a
// byte in the codeset; every `defectEvery`-th on average a character
// without a byte or a malformed sequence.
Bytes randomUtf8(Random &random, const Repertoire &repertoire, std::size_t characters, std::size_t defectEvery);

} // namespace corvid::singlebyte_test
