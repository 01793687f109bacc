// The fast path of the multi-byte family, ahead of the per-character loop
// of multibyte_exec.hpp: it converts only characters that are plainly
// valid and fit, through the codeset's direct tables (DirectTables in
// multibyte_tables.hpp), and stops at anything else: a longer sequence,
// a character beyond the BMP, an error, a cut or a full output. The loop
// then takes that character and decides every error, so a call's results,
// its stop and its error number are those of the loop alone.
//
// Reading writes UTF-8 or a 16-bit form straight into the output; writing
// reads UTF-8 or a 16-bit form straight from the input. The scalar steps
// here take one character at a time, runs of ASCII 16 bytes at a time with
// SSE2 (8 without), and hand over to the process's vector kernel
// (multibyte_kernels.hpp) wherever a whole window of input and output
// room is left.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define CORVID_MULTIBYTE_SSE2 1
#endif

#include "module_support.hpp"
#include "multibyte_kernels.hpp"
#include "multibyte_tables.hpp"
#include "unicode_codecs.hpp"

namespace corvid::bundled::multibyte {

// The forms the fast path reads and writes itself: UTF-8 and the 16-bit
// forms without a byte-order mark (their encoders and decoders keep no
// state for a character of the BMP).
template <unicode::Form form>
inline constexpr bool hasDirectForm = form == unicode::Form::utf8 || form == unicode::Form::utf16le ||
                                      form == unicode::Form::utf16be || form == unicode::Form::ucs2 ||
                                      form == unicode::Form::ucs2be;

namespace fast {

template <unicode::Form form>
inline constexpr bool bigEndian = form == unicode::Form::utf16be || form == unicode::Form::ucs2be;

// Copies (or widens to 16-bit units) the ASCII bytes at `in`, one vector
// at a time while the input and output hold a whole one; gives how many it
// took, at least one when in[0] is ASCII and room for a vector remains, 0
// when there is no room.
template <unicode::Form to>
inline std::size_t asciiStep(const std::uint8_t *in, const std::uint8_t *inEnd, std::uint8_t *out,
                             const std::uint8_t *outEnd) noexcept {
    constexpr std::size_t unit = to == unicode::Form::utf8 ? 1 : 2;
#if defined(CORVID_MULTIBYTE_SSE2)
    if (inEnd - in < 16 || outEnd - out < static_cast<std::ptrdiff_t>(16 * unit)) {
        return 0;
    }
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    if constexpr (unit == 1) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), bytes);
    } else {
        const __m128i zero = _mm_setzero_si128();
        const bool big = bigEndian<to>;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), big ? _mm_unpacklo_epi8(zero, bytes) : _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16), big ? _mm_unpackhi_epi8(zero, bytes) : _mm_unpackhi_epi8(bytes, zero));
    }
    return static_cast<std::size_t>(std::countr_zero(high | 0x10000u));
#else
    if (inEnd - in < 8 || outEnd - out < static_cast<std::ptrdiff_t>(8 * unit)) {
        return 0;
    }
    std::uint64_t word;
    std::memcpy(&word, in, 8);
    std::size_t count = 8;
    if (const std::uint64_t high = word & 0x8080808080808080ULL; high != 0) {
        count = std::endian::native == std::endian::little ? std::countr_zero(high) / 8 : std::countl_zero(high) / 8;
    }
    if constexpr (unit == 1) {
        std::memcpy(out, &word, 8);
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            out[2 * i + (bigEndian<to> ? 1 : 0)] = in[i];
            out[2 * i + (bigEndian<to> ? 0 : 1)] = 0;
        }
    }
    return count;
#endif
}

// A BMP character in the form `to`; the caller left room for three bytes.
template <unicode::Form to>
inline std::uint8_t *put(std::uint8_t *out, std::uint32_t c) noexcept {
    if constexpr (to == unicode::Form::utf8) {
        if (c < 0x80) {
            out[0] = static_cast<std::uint8_t>(c);
            return out + 1;
        }
        if (c < 0x800) {
            out[0] = static_cast<std::uint8_t>(0xC0 | c >> 6);
            out[1] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
            return out + 2;
        }
        out[0] = static_cast<std::uint8_t>(0xE0 | c >> 12);
        out[1] = static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F));
        out[2] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
        return out + 3;
    } else {
        out[bigEndian<to> ? 1 : 0] = static_cast<std::uint8_t>(c);
        out[bigEndian<to> ? 0 : 1] = static_cast<std::uint8_t>(c >> 8);
        return out + 2;
    }
}

} // namespace fast

// Whether a vector kernel has a whole window of input and of output room.
inline bool vectorRoom(const std::uint8_t *in, const std::uint8_t *inEnd, const std::uint8_t *out,
                       const std::uint8_t *outEnd) noexcept {
    return inEnd - in >= 64 && outEnd - out >= 64;
}

// The codeset read into `to` while it is plain, by `vector` (or null) and
// the scalar steps between; advances the call.
template <unicode::Form to>
void decodeDirect(const MultiByteCodeset &codeset, ExecArguments &call, DirectKernel vector) noexcept {
    static_assert(hasDirectForm<to>);
    const DirectTables &direct = *codeset.direct;
    const std::uint8_t *in = call.in;
    const std::uint8_t *const inEnd = call.inEnd;
    std::uint8_t *out = call.out;
    const std::uint8_t *const outEnd = call.out + call.outSpace;
    const bool copiesAscii = codeset.asciiCompatible;
    const std::uint32_t trailFirst = direct.trailFirst;
    const std::uint32_t trailCount = direct.trailCount;
    constexpr std::ptrdiff_t longest = to == unicode::Form::utf8 ? 3 : 2; // a BMP character
    if (vector != nullptr && !vectorsTake(codeset)) {
        vector = nullptr;
    }
    bool vectorNext = vector != nullptr;
    while (in < inEnd && outEnd - out >= longest) {
        if (vectorNext && vectorRoom(in, inEnd, out, outEnd)) {
            vector(codeset, in, inEnd, out, outEnd);
            vectorNext = false; // the character it stopped at goes the scalar way
            continue;
        }
        vectorNext = vector != nullptr;
        const std::uint32_t first = in[0];
        if (first < 0x80 && copiesAscii) {
            if (const std::size_t count = fast::asciiStep<to>(in, inEnd, out, outEnd); count != 0) {
                in += count;
                out += count * (to == unicode::Form::utf8 ? 1 : 2);
                continue;
            }
        }
        const std::uint32_t lead = direct.leads[first];
        std::uint32_t c;
        if ((lead & directSingle) != 0) {
            c = lead & 0xFFFF;
            in += 1;
        } else {
            if (inEnd - in < 2) {
                break;
            }
            const std::uint32_t trail = in[1] - trailFirst;
            if (trail >= trailCount) {
                break;
            }
            c = direct.pairs[lead + trail];
            if (c == 0) {
                break;
            }
            in += 2;
        }
        out = fast::put<to>(out, c);
    }
    call.outSpace -= static_cast<std::size_t>(out - call.out);
    call.in = in;
    call.out = out;
}

// `from` written as the codeset while it is plain, by `vector` (or null)
// and the scalar steps between; advances the call.
template <unicode::Form from>
void encodeDirect(const MultiByteCodeset &codeset, ExecArguments &call, DirectKernel vector) noexcept {
    static_assert(hasDirectForm<from>);
    const DirectTables &direct = *codeset.direct;
    const std::uint8_t *in = call.in;
    const std::uint8_t *const inEnd = call.inEnd;
    std::uint8_t *out = call.out;
    const std::uint8_t *const outEnd = call.out + call.outSpace;
    const bool copiesAscii = codeset.asciiCompatible && from == unicode::Form::utf8;
    if (vector != nullptr && !vectorsTake(codeset)) {
        vector = nullptr;
    }
    bool vectorNext = vector != nullptr;
    while (in < inEnd && outEnd - out >= 2) {
        if (vectorNext && vectorRoom(in, inEnd, out, outEnd)) {
            vector(codeset, in, inEnd, out, outEnd);
            vectorNext = false;
            continue;
        }
        vectorNext = vector != nullptr;
        std::uint32_t c = in[0];
        std::size_t length = 1;
        if constexpr (from == unicode::Form::utf8) {
            if (c < 0x80) {
                if (copiesAscii) {
                    if (const std::size_t count = fast::asciiStep<from>(in, inEnd, out, outEnd); count != 0) {
                        in += count;
                        out += count;
                        continue;
                    }
                }
            } else if (c >= 0xE0 && c < 0xF0) {
                if (inEnd - in < 3 || (in[1] & 0xC0) != 0x80 || (in[2] & 0xC0) != 0x80) {
                    break;
                }
                c = (c & 0x0F) << 12 | (in[1] & 0x3Fu) << 6 | (in[2] & 0x3Fu);
                if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) {
                    break;
                }
                length = 3;
            } else if (c >= 0xC2 && c < 0xE0) {
                if (inEnd - in < 2 || (in[1] & 0xC0) != 0x80) {
                    break;
                }
                c = (c & 0x1F) << 6 | (in[1] & 0x3Fu);
                length = 2;
            } else {
                break;
            }
        } else {
            if (inEnd - in < 2) {
                break;
            }
            c = fast::bigEndian<from> ? static_cast<std::uint32_t>(in[0] << 8 | in[1])
                                      : static_cast<std::uint32_t>(in[1] << 8 | in[0]);
            if (c >= 0xD800 && c <= 0xDFFF) {
                break;
            }
            length = 2;
        }
        const std::uint32_t bytes = direct.cells[direct.pages[c >> 8] * 256u + (c & 0xFF)];
        if (bytes == 0) {
            break;
        }
        if (bytes > 0xFF) {
            out[0] = static_cast<std::uint8_t>(bytes >> 8);
            out[1] = static_cast<std::uint8_t>(bytes);
            out += 2;
        } else {
            out[0] = static_cast<std::uint8_t>(bytes);
            out += 1;
        }
        in += length;
    }
    call.outSpace -= static_cast<std::size_t>(out - call.out);
    call.in = in;
    call.out = out;
}

} // namespace corvid::bundled::multibyte
