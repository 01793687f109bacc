// The portable fast path of the Unicode family, between the forms whose
// units are plain little-endian numbers (UTF-8, UTF-16LE, UTF-32LE, UCS-2,
// UCS-4LE, and UTF-16 and UTF-32 once a little-endian order is known): runs
// of ASCII, the bulk of most text, a 64-bit word at a time, and the other
// characters of the BMP one at a time without the states of the loop. It
// converts only plainly valid characters that fit the output, so every
// stop, error and state is still the per-character loop's: the run leaves
// no state behind (UTF-16 and UTF-32 have written their mark before it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "module_support.hpp"
#include "utf8_rules.hpp"
#include "unicode_codecs.hpp"

namespace corvid::bundled::unicode {

// The unit size of a form written as plain little-endian units, or 0.
template <Form form>
constexpr std::size_t plainUnitSize() noexcept {
    if constexpr (form == Form::utf8) {
        return 1;
    } else if constexpr (form == Form::utf16le || form == Form::ucs2 || form == Form::utf16) {
        return 2;
    } else if constexpr (form == Form::utf32le || form == Form::ucs4le || form == Form::utf32) {
        return 4;
    } else {
        return 0;
    }
}

// The marked forms run only once the mark is behind them, little-endian.
template <Form form>
bool readsPlainly(const DecoderState &state) noexcept {
    if constexpr (form == Form::utf16 || form == Form::utf32) {
        return state.started && state.order == ByteOrder::little;
    } else {
        return true;
    }
}

template <Form form>
bool writesPlainly(const EncoderState &state) noexcept {
    if constexpr (form == Form::utf16 || form == Form::utf32) {
        return state.started;
    } else {
        return true;
    }
}

// Eight bytes of input at a time while they hold ASCII alone: each word's
// characters spread to (or gathered from) wider units by shifts and masks.
template <std::size_t inSize, std::size_t outSize>
std::size_t convertAsciiWords(const std::uint8_t *in, std::uint8_t *out, std::size_t limit) noexcept {
    constexpr std::uint64_t notAscii = inSize == 1   ? UINT64_C(0x8080808080808080)
                                       : inSize == 2 ? UINT64_C(0xFF80FF80FF80FF80)
                                                     : UINT64_C(0xFFFFFF80FFFFFF80);
    constexpr std::size_t perWord = 8 / inSize;
    std::size_t count = 0;
    while (count + perWord <= limit) {
        std::uint64_t word;
        std::memcpy(&word, in + count * inSize, sizeof word);
        if ((word & notAscii) != 0) {
            break;
        }
        // Little-endian words: the first unit in the low bits.
        if constexpr (inSize == outSize) {
            std::memcpy(out + count * outSize, &word, sizeof word);
        } else if constexpr (inSize == 1) {
            for (std::size_t half = 0; half < outSize; ++half) {
                std::uint64_t part = word >> (64 / outSize * half) & (UINT64_MAX >> (64 - 64 / outSize));
                if constexpr (outSize == 2) {
                    part = (part | part << 16) & UINT64_C(0x0000FFFF0000FFFF);
                    part = (part | part << 8) & UINT64_C(0x00FF00FF00FF00FF);
                } else {
                    part = (part | part << 24) & UINT64_C(0x000000FF000000FF);
                }
                std::memcpy(out + count * outSize + 8 * half, &part, sizeof part);
            }
        } else if constexpr (outSize == 1) {
            if constexpr (inSize == 2) {
                word = (word | word >> 8) & UINT64_C(0x0000FFFF0000FFFF);
                word = (word | word >> 16) & UINT64_C(0x00000000FFFFFFFF);
                const auto four = static_cast<std::uint32_t>(word);
                std::memcpy(out + count, &four, sizeof four);
            } else {
                const auto two = static_cast<std::uint16_t>((word & 0xFF) | (word >> 24 & 0xFF00));
                std::memcpy(out + count, &two, sizeof two);
            }
        } else { // 2 <-> 4, unit by unit
            for (std::size_t i = 0; i < perWord; ++i) {
                const auto byte = static_cast<std::uint8_t>(word >> (8 * inSize * i));
                std::memset(out + (count + i) * outSize, 0, outSize);
                out[(count + i) * outSize] = byte;
            }
        }
        count += perWord;
    }
    return count;
}

// One character of the BMP outside the surrogates, plainly valid, read
// from `in` (at least 4 bytes there); 0 bytes when it is anything else.
template <std::size_t inSize>
std::size_t readPlainBmp(const std::uint8_t *in, std::uint32_t &c) noexcept {
    if constexpr (inSize == 1) {
        const std::uint32_t lead = in[0];
        if (lead < 0x80) {
            c = lead;
            return 1;
        }
        if (lead >= 0xC2 && lead <= 0xDF && isContinuation(in[1])) {
            c = (lead & 0x1F) << 6 | (in[1] & 0x3Fu);
            return 2;
        }
        if ((lead & 0xF0) == 0xE0 && isContinuation(in[1]) && isContinuation(in[2])) {
            c = (lead & 0x0F) << 12 | (in[1] & 0x3Fu) << 6 | (in[2] & 0x3Fu);
            return c >= 0x800 && !isSurrogate(c) ? 3 : 0;
        }
        return 0;
    } else {
        c = inSize == 2 ? read16(in, ByteOrder::little) : read32(in, ByteOrder::little);
        return c < 0x10000 && !isSurrogate(c) ? inSize : 0;
    }
}

template <std::size_t outSize>
std::size_t writePlainBmp(std::uint32_t c, std::uint8_t *out) noexcept {
    if constexpr (outSize == 1) {
        return encodeUtf8(c, out);
    } else if constexpr (outSize == 2) {
        write16(out, c, ByteOrder::little);
        return 2;
    } else {
        write32(out, c, ByteOrder::little);
        return 4;
    }
}

// Converts what it can of the call as plainly valid characters of the BMP:
// ASCII a word at a time, the rest a character at a time without states.
// It leaves the last four input bytes and the last four bytes of room to
// the per-character loop, which then finds every stop and closes the call.
template <Form from, Form to>
void convertPlainRun(ExecArguments &call, const DecoderState &decoder, const EncoderState &encoder) noexcept {
    constexpr std::size_t inSize = plainUnitSize<from>();
    constexpr std::size_t outSize = plainUnitSize<to>();
    if constexpr (inSize != 0 && outSize != 0) {
        if (!readsPlainly<from>(decoder) || !writesPlainly<to>(encoder)) {
            return;
        }
        for (;;) {
            const std::size_t available = static_cast<std::size_t>(call.inEnd - call.in) / inSize;
            const std::size_t room = call.outSpace / outSize;
            const std::size_t limit = available < room ? available : room;
            const std::size_t words = convertAsciiWords<inSize, outSize>(call.in, call.out, limit > 0 ? limit - 1 : 0);
            call.in += words * inSize;
            call.out += words * outSize;
            call.outSpace -= words * outSize;
            std::size_t characters = 0;
            while (call.inEnd - call.in > 4 && call.outSpace > 4) {
                std::uint32_t c = 0;
                const std::size_t length = readPlainBmp<inSize>(call.in, c);
                if (length == 0 || (c < 0x80 && characters > 0)) {
                    break; // not plain, or ASCII again: back to words
                }
                const std::size_t written = writePlainBmp<outSize>(c, call.out);
                call.in += length;
                call.out += written;
                call.outSpace -= written;
                ++characters;
            }
            if (words == 0 && characters == 0) {
                return;
            }
        }
    } else {
        (void)call;
        (void)decoder;
        (void)encoder;
    }
}

} // namespace corvid::bundled::unicode
