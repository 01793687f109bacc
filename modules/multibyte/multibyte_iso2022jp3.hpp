// ISO-2022-JP-3, the stateful seven-bit form of JIS X 0213: ASCII and the
// double-byte and one-byte sets chosen by escapes, as glibc reads and
// writes them:
//   ESC ( B  ASCII               ESC $ @, ESC $ B  JIS X 0208
//   ESC ( J  JIS X 0201 Roman    ESC $ ( O         JIS X 0213 plane 1 (2000)
//   ESC ( I  JIS X 0201 Katakana ESC $ ( Q         JIS X 0213 plane 1 (2004)
//                                ESC $ ( P         JIS X 0213 plane 2
// A double-byte character is its EUC sequence with the high bits cleared:
// JIS X 0208 from the tables of EUC-JP, JIS X 0213 from those of
// EUC-JISX0213 (plane 2 behind the lead byte 0x8F). Any other escape reads
// as the character ESC, as glibc reads it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corvid/converter.h"
#include "multibyte_codec.hpp"

namespace corvid::bundled::multibyte {

enum class Jp3Set : std::uint8_t { ascii, jisRoman, katakana, jisX0208, plane1, plane1Of2004, plane2 };

struct Jp3Tables {
    const MultiByteCodeset *jisX0208; // EUC-JP
    const MultiByteCodeset *jisX0213; // EUC-JISX0213
};

struct Jp3Decoded {
    std::int32_t error = 0;
    std::size_t length = 0;
    std::uint32_t characters[2] = {0, 0};
    std::size_t characterCount = 0; // 0 for an escape
    Jp3Set next = Jp3Set::ascii;
};

namespace jp3 {

inline constexpr std::uint8_t escape = 0x1B;
inline constexpr std::uint32_t katakanaFirst = 0xFF61; // JIS X 0201 0x21 .. 0x5F
inline constexpr std::uint32_t katakanaLast = 0xFF9F;

// The escape at `in` (three or four bytes), or false for none of the sets.
inline bool escapeOf(const std::uint8_t *in, std::size_t available, Jp3Set &set, std::size_t &length) noexcept {
    struct Designation {
        char bytes[3];
        Jp3Set set;
    };
    static constexpr Designation designations[] = {
        {{'(', 'B', 0}, Jp3Set::ascii},    {{'(', 'J', 0}, Jp3Set::jisRoman},     {{'(', 'I', 0}, Jp3Set::katakana},
        {{'$', '@', 0}, Jp3Set::jisX0208}, {{'$', 'B', 0}, Jp3Set::jisX0208},     {{'$', '(', 'O'}, Jp3Set::plane1},
        {{'$', '(', 'Q'}, Jp3Set::plane1Of2004}, {{'$', '(', 'P'}, Jp3Set::plane2},
    };
    for (const Designation &designation : designations) {
        const std::size_t size = designation.bytes[2] == 0 ? 2 : 3;
        if (available < size + 1) {
            continue;
        }
        bool same = true;
        for (std::size_t i = 0; i < size; ++i) {
            same = same && in[1 + i] == static_cast<std::uint8_t>(designation.bytes[i]);
        }
        if (same) {
            set = designation.set;
            length = size + 1;
            return true;
        }
    }
    return false;
}

// The EUC sequence of a double-byte set's pair.
inline DecodedSequence decodePair(const Jp3Tables &tables, Jp3Set set, std::uint8_t first, std::uint8_t second) noexcept {
    const std::uint8_t high[3] = {0x8F, static_cast<std::uint8_t>(first | 0x80), static_cast<std::uint8_t>(second | 0x80)};
    if (set == Jp3Set::jisX0208) {
        DecodedSequence sequence = decodeSequence(*tables.jisX0208, high + 1, 2);
        if (sequence.length != 2 || sequence.characterCount != 1) {
            sequence.error = CORVID_EILSEQ;
        }
        return sequence;
    }
    const bool secondPlane = set == Jp3Set::plane2;
    DecodedSequence sequence = decodeSequence(*tables.jisX0213, secondPlane ? high : high + 1, secondPlane ? 3 : 2);
    if (sequence.length != (secondPlane ? 3u : 2u)) {
        sequence.error = CORVID_EILSEQ;
    }
    return sequence;
}

} // namespace jp3

// One step: an escape (no character) or one character, which may read as
// two code points.
inline Jp3Decoded decodeJp3(const Jp3Tables &tables, Jp3Set set, const std::uint8_t *in, std::size_t available) noexcept {
    Jp3Decoded result;
    result.next = set;
    const std::uint8_t byte = in[0];
    if (byte == jp3::escape) {
        // As glibc: an escape is read only whole, so the input must hold
        // three bytes, four after ESC $ (.
        if (available < 3 || (available < 4 && in[1] == '$' && in[2] == '(')) {
            result.error = CORVID_EINVAL;
            return result;
        }
        if (jp3::escapeOf(in, available, result.next, result.length)) {
            return result;
        }
    }
    if (byte >= 0x80) {
        result.error = CORVID_EILSEQ;
        return result;
    }
    // Controls, the space and DEL are ASCII in every set.
    const bool control = byte < 0x21 || byte == 0x7F;
    if (control || set == Jp3Set::ascii || set == Jp3Set::jisRoman || set == Jp3Set::katakana) {
        std::uint32_t character = byte;
        if (!control && set == Jp3Set::jisRoman) {
            character = byte == 0x5C ? 0x00A5 : byte == 0x7E ? 0x203E : byte;
        } else if (!control && set == Jp3Set::katakana) {
            if (byte > 0x5F) {
                result.error = CORVID_EILSEQ;
                return result;
            }
            character = jp3::katakanaFirst + (byte - 0x21);
        }
        result.length = 1;
        result.characters[0] = character;
        result.characterCount = 1;
        return result;
    }
    if (available < 2) {
        result.error = CORVID_EINVAL;
        return result;
    }
    if (in[1] < 0x21 || in[1] > 0x7E) {
        result.error = CORVID_EILSEQ;
        return result;
    }
    const DecodedSequence sequence = jp3::decodePair(tables, set, byte, in[1]);
    if (sequence.error != 0) {
        result.error = CORVID_EILSEQ;
        return result;
    }
    result.length = 2;
    result.characters[0] = sequence.characters[0];
    result.characters[1] = sequence.characters[1];
    result.characterCount = sequence.characterCount;
    return result;
}

// The ten characters JIS X 0213:2004 added to plane 1, by row and cell:
// glibc writes them under ESC $ ( Q, every other one of plane 1 under
// ESC $ ( O unless that set is already in use.
inline bool addedIn2004(std::uint8_t first, std::uint8_t second) noexcept {
    const unsigned row = first - 0x20u;
    const unsigned cell = second - 0x20u;
    return (row == 14 && cell == 1) || (row == 15 && cell == 94) || (row == 47 && (cell == 52 || cell == 94)) ||
           (row == 84 && cell == 7) || (row == 94 && cell >= 90);
}

// The pair of `character` in the set, with the high bits cleared, or false.
inline bool pairIn(const Jp3Tables &tables, Jp3Set set, std::uint32_t character, std::uint8_t (&pair)[2]) noexcept {
    if (character < 0x80) {
        return false;
    }
    std::uint8_t euc[4];
    const MultiByteCodeset &codeset = set == Jp3Set::jisX0208 ? *tables.jisX0208 : *tables.jisX0213;
    const std::size_t length = encodeCharacter(codeset, character, euc);
    const std::size_t wanted = set == Jp3Set::plane2 ? 3 : 2;
    if (length != wanted || (wanted == 3 && euc[0] != 0x8F)) {
        return false;
    }
    const std::uint8_t first = euc[wanted - 2];
    const std::uint8_t second = euc[wanted - 1];
    if (first < 0xA1 || first > 0xFE || second < 0xA1 || second > 0xFE) {
        return false;
    }
    // Only pairs that read back as the character: the one-way writings of
    // data/charmap-amendments.txt are not glibc's ISO-2022 ones.
    const DecodedSequence back = jp3::decodePair(tables, set, first & 0x7F, second & 0x7F);
    if (back.error != 0 || back.characterCount != 1 || back.characters[0] != character) {
        return false;
    }
    if (set == Jp3Set::plane1 && addedIn2004(first & 0x7F, second & 0x7F)) {
        return false;
    }
    pair[0] = first & 0x7F;
    pair[1] = second & 0x7F;
    return true;
}

// The bytes of the escape to `set`.
inline std::size_t writeEscape(Jp3Set set, std::uint8_t *out) noexcept {
    static constexpr char escapes[][4] = {"(B", "(J", "(I", "$B", "$(O", "$(Q", "$(P"};
    const char *text = escapes[static_cast<std::size_t>(set)];
    std::size_t length = 0;
    out[length++] = jp3::escape;
    while (*text != 0) {
        out[length++] = static_cast<std::uint8_t>(*text++);
    }
    return length;
}

// The bytes for `character` in `out` (8 bytes of room), with the escape
// before it when the set changes; 0 when no set holds it. The set in use
// is kept when it holds the character, else the first of ASCII, JIS X 0201
// Roman, JIS X 0208, JIS X 0201 Katakana, JIS X 0213 plane 1 and plane 2.
inline std::size_t encodeJp3(const Jp3Tables &tables, Jp3Set &set, std::uint32_t character, std::uint8_t *out) noexcept {
    auto holds = [&](Jp3Set candidate, std::uint8_t (&bytes)[2], std::size_t &count) {
        switch (candidate) {
        case Jp3Set::ascii:
            bytes[0] = static_cast<std::uint8_t>(character);
            count = 1;
            return character < 0x80;
        case Jp3Set::jisRoman:
            bytes[0] = character == 0x00A5 ? 0x5C : character == 0x203E ? 0x7E : static_cast<std::uint8_t>(character);
            count = 1;
            return character == 0x00A5 || character == 0x203E ||
                   (character >= 0x21 && character <= 0x7E && character != 0x5C && character != 0x7E);
        case Jp3Set::katakana:
            bytes[0] = static_cast<std::uint8_t>(character - jp3::katakanaFirst + 0x21);
            count = 1;
            return character >= jp3::katakanaFirst && character <= jp3::katakanaLast;
        default:
            count = 2;
            return pairIn(tables, candidate, character, bytes);
        }
    };
    std::uint8_t bytes[2];
    std::size_t count = 0;
    std::size_t length = 0;
    if (!holds(set, bytes, count)) {
        static constexpr Jp3Set order[] = {Jp3Set::ascii,    Jp3Set::jisRoman, Jp3Set::jisX0208,    Jp3Set::katakana,
                                           Jp3Set::plane1,   Jp3Set::plane1Of2004, Jp3Set::plane2};
        bool found = false;
        for (const Jp3Set candidate : order) {
            if (holds(candidate, bytes, count)) {
                set = candidate;
                found = true;
                break;
            }
        }
        if (!found) {
            return 0;
        }
        length = writeEscape(set, out);
    }
    for (std::size_t i = 0; i < count; ++i) {
        out[length++] = bytes[i];
    }
    return length;
}

// A sequence of two code points (always of plane 1), in the plane 1 set in
// use or else under ESC $ ( O.
inline std::size_t encodeJp3Combined(Jp3Set &set, const std::uint8_t *euc, std::uint8_t *out) noexcept {
    std::size_t length = 0;
    if (set != Jp3Set::plane1 && set != Jp3Set::plane1Of2004) {
        set = Jp3Set::plane1;
        length = writeEscape(set, out);
    }
    out[length++] = euc[0] & 0x7F;
    out[length++] = euc[1] & 0x7F;
    return length;
}

// What returns the encoder to ASCII at the end of a call.
inline std::size_t finishJp3(Jp3Set &set, std::uint8_t *out) noexcept {
    if (set == Jp3Set::ascii) {
        return 0;
    }
    set = Jp3Set::ascii;
    return writeEscape(set, out);
}

} // namespace corvid::bundled::multibyte
