/*
 * Builds pseudo-random UTF-8, UCS-2 and UTF-16LE test input by repeatedly drawing a weighted kind,
 * turning it into a code point and appending its encoded bytes until the requested length is
 * reached. Broken UTF-8 skips the code point step and is copied from a fixed list of defects. The
 * caller's generator is passed by reference through every draw, so the same starting state and the
 * same sequence of calls repeat a text, and an added or removed draw changes everything after it.
 */
#include "utf8_texts.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace corvid::utf8_test {
namespace {

// Both ends are inclusive, and low must not exceed high. The standard leaves the distribution's
// algorithm open, so one seed can give different texts under different standard libraries.
std::uint32_t between(Random &random, std::uint32_t low, std::uint32_t high) {
    return std::uniform_int_distribution<std::uint32_t>(low, high)(random);
}

// The values on each side of every boundary that decides a length or a
// refusal, drawn now and then instead of a uniform value.
std::uint32_t boundaryOr(Random &random, std::uint32_t uniform, std::initializer_list<std::uint32_t> boundaries) {
    // One call in eight takes a boundary. The caller has drawn the uniform value by then, so that
    // draw is spent either way.
    if (between(random, 0, 7) != 0) {
        return uniform;
    }
    // The list must not be empty, or size() - 1 would wrap around.
    const auto pick = between(random, 0, static_cast<std::uint32_t>(boundaries.size() - 1));
    return *(boundaries.begin() + pick);
}

enum class Kind { ascii, twoBytes, threeBytes, fourBytes, surrogate, broken };

Kind randomKind(Random &random, const TextMix &mix) {
    // Weights are relative and need not add up to 100, but none may be negative and at least one
    // must be positive.
    const int total = mix.ascii + mix.twoBytes + mix.threeBytes + mix.fourBytes + mix.surrogates + mix.brokenBytes;
    int pick = static_cast<int>(between(random, 0, static_cast<std::uint32_t>(total - 1)));
    const std::pair<int, Kind> kinds[] = {{mix.ascii, Kind::ascii},         {mix.twoBytes, Kind::twoBytes},
                                          {mix.threeBytes, Kind::threeBytes}, {mix.fourBytes, Kind::fourBytes},
                                          {mix.surrogates, Kind::surrogate}, {mix.brokenBytes, Kind::broken}};
    // Walks the weights as adjoining ranges. With 20, 15, 8, 1, 1, 1 the total is 46; a pick of 40
    // becomes 20, then 5, which is below 8 and selects threeBytes.
    for (const auto &[weight, kind] : kinds) {
        if (pick < weight) {
            return kind;
        }
        pick -= weight;
    }
    return Kind::ascii;
}

std::uint32_t threeByteCharacter(Random &random) {
    std::uint32_t c =
        boundaryOr(random, between(random, 0x800, 0xFFFF), {0x800, 0xFFF, 0x1000, 0xD7FF, 0xE000, 0xFFFF});
    // Moves surrogates down to D000..D7FF, so that this kind stays valid and defects come only
    // from the kinds meant to supply them.
    return c >= 0xD800 && c <= 0xDFFF ? c - 0x800 : c;
}

std::uint32_t characterOf(Random &random, Kind kind) {
    switch (kind) {
    case Kind::ascii:
        return boundaryOr(random, between(random, 0, 0x7F), {0x00, 0x7F});
    case Kind::twoBytes:
        return boundaryOr(random, between(random, 0x80, 0x7FF), {0x80, 0xFF, 0x100, 0x7FF});
    case Kind::threeBytes:
        return threeByteCharacter(random);
    case Kind::fourBytes:
        return boundaryOr(random, between(random, 0x10000, 0x10FFFF), {0x10000, 0x10FFFF});
    case Kind::surrogate:
        return boundaryOr(random, between(random, 0xD800, 0xDFFF), {0xD800, 0xDBFF, 0xDC00, 0xDFFF});
    // Has no code point; the random text functions replace or handle this kind before calling
    // here.
    case Kind::broken:
        break;
    }
    return 0;
}

} // namespace

const std::vector<TextMix> &textMixes() {
    static const std::vector<TextMix> mixes{
        {"valid", 8, 6, 3, 0, 0, 0},
        {"mostlyAscii", 60, 2, 1, 0, 0, 0},
        {"noAscii", 0, 3, 3, 0, 0, 0},
        {"threeBytes", 1, 1, 8, 0, 0, 0},
        {"onlyThreeBytes", 0, 0, 1, 0, 0, 0},
        {"rareDefects", 20, 15, 8, 1, 1, 1},
        {"manyDefects", 4, 4, 4, 2, 2, 4},
    };
    return mixes;
}

// The reference points into the static list and stays valid after the call.
const TextMix &mixNamed(const std::string &name) {
    for (const TextMix &mix : textMixes()) {
        if (name == mix.name) {
            return mix;
        }
    }
    throw std::invalid_argument("no text mix " + name);
}

// Some entries are well-formed UTF-8: F0 90 80 80 is U+10000, listed because UCS-2 has no form for
// it.
const std::vector<Bytes> &utf8Defects() {
    static const std::vector<Bytes> defects{
        {0x80}, {0xBF}, {0xC0, 0x80}, {0xC1, 0xBF}, {0xE0, 0x80, 0x80}, {0xE0, 0x9F, 0xBF},
        {0xED, 0xA0, 0x80}, {0xED, 0xBF, 0xBF}, {0xF0, 0x90, 0x80, 0x80}, {0xF4, 0x8F, 0xBF, 0xBF},
        {0xF0, 0x80, 0x80, 0x80}, {0xF5, 0x80, 0x80, 0x80}, {0xF8, 0x88, 0x80, 0x80, 0x80},
        {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, {0xFE}, {0xFF}, {0xC3, 0x41}, {0xE2, 0x82, 0x41},
        {0xE2, 0x41, 0xAC}, {0xC3, 0xC3, 0xA9}, {0xE2, 0xC3, 0xA9}, {0xC2, 0x80, 0x80}, {0xE1, 0x80, 0x80, 0x80},
    };
    return defects;
}

// Surrogates are encoded like any other three-byte value, which the surrogate kind relies on: D800
// gives ED A0 80. An ordinary case is 20AC, which gives E2 82 AC. Values must not exceed 10FFFF.
void appendUtf8(Bytes &text, std::uint32_t c) {
    if (c < 0x80) {
        text.push_back(static_cast<std::uint8_t>(c));
    } else if (c < 0x800) {
        text.push_back(static_cast<std::uint8_t>(0xC0 | c >> 6));
        text.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        text.push_back(static_cast<std::uint8_t>(0xE0 | c >> 12));
        text.push_back(static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)));
        text.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
    } else {
        text.push_back(static_cast<std::uint8_t>(0xF0 | c >> 18));
        text.push_back(static_cast<std::uint8_t>(0x80 | (c >> 12 & 0x3F)));
        text.push_back(static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)));
        text.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
    }
}

// Low byte first: 20AC is stored as AC 20.
void appendUcs2(Bytes &text, std::uint16_t unit) {
    text.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    text.push_back(static_cast<std::uint8_t>(unit >> 8));
}

Bytes randomUtf8(Random &random, const TextMix &mix, std::size_t bytes) {
    Bytes text;
    // The last item is never cut, so the text can run past the request, by at most five bytes when
    // a six-byte defect starts at the final position.
    while (text.size() < bytes) {
        const Kind kind = randomKind(random, mix);
        if (kind == Kind::broken) {
            const auto pick = between(random, 0, static_cast<std::uint32_t>(utf8Defects().size() - 1));
            const Bytes &defect = utf8Defects()[pick];
            text.insert(text.end(), defect.begin(), defect.end());
        } else {
            appendUtf8(text, characterOf(random, kind));
        }
    }
    return text;
}

Bytes randomUcs2(Random &random, const TextMix &mix, std::size_t units) {
    Bytes text;
    while (text.size() < 2 * units) {
        Kind kind = randomKind(random, mix);
        if (kind == Kind::fourBytes || kind == Kind::broken) {
            // Leaves only kinds up to FFFF, so the cast below loses nothing and each pass adds
            // exactly one unit.
            kind = Kind::surrogate; // what UCS-2 input cannot hold either
        }
        appendUcs2(text, static_cast<std::uint16_t>(characterOf(random, kind)));
    }
    return text;
}

Bytes randomUtf16(Random &random, const TextMix &mix, std::size_t units) {
    Bytes text;
    // A pair begun at the last unit is completed, giving one unit more than requested.
    while (text.size() < 2 * units) {
        Kind kind = randomKind(random, mix);
        if (kind == Kind::broken) {
            kind = Kind::surrogate;
        }
        const std::uint32_t c = characterOf(random, kind);
        if (c > 0xFFFF) {
            // The 20 bits left after subtracting 10000 are split in half: 1F600 leaves F600,
            // giving D83D and DE00.
            appendUcs2(text, static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
            appendUcs2(text, static_cast<std::uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            appendUcs2(text, static_cast<std::uint16_t>(c));
        }
    }
    return text;
}

std::string hex(const Bytes &bytes, std::size_t from, std::size_t count) {
    std::string text;
    // Stops at the end of the bytes, so a start beyond it gives an empty string.
    for (std::size_t i = from; i < std::min(bytes.size(), from + count); ++i) {
        // Two digits, a space and the terminating null; the result therefore ends in a space.
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X ", bytes[i]);
        text += digits;
    }
    return text;
}

} // namespace corvid::utf8_test
