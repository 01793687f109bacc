// IBM's EBCDIC double-byte codesets, which shift between single bytes and
// pairs: SO (0x0E) begins pairs, SI (0x0F) returns to single bytes. Their
// tables keep each pair as the three-byte sequence {SO, first, second}
// (multibyte_tables.hpp), so a pair is read from the row under SO and a
// character written as three bytes is a pair to shift out for.
//
// As glibc reads them, SO between SO and SI and SI outside do nothing, and
// between them every other byte begins a pair. Writing, some pairs stand
// for two code points (a kana and its sound mark), written as one when
// both come in the same call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corvid/converter.h"
#include "multibyte_codec.hpp"

namespace corvid::bundled::multibyte {

inline constexpr std::uint8_t shiftOutByte = 0x0E;
inline constexpr std::uint8_t shiftInByte = 0x0F;

// Whether the codeset's tables keep pairs under SO.
inline bool isShiftedCodeset(const MultiByteCodeset &codeset) noexcept {
    const DecodeRow &root = codeset.rows[0];
    return root.wide && shiftOutByte >= root.first && shiftOutByte <= root.last &&
           (codeset.wideCells[root.offset + shiftOutByte - root.first] & childRowFlag) != 0;
}

struct ShiftedDecoded {
    std::int32_t error = 0;
    std::size_t length = 0;
    std::uint32_t characters[2] = {0, 0};
    std::size_t characterCount = 0; // 0 for a shift
    bool doubleByte = false;        // the state after the step
};

inline ShiftedDecoded decodeShifted(const MultiByteCodeset &codeset, bool doubleByte, const std::uint8_t *in,
                                    std::size_t available) noexcept {
    ShiftedDecoded result;
    result.doubleByte = doubleByte;
    if (in[0] == shiftOutByte || in[0] == shiftInByte) {
        result.length = 1;
        result.doubleByte = in[0] == shiftOutByte;
        return result;
    }
    DecodedSequence sequence;
    if (doubleByte) {
        if (available < 2) {
            result.error = CORVID_EINVAL;
            return result;
        }
        const std::uint8_t pair[3] = {shiftOutByte, in[0], in[1]};
        sequence = decodeSequence(codeset, pair, 3);
        sequence.length = sequence.length == 3 ? 2 : 0;
    } else {
        sequence = decodeSequence(codeset, in, 1);
    }
    if (sequence.error != 0 || sequence.length == 0) {
        result.error = CORVID_EILSEQ;
        return result;
    }
    result.length = sequence.length;
    result.characters[0] = sequence.characters[0];
    result.characters[1] = sequence.characters[1];
    result.characterCount = sequence.characterCount;
    return result;
}

// The bytes for `character` (with the shift before it) in `out` (3 bytes of
// room), following `doubleByte`; 0 when the codeset cannot write it.
inline std::size_t encodeShifted(const MultiByteCodeset &codeset, bool &doubleByte, std::uint32_t character,
                                 std::uint8_t *out) noexcept {
    std::uint8_t sequence[4];
    const std::size_t length = encodeCharacter(codeset, character, sequence);
    if (length == 1) {
        std::size_t written = 0;
        if (doubleByte) {
            out[written++] = shiftInByte;
            doubleByte = false;
        }
        out[written++] = sequence[0];
        return written;
    }
    if (length == 3 && sequence[0] == shiftOutByte) {
        std::size_t written = 0;
        if (!doubleByte) {
            out[written++] = shiftOutByte;
            doubleByte = true;
        }
        out[written++] = sequence[1];
        out[written++] = sequence[2];
        return written;
    }
    return 0;
}

// The code point the tables write the two-character pair `index` under,
// when the codeset writes it as one sequence.
inline constexpr std::uint32_t combinedWritingBase = 0x110000;

inline bool writesCombinations(const MultiByteCodeset &codeset) noexcept {
    return codeset.pageCount > combinedWritingBase / 256;
}

// Whether `first` begins a pair of two code points that the codeset reads
// (whether it also writes it as one is combinedWriting's question).
inline bool beginsCharacterPair(const MultiByteCodeset &codeset, std::uint32_t first) noexcept {
    for (std::uint32_t i = 0; codeset.characterPairs[i][0] != 0; ++i) {
        if (codeset.characterPairs[i][0] == first) {
            return true;
        }
    }
    return false;
}

// The code point under which `first` followed by `second` is written as
// one sequence, or 0.
inline std::uint32_t combinedWriting(const MultiByteCodeset &codeset, std::uint32_t first, std::uint32_t second) noexcept {
    for (std::uint32_t i = 0; codeset.characterPairs[i][0] != 0; ++i) {
        if (codeset.characterPairs[i][0] == first && codeset.characterPairs[i][1] == second) {
            std::uint8_t sequence[4];
            return encodeCharacter(codeset, combinedWritingBase + i, sequence) != 0 ? combinedWritingBase + i : 0;
        }
    }
    return 0;
}

} // namespace corvid::bundled::multibyte
