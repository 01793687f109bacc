// One character of a multi-byte codeset at a time, read or written through
// its generated tables (multibyte_tables.hpp). Neither touches a call's
// buffers beyond the bytes it is given.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corvid/converter.h"
#include "multibyte_tables.hpp"

namespace corvid::bundled::multibyte {

// A sequence read: its length and one or two code points, or the error
// that stops the call at its first byte: CORVID_EILSEQ for a sequence the
// codeset does not define, CORVID_EINVAL when the input ends inside one
// that could still be complete.
struct DecodedSequence {
    std::int32_t error = 0;
    std::size_t length = 0;
    std::uint32_t characters[2] = {0, 0};
    std::size_t characterCount = 0;
};

#if defined(__GNUC__)
#define CORVID_MULTIBYTE_INLINE inline __attribute__((always_inline))
#else
#define CORVID_MULTIBYTE_INLINE inline
#endif

CORVID_MULTIBYTE_INLINE DecodedSequence decodeSequence(const MultiByteCodeset &codeset, const std::uint8_t *in,
                                                       std::size_t available) noexcept;

// The sequence of `character` in `out` (4 bytes of room), or 0 when the
// codeset cannot write it.
CORVID_MULTIBYTE_INLINE std::size_t encodeCharacter(const MultiByteCodeset &codeset, std::uint32_t character,
                                                     std::uint8_t *out) noexcept;


// The codeset of that canonical name, or null.
const MultiByteCodeset *findMultiByteCodeset(const char *canonical) noexcept;


namespace detail {

// The baseline targets (x86-64 without POPCNT, 32-bit Windows) would call
// a library routine for std::popcount; sixteen bits take four steps here.
constexpr std::uint32_t bitCount(std::uint16_t mask) noexcept {
    std::uint32_t v = mask;
    v = v - ((v >> 1) & 0x5555);
    v = (v & 0x3333) + ((v >> 2) & 0x3333);
    v = (v + (v >> 4)) & 0x0F0F;
    return (v + (v >> 8)) & 0x1F;
}

constexpr bool isGb18030Digit(std::uint8_t byte) noexcept { return byte >= 0x30 && byte <= 0x39; }
constexpr bool isGb18030Letter(std::uint8_t byte) noexcept { return byte >= 0x81 && byte <= 0xFE; }

// The run holding `key`, by linear number (byLinear) or by code point.
inline const FourByteRun *findRun(const MultiByteCodeset &codeset, std::uint32_t key, bool byLinear) noexcept {
    std::uint32_t low = 0;
    std::uint32_t high = codeset.runCount;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        const FourByteRun &run = codeset.runs[byLinear ? middle : codeset.runsByCodePoint[middle]];
        const std::uint32_t start = byLinear ? run.linear : run.codePoint;
        if (key < start) {
            high = middle;
        } else if (key - start >= run.count) {
            low = middle + 1;
        } else {
            return &run;
        }
    }
    return nullptr;
}

// GB18030's four-byte form: a lead byte, a digit, a lead byte, a digit.
inline DecodedSequence decodeFourByte(const MultiByteCodeset &codeset, const std::uint8_t *in, std::size_t available) noexcept {
    // As glibc: fewer than four bytes wait for the rest, whatever they hold.
    DecodedSequence result;
    if (available < 4) {
        result.error = CORVID_EINVAL;
        return result;
    }
    if (!isGb18030Letter(in[2]) || !isGb18030Digit(in[3])) {
        result.error = CORVID_EILSEQ;
        return result;
    }
    const std::uint32_t linear =
        ((static_cast<std::uint32_t>(in[0] - 0x81) * 10 + (in[1] - 0x30)) * 126 + (in[2] - 0x81)) * 10 + (in[3] - 0x30);
    const FourByteRun *run = findRun(codeset, linear, true);
    if (run == nullptr) {
        result.error = CORVID_EILSEQ;
        return result;
    }
    result.length = 4;
    result.characters[0] = run->codePoint + (linear - run->linear);
    result.characterCount = 1;
    return result;
}

// The character that `base` and a following `mark` read as together, or 0.
inline std::uint32_t composition(const MultiByteCodeset &codeset, std::uint32_t base, std::uint32_t mark) noexcept {
    std::uint32_t low = 0;
    std::uint32_t high = codeset.compositionCount;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        const Composition &entry = codeset.compositions[middle];
        if (entry.base < base || (entry.base == base && entry.mark < mark)) {
            low = middle + 1;
        } else if (entry.base == base && entry.mark == mark) {
            return entry.composed;
        } else {
            high = middle;
        }
    }
    return 0;
}

// A one-byte character's reading, or noWideCharacter.
inline std::uint32_t singleByteCharacter(const MultiByteCodeset &codeset, std::uint8_t byte) noexcept {
    const DecodeRow &root = codeset.rows[0];
    if (byte < root.first || byte > root.last) {
        return noWideCharacter;
    }
    const std::uint32_t value = codeset.wideCells[root.offset + (byte - root.first)];
    return (value & (childRowFlag | characterPairFlag)) != 0 ? noWideCharacter : value;
}

// A composing codeset: the character just read takes the following marks it
// composes with, one at a time (a Hebrew letter takes a dagesh and a shin
// dot). They are read within one call only: a letter last in a call's input
// is read alone, so that every call that takes all its input leaves nothing
// behind (the chain through UCS-2 passes no reset on).
inline void composeWithNext(const MultiByteCodeset &codeset, const std::uint8_t *in, std::size_t available,
                            DecodedSequence &result) noexcept {
    for (std::uint32_t after = 0; result.characterCount == 1 && result.length < available; after = afterCompositionFlag) {
        const std::uint32_t mark = singleByteCharacter(codeset, in[result.length]);
        const std::uint32_t composed =
            mark == noWideCharacter ? 0 : composition(codeset, result.characters[0], mark | after);
        if (composed == 0) {
            return;
        }
        result.characters[0] = composed;
        result.length += 1;
    }
}

} // namespace detail

CORVID_MULTIBYTE_INLINE DecodedSequence decodeSequence(const MultiByteCodeset &codeset, const std::uint8_t *in, std::size_t available) noexcept {
    DecodedSequence result;
    if (codeset.runCount != 0 && available >= 2 && detail::isGb18030Letter(in[0]) && detail::isGb18030Digit(in[1])) {
        return detail::decodeFourByte(codeset, in, available);
    }
    std::uint32_t row = 0;
    for (std::size_t position = 0;; ++position) {
        if (position == available) {
            result.error = CORVID_EINVAL;
            return result;
        }
        const DecodeRow &current = codeset.rows[row];
        const std::uint8_t byte = in[position];
        if (byte < current.first || byte > current.last) {
            result.error = CORVID_EILSEQ;
            return result;
        }
        const std::size_t cell = current.offset + (byte - current.first);
        if (!current.wide) {
            const std::uint16_t value = codeset.narrowCells[cell];
            if (value == noNarrowCharacter) {
                result.error = CORVID_EILSEQ;
                return result;
            }
            result.characters[0] = value;
            result.characterCount = 1;
            result.length = position + 1;
            return result;
        }
        const std::uint32_t value = codeset.wideCells[cell];
        if (value == noWideCharacter) {
            result.error = CORVID_EILSEQ;
            return result;
        }
        if ((value & childRowFlag) != 0) {
            row = value & cellValueMask;
            continue;
        }
        if ((value & characterPairFlag) != 0) {
            const std::uint32_t *pair = codeset.characterPairs[value & cellValueMask];
            result.characters[0] = pair[0];
            result.characters[1] = pair[1];
            result.characterCount = 2;
        } else {
            result.characters[0] = value;
            result.characterCount = 1;
        }
        result.length = position + 1;
        if (codeset.compositionCount != 0) {
            detail::composeWithNext(codeset, in, available, result);
        }
        return result;
    }
}

CORVID_MULTIBYTE_INLINE std::size_t encodeCharacter(const MultiByteCodeset &codeset, std::uint32_t character, std::uint8_t *out) noexcept {
    const std::uint32_t page = character >> 8;
    if (page < codeset.pageCount && codeset.pages[page] != 0) {
        const EncodeBlock &block = codeset.blocks[codeset.pages[page] * 16u + ((character >> 4) & 15)];
        const std::uint16_t bit = static_cast<std::uint16_t>(1u << (character & 15));
        if ((block.mask & bit) != 0) {
            const std::uint32_t slot =
                block.first + detail::bitCount(static_cast<std::uint16_t>(block.mask & (bit - 1)));
            const std::uint8_t *bytes = codeset.slots + static_cast<std::size_t>(slot) * codeset.slotWidth;
            std::size_t skip = 0;
            while (skip + 1 < codeset.slotWidth && bytes[skip] == 0) {
                ++skip; // the padding in front of a shorter sequence
            }
            const std::size_t length = codeset.slotWidth - skip;
            for (std::size_t i = 0; i < length; ++i) {
                out[i] = bytes[skip + i];
            }
            return length;
        }
    }
    if (codeset.runCount != 0) {
        if (const FourByteRun *run = detail::findRun(codeset, character, false)) {
            std::uint32_t linear = run->linear + (character - run->codePoint);
            out[3] = static_cast<std::uint8_t>(0x30 + linear % 10);
            linear /= 10;
            out[2] = static_cast<std::uint8_t>(0x81 + linear % 126);
            linear /= 126;
            out[1] = static_cast<std::uint8_t>(0x30 + linear % 10);
            out[0] = static_cast<std::uint8_t>(0x81 + linear / 10);
            return 4;
        }
    }
    return 0;
}


} // namespace corvid::bundled::multibyte
