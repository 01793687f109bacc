// Direct conversions between a single-byte codeset and UTF-8, in one pass
// with no UCS-2 buffer between. Every call ends exactly as the chain
// through UCS-2 (this module, then the UTF-8 module) ends it: the same
// output, the same stop and the same error number. The chain's first step
// always has room, so per character the reading error comes first, then a
// full output, then a character the other side cannot write.
//
// As in the UTF-8 module, a fast path converts a prefix of what the plain
// steps would convert without an error, and may use the room past what it
// reports as scratch (never past the call's room); the plain steps decide
// every stop. A call whose output overlaps its input runs the plain steps
// alone.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "corvid/converter.h"
#include "module_support.hpp"
#include "singlebyte_tables.hpp"
#include "utf8_rules.hpp"

namespace corvid::bundled {

// A byte's UTF-8 form, little-endian in the low three bytes, and its length
// in the top byte (0: the byte reads as no character). Built per
// descriptor from the codeset's table: 1 KiB, 256 steps at the open.
//
// The byte-permute kernels take the forms of the bytes 0x80..0xFF apart
// instead: byte k of each form in a table of its own, 128 bytes each (two
// registers), 0 past the form's end (no continuation byte is 0) and
// noFormLead as byte 0 of a byte without a character (no form begins so);
// and bytes 0 and 1 of each form as one word, for the word permutes; and
// which of them the codeset reads as the character of the same number,
// whose forms follow from the byte alone (bit h - 8 of sameNumber[l] for
// the byte 16h + l).
// Writing, they look the characters U+0080..U+00FF up in latinBytes: the
// byte of each, 0 where it has none; latinSameNumber marks, as sameNumber
// does, those written as the byte of the same number. (They do so only for codesets that
// keep ASCII, whose other characters all have bytes from 0x80 on.)
struct DirectTables {
    const SingleByteCodeset *codeset;
    std::uint32_t utf8Of[256];
    std::uint8_t highForms[3][128];
    std::uint16_t highFormPairs[128];
    std::uint8_t sameNumber[16];
    std::uint8_t latinBytes[128];
    std::uint8_t latinSameNumber[16];
};

inline constexpr unsigned utf8LengthShift = 24;
inline constexpr std::uint8_t noFormLead = 0xFF;

inline void buildDirectTables(DirectTables &tables, const SingleByteCodeset &codeset) noexcept {
    tables.codeset = &codeset;
    std::memset(tables.sameNumber, 0, sizeof tables.sameNumber);
    std::memset(tables.latinSameNumber, 0, sizeof tables.latinSameNumber);
    for (unsigned byte = 0; byte < 256; ++byte) {
        const std::uint32_t unit = codeset.toUcs2[byte];
        std::uint32_t form = 0;
        if (unit == noCharacter) {
            form = 0;
        } else if (unit < 0x80) {
            form = unit | 1u << utf8LengthShift;
        } else if (unit < 0x800) {
            form = (0xC0 | unit >> 6) | (0x80 | (unit & 0x3F)) << 8 | 2u << utf8LengthShift;
        } else {
            form = (0xE0 | unit >> 12) | (0x80 | (unit >> 6 & 0x3F)) << 8 | (0x80 | (unit & 0x3F)) << 16 |
                   3u << utf8LengthShift;
        }
        tables.utf8Of[byte] = form;
        if (byte >= 0x80) {
            for (unsigned k = 0; k < 3; ++k) {
                tables.highForms[k][byte - 0x80] = static_cast<std::uint8_t>(form >> (8 * k));
            }
            if (form == 0) {
                tables.highForms[0][byte - 0x80] = noFormLead;
            }
            if (unit == byte) {
                tables.sameNumber[byte & 15] |= static_cast<std::uint8_t>(1u << ((byte >> 4) - 8));
            }
            tables.highFormPairs[byte - 0x80] =
                static_cast<std::uint16_t>(tables.highForms[0][byte - 0x80] | tables.highForms[1][byte - 0x80] << 8);
            const int written = byteFor(codeset, static_cast<std::uint16_t>(byte));
            tables.latinBytes[byte - 0x80] = static_cast<std::uint8_t>(written < 0 ? 0 : written);
            if (written == static_cast<int>(byte)) {
                tables.latinSameNumber[byte & 15] |= static_cast<std::uint8_t>(1u << ((byte >> 4) - 8));
            }
        }
    }
}

// Converts a prefix of the call as the plain steps would, or nothing.
using DirectFastPath = void (*)(const DirectTables &tables, ExecArguments &call) noexcept;

inline void noDirectFastPath(const DirectTables &, ExecArguments &) noexcept {}

// Portable: ASCII eight bytes a step where the codeset keeps ASCII.
void toUtf8Blocks(const DirectTables &tables, ExecArguments &call) noexcept;
void fromUtf8Blocks(const DirectTables &tables, ExecArguments &call) noexcept;

#if defined(__x86_64__)
namespace x86 {
// AVX2: ASCII 32 bytes a step.
void toUtf8Avx2(const DirectTables &tables, ExecArguments &call) noexcept;
void fromUtf8Avx2(const DirectTables &tables, ExecArguments &call) noexcept;
// AVX-512BW: the AVX2 steps' plan, 32 bytes a step, with the lookups done
// by word permutes.
void toUtf8Avx512bw(const DirectTables &tables, ExecArguments &call) noexcept;
void fromUtf8Avx512bw(const DirectTables &tables, ExecArguments &call) noexcept;
// AVX-512 with byte permutes and byte compress (VBMI, VBMI2): 64 bytes a
// step, without a branch on what the bytes are.
void toUtf8Avx512vbmi2(const DirectTables &tables, ExecArguments &call) noexcept;
void fromUtf8Avx512vbmi2(const DirectTables &tables, ExecArguments &call) noexcept;
} // namespace x86
#endif

// One character through the tables, as the fast paths take it: false,
// having converted nothing, where the plain step must decide (a byte
// without a character, a sequence that is not a plain one- to three-byte
// form, a character without a byte, or too little room).
inline bool expandOne(const DirectTables &tables, ExecArguments &call) noexcept {
    const std::uint32_t form = tables.utf8Of[*call.in];
    const std::size_t length = form >> utf8LengthShift;
    if (length == 0 || call.outSpace < length) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        call.out[i] = static_cast<std::uint8_t>(form >> (8 * i));
    }
    call.in += 1;
    call.out += length;
    call.outSpace -= length;
    return true;
}

inline bool narrowOne(const DirectTables &tables, ExecArguments &call) noexcept {
    const std::uint8_t *in = call.in;
    const std::size_t available = static_cast<std::size_t>(call.inEnd - in);
    std::uint32_t character = 0;
    std::size_t length = 0;
    if (in[0] < 0x80) {
        if (tables.codeset->asciiCompatible && call.outSpace != 0) {
            *call.out++ = in[0];
            --call.outSpace;
            call.in += 1;
            return true;
        }
        character = in[0];
        length = 1;
    } else if (in[0] >= 0xC2 && in[0] < 0xE0 && available >= 2 && isContinuation(in[1])) {
        character = (in[0] & 0x1Fu) << 6 | (in[1] & 0x3Fu);
        length = 2;
    } else if (in[0] >= 0xE0 && in[0] < 0xF0 && available >= 3 && isContinuation(in[1]) && isContinuation(in[2])) {
        character = (in[0] & 0x0Fu) << 12 | (in[1] & 0x3Fu) << 6 | (in[2] & 0x3Fu);
        length = 3;
        if (character < 0x800 || isSurrogate(character)) {
            return false;
        }
    } else {
        return false;
    }
    if (call.outSpace == 0) {
        return false;
    }
    const int byte = byteFor(*tables.codeset, static_cast<std::uint16_t>(character));
    if (byte < 0) {
        return false;
    }
    *call.out++ = static_cast<std::uint8_t>(byte);
    --call.outSpace;
    call.in += length;
    return true;
}

inline std::uint64_t loadWord(const std::uint8_t *at) noexcept {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

inline void storeWord(std::uint8_t *at, std::uint64_t word) noexcept { std::memcpy(at, &word, sizeof word); }

inline constexpr std::uint64_t topBits = UINT64_C(0x8080808080808080);

// Where the codeset keeps ASCII: the ASCII at call.in, up to eight bytes,
// copied in one store of a word (the bytes past the ASCII are scratch).
// True when all eight were ASCII. Needs eight bytes on both sides.
inline bool copyAsciiWord(ExecArguments &call) noexcept {
    const std::uint64_t word = loadWord(call.in);
    storeWord(call.out, word);
    const std::uint64_t top = word & topBits;
    const std::size_t run = top == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(top)) / 8;
    call.in += run;
    call.out += run;
    call.outSpace -= run;
    return run == 8;
}

// Up to `limit` input bytes, a word at a time, where the codeset keeps
// ASCII: a word with at most two other bytes (prose) copies its ASCII up to
// the next other byte in one store and expands that byte; a word with more
// (random text) goes byte by byte through the table with a four-byte store
// of each form, whose only branch per byte (a byte without a character) is
// all but never taken. The bytes past a form are scratch, overwritten by
// the next. Other codesets take every word byte by byte. False where the
// plain step must decide.
inline bool expandWords(const DirectTables &tables, ExecArguments &call, std::size_t limit) noexcept {
    const bool keepsAscii = tables.codeset->asciiCompatible;
    const std::uint8_t *const stop = call.in + limit;
    // A word expands to at most 24 bytes, and its last store reaches one further.
    while (stop - call.in >= 8 && call.outSpace >= 25) {
        const std::uint64_t others = keepsAscii ? loadWord(call.in) & topBits : topBits;
        if (std::popcount(others) <= 2) {
            // Prose: the ASCII before the next other byte in one store, then that byte.
            if (copyAsciiWord(call)) {
                continue;
            }
            const std::uint32_t form = tables.utf8Of[*call.in];
            if ((form >> utf8LengthShift) == 0) {
                return false;
            }
            std::memcpy(call.out, &form, 4);
            call.in += 1;
            call.out += form >> utf8LengthShift;
            call.outSpace -= form >> utf8LengthShift;
            continue;
        }
        std::uint8_t *out = call.out;
        for (int k = 0; k < 8; ++k) {
            const std::uint32_t form = tables.utf8Of[call.in[k]];
            if ((form >> utf8LengthShift) == 0) {
                call.in += k;
                call.outSpace -= static_cast<std::size_t>(out - call.out);
                call.out = out;
                return false;
            }
            std::memcpy(out, &form, 4); // the form's bytes in order on a little-endian host
            out += form >> utf8LengthShift;
        }
        call.in += 8;
        call.outSpace -= static_cast<std::size_t>(out - call.out);
        call.out = out;
    }
    return true;
}

// Up to `limit` input bytes: runs of ASCII a word at a time where the
// codeset keeps ASCII, else character by character. False where the plain
// step must decide.
inline bool narrowWords(const DirectTables &tables, ExecArguments &call, std::size_t limit) noexcept {
    const bool keepsAscii = tables.codeset->asciiCompatible;
    const std::uint8_t *const stop = call.in + limit;
    while (stop - call.in >= 8 && call.outSpace >= 8) {
        if (keepsAscii && copyAsciiWord(call)) {
            continue;
        }
        if (!narrowOne(tables, call)) {
            return false;
        }
    }
    return true;
}

using WordLoop = bool (*)(const DirectTables &, ExecArguments &, std::size_t) noexcept;
using OneStep = bool (*)(const DirectTables &, ExecArguments &) noexcept;

// A vector step that a kernel does not take, through the word loops: false
// where they stop, or take nothing for want of room; either ends the
// vector steps, and the plain steps decide.
template <WordLoop words>
inline bool stepThroughWords(const DirectTables &tables, ExecArguments &call,
                                                    std::size_t stepBytes) noexcept {
    const std::uint8_t *const before = call.in;
    return words(tables, call, stepBytes) && call.in != before;
}

// What the vector steps leave: the word loops, then the last bytes one by
// one, until either stops.
template <WordLoop words, OneStep one>
inline void finishThroughWords(const DirectTables &tables, ExecArguments &call) noexcept {
    if (!words(tables, call, static_cast<std::size_t>(call.inEnd - call.in))) {
        return;
    }
    while (call.in < call.inEnd && one(tables, call)) {
    }
}

// Codeset to UTF-8: one byte, or the error that stops the call.
inline std::int32_t toUtf8Step(const DirectTables &tables, ExecArguments &call) noexcept {
    const std::uint32_t form = tables.utf8Of[*call.in];
    const std::size_t length = form >> utf8LengthShift;
    if (length == 0) {
        return CORVID_EILSEQ;
    }
    if (call.outSpace < length) {
        return CORVID_E2BIG;
    }
    for (std::size_t i = 0; i < length; ++i) {
        call.out[i] = static_cast<std::uint8_t>(form >> (8 * i));
    }
    call.in += 1;
    call.out += length;
    call.outSpace -= length;
    return 0;
}

// UTF-8 to the codeset: one character, or the error that stops the call.
inline std::int32_t fromUtf8Step(const DirectTables &tables, ExecArguments &call) noexcept {
    const Utf8Read read = readUtf8(call.in, static_cast<std::size_t>(call.inEnd - call.in));
    if (read.status != Utf8Read::wellFormed) {
        return read.status == Utf8Read::incomplete ? CORVID_EINVAL : CORVID_EILSEQ;
    }
    if (read.character > 0xFFFF) {
        return CORVID_EILSEQ; // no UCS-2 form, so the chain's first step refuses it
    }
    if (call.outSpace == 0) {
        return CORVID_E2BIG;
    }
    const int byte = byteFor(*tables.codeset, static_cast<std::uint16_t>(read.character));
    if (byte < 0) {
        return CORVID_EILSEQ;
    }
    *call.out++ = static_cast<std::uint8_t>(byte);
    --call.outSpace;
    call.in += read.length;
    return 0;
}

struct DirectDescriptor {
    ConversionDescriptor base; // must be first: the library sees only this
    DirectTables tables;
};

inline const DirectTables &directTablesOf(ConversionDescriptor *cd) noexcept {
    return reinterpret_cast<DirectDescriptor *>(cd)->tables;
}

template <DirectFastPath fastPath, std::int32_t (*step)(const DirectTables &, ExecArguments &) noexcept>
std::int32_t directExec(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
                        std::uint32_t *outbytesleft) {
    ExecArguments call{};
    if (std::int32_t result = 0; !beginExec(cd, inbuf, inbytesleft, outbuf, outbytesleft, call, result)) {
        return result;
    }
    const DirectTables &tables = directTablesOf(cd);
    const bool fast = !buffersOverlap(call);
    std::int32_t error = 0;
    while (error == 0 && call.in < call.inEnd) {
        if (fast) {
            fastPath(tables, call);
            if (call.in == call.inEnd) {
                break;
            }
        }
        error = step(tables, call);
    }
    return finishExec(cd, call, inbuf, inbytesleft, outbuf, outbytesleft, error);
}

template <DirectFastPath fastPath>
std::int32_t CORVID_CALL toUtf8Exec(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft,
                                    char **outbuf, std::uint32_t *outbytesleft) {
    return directExec<fastPath, toUtf8Step>(cd, inbuf, inbytesleft, outbuf, outbytesleft);
}

template <DirectFastPath fastPath>
std::int32_t CORVID_CALL fromUtf8Exec(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft,
                                      char **outbuf, std::uint32_t *outbytesleft) {
    return directExec<fastPath, fromUtf8Step>(cd, inbuf, inbytesleft, outbuf, outbytesleft);
}

} // namespace corvid::bundled
