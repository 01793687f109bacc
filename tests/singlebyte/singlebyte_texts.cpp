/*
 * Works out which bytes and UCS-2 characters a single-byte codeset converts, and draws random test
 * texts from those sets. repertoireOf builds the sets on first use and keeps them; the text
 * functions take the result and pick from it by index. All randomness comes from the caller's
 * engine, which each draw advances, so the same engine state and arguments give the same text
 * again.
 */
#include "singlebyte_texts.hpp"

#include <algorithm>
#include <map>
#include <mutex>

namespace corvid::singlebyte_test {
namespace {

// Asks byteFor about all 65,536 UCS-2 values, so encodable comes out ascending and hasByte is
// complete before near misses are chosen.
Repertoire buildRepertoire(const bundled::SingleByteCodeset &codeset) {
    Repertoire repertoire;
    for (unsigned byte = 0; byte < 256; ++byte) {
        (codeset.toUcs2[byte] == bundled::noCharacter ? repertoire.undefinedBytes : repertoire.definedBytes)
            .push_back(static_cast<std::uint8_t>(byte));
    }
    std::vector<bool> hasByte(0x10000);
    for (unsigned character = 0; character < 0x10000; ++character) {
        hasByte[character] = bundled::byteFor(codeset, static_cast<std::uint16_t>(character)) >= 0;
        if (hasByte[character]) {
            repertoire.encodable.push_back(static_cast<std::uint16_t>(character));
        }
    }
    std::vector<bool> chosen(0x10000);
    // Neighbouring characters produce the same candidates; chosen drops the repeats, which would
    // otherwise be drawn more often than the rest. The mask wraps the ends of the range: 0 - 1
    // becomes 0xFFFF, and 0xFFFF + 1 becomes 0.
    auto consider = [&](unsigned character) {
        character &= 0xFFFF;
        if (!hasByte[character] && !chosen[character]) {
            chosen[character] = true;
            repertoire.nearMisses.push_back(static_cast<std::uint16_t>(character));
        }
    };
    for (const std::uint16_t character : repertoire.encodable) {
        // The shift binds tighter than the XOR. From 0x0041, first = 8 gives 0x0141, and second =
        // 9 then gives 0x0341: 8 one-bit and 28 two-bit candidates per character, the low byte
        // unchanged.
        for (unsigned first = 8; first < 16; ++first) {
            consider(character ^ 1u << first);
            for (unsigned second = first + 1; second < 16; ++second) {
                consider(character ^ 1u << first ^ 1u << second);
            }
        }
        consider(character + 1u);
        consider(character - 1u);
    }
    for (unsigned surrogate = 0xD800; surrogate < 0xE000; ++surrogate) {
        consider(surrogate);
    }
    return repertoire;
}

// Low byte first, whatever the host's byte order: 0x20AC becomes AC 20.
void appendUnit(Bytes &text, std::uint16_t unit) {
    text.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    text.push_back(static_cast<std::uint8_t>(unit >> 8));
}

// Picks the shortest form by value: 0xE9 becomes C3 A9, 0x20AC becomes E2 82 AC. Surrogates are
// not refused, so a near miss of 0xD800 reaches randomUtf8's text as ED A0 80.
void appendUtf8(Bytes &text, std::uint32_t character) {
    if (character < 0x80) {
        text.push_back(static_cast<std::uint8_t>(character));
    } else if (character < 0x800) {
        text.push_back(static_cast<std::uint8_t>(0xC0 | character >> 6));
        text.push_back(static_cast<std::uint8_t>(0x80 | (character & 0x3F)));
    } else if (character < 0x10000) {
        text.push_back(static_cast<std::uint8_t>(0xE0 | character >> 12));
        text.push_back(static_cast<std::uint8_t>(0x80 | (character >> 6 & 0x3F)));
        text.push_back(static_cast<std::uint8_t>(0x80 | (character & 0x3F)));
    } else {
        text.push_back(static_cast<std::uint8_t>(0xF0 | character >> 18));
        text.push_back(static_cast<std::uint8_t>(0x80 | (character >> 12 & 0x3F)));
        text.push_back(static_cast<std::uint8_t>(0x80 | (character >> 6 & 0x3F)));
        text.push_back(static_cast<std::uint8_t>(0x80 | (character & 0x3F)));
    }
}

// Mostly ASCII, as prose is, in runs of every length.
bool asciiHere(Random &random) { return randomBelow(random, 8) != 0; }

// The test for 0 must come first: it keeps randomBelow from getting a bound of 0.
bool defectHere(Random &random, std::size_t defectEvery) {
    return defectEvery != 0 && randomBelow(random, defectEvery) == 0;
}

} // namespace

// Entries are keyed by address, so a codeset must stay in place and unchanged. The lock is held
// while building, so two threads cannot build one entry twice; std::map does not move its nodes,
// so returned references survive later insertions.
const Repertoire &repertoireOf(const bundled::SingleByteCodeset &codeset) {
    static std::mutex lock;
    static std::map<const bundled::SingleByteCodeset *, Repertoire> built;
    const std::lock_guard<std::mutex> hold(lock);
    auto found = built.find(&codeset);
    if (found == built.end()) {
        found = built.emplace(&codeset, buildRepertoire(codeset)).first;
    }
    return found->second;
}

// The distribution includes both ends, hence bound - 1. The bound must be at least 1, since 0 - 1
// wraps to the largest std::size_t.
std::size_t randomBelow(Random &random, std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
}

Bytes randomBytes(Random &random, const Repertoire &repertoire, std::size_t length, std::size_t defectEvery) {
    Bytes text;
    text.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const bool defect = !repertoire.undefinedBytes.empty() && defectHere(random, defectEvery);
        const std::vector<std::uint8_t> &from = defect ? repertoire.undefinedBytes : repertoire.definedBytes;
        text.push_back(from[randomBelow(random, from.size())]);
    }
    return text;
}

Bytes randomUcs2(Random &random, const Repertoire &repertoire, std::size_t units, std::size_t defectEvery) {
    Bytes text;
    text.reserve(2 * units);
    for (std::size_t i = 0; i < units; ++i) {
        if (!defectHere(random, defectEvery)) {
            appendUnit(text, repertoire.encodable[randomBelow(random, repertoire.encodable.size())]);
        } else if (randomBelow(random, 4) != 0) {
            // Three defects in four are near misses; the rest are arbitrary values, which can turn
            // out to have a byte.
            appendUnit(text, repertoire.nearMisses[randomBelow(random, repertoire.nearMisses.size())]);
        } else {
            appendUnit(text, static_cast<std::uint16_t>(random() & 0xFFFF)); // most likely without a byte
        }
    }
    return text;
}

} // namespace corvid::singlebyte_test

namespace corvid::singlebyte_test {

Bytes randomProse(Random &random, const Repertoire &repertoire, std::size_t length, std::size_t defectEvery) {
    std::vector<std::uint8_t> ascii;
    for (const std::uint8_t byte : repertoire.definedBytes) {
        if (byte < 0x80) {
            ascii.push_back(byte);
        }
    }
    Bytes text;
    text.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const bool defect = !repertoire.undefinedBytes.empty() && defectHere(random, defectEvery);
        // The last choice takes in ASCII too: with 128 of 256 defined bytes below 0x80, the ASCII
        // share outside defects is 7/8 + 1/16 = 15/16.
        const std::vector<std::uint8_t> &from = defect                                 ? repertoire.undefinedBytes
                                                : !ascii.empty() && asciiHere(random) ? ascii
                                                                                       : repertoire.definedBytes;
        text.push_back(from[randomBelow(random, from.size())]);
    }
    return text;
}

Bytes randomUtf8(Random &random, const Repertoire &repertoire, std::size_t characters, std::size_t defectEvery) {
    // What the plain steps refuse, each kind of it: a stray continuation, a
    // byte that begins nothing, an overlong form, a surrogate, a character
    // above U+FFFF, a five-byte form, and a sequence cut short.
    static const std::vector<Bytes> malformed = {{0x80}, {0xBF}, {0xC0, 0xAF}, {0xC1}, {0xFF}, {0xE0, 0x80, 0xAF},
                                                 {0xED, 0xA0, 0x80}, {0xF0, 0x9F, 0x98, 0x80},
                                                 {0xF8, 0x88, 0x80, 0x80, 0x80}, {0xE2, 0x82}, {0xC3}};
    // No reserve here, because a character adds one to three bytes and a malformed sequence up to
    // five.
    Bytes text;
    for (std::size_t i = 0; i < characters; ++i) {
        if (defectHere(random, defectEvery)) {
            if (randomBelow(random, 2) == 0) {
                appendUtf8(text, repertoire.nearMisses[randomBelow(random, repertoire.nearMisses.size())]);
            } else {
                const Bytes &bytes = malformed[randomBelow(random, malformed.size())];
                text.insert(text.end(), bytes.begin(), bytes.end());
            }
        } else if (asciiHere(random)) {
            appendUtf8(text, static_cast<std::uint32_t>(randomBelow(random, 0x80)));
        } else {
            appendUtf8(text, repertoire.encodable[randomBelow(random, repertoire.encodable.size())]);
        }
    }
    return text;
}

} // namespace corvid::singlebyte_test
