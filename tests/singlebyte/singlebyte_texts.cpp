#include "singlebyte_texts.hpp"

#include <algorithm>
#include <map>
#include <mutex>

namespace corvid::singlebyte_test {
namespace {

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
    auto consider = [&](unsigned character) {
        character &= 0xFFFF;
        if (!hasByte[character] && !chosen[character]) {
            chosen[character] = true;
            repertoire.nearMisses.push_back(static_cast<std::uint16_t>(character));
        }
    };
    for (const std::uint16_t character : repertoire.encodable) {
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

void appendUnit(Bytes &text, std::uint16_t unit) {
    text.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    text.push_back(static_cast<std::uint8_t>(unit >> 8));
}

bool defectHere(Random &random, std::size_t defectEvery) {
    return defectEvery != 0 && randomBelow(random, defectEvery) == 0;
}

} // namespace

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
            appendUnit(text, repertoire.nearMisses[randomBelow(random, repertoire.nearMisses.size())]);
        } else {
            appendUnit(text, static_cast<std::uint16_t>(random() & 0xFFFF)); // most likely without a byte
        }
    }
    return text;
}

} // namespace corvid::singlebyte_test
