// The plain conversion loops of the single-byte module, one character at a
// time. They decide every stop: a fast kernel converts only what it can
// vouch for and leaves the rest, and the first character that does not
// convert, to these loops.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "singlebyte_tables.hpp"

namespace corvid::bundled {

// Eight bytes with no top bit set are ASCII; four UCS-2 characters are
// ASCII when each high byte is 0 and each low byte below 0x80.
inline constexpr std::uint64_t asciiBytes = UINT64_C(0x8080808080808080);
inline constexpr std::uint64_t asciiUnits =
    std::endian::native == std::endian::little ? UINT64_C(0xFF80FF80FF80FF80) : UINT64_C(0x80FF80FF80FF80FF);

inline std::uint64_t load8(const std::uint8_t *bytes) noexcept {
    std::uint64_t block;
    std::memcpy(&block, bytes, sizeof block);
    return block;
}

// Codeset bytes [from, to) into UCS-2 at out + 2 * from: where it stopped,
// which is `to` or the first undefined byte.
inline std::size_t decodePlain(const SingleByteCodeset &codeset, const std::uint8_t *in, std::uint8_t *out,
                               std::size_t from, std::size_t to) noexcept {
    std::size_t i = from;
    while (i < to) {
        if (codeset.asciiCompatible && to - i >= 8 && (load8(in + i) & asciiBytes) == 0) {
            for (std::size_t k = 0; k < 8; ++k) {
                out[2 * (i + k)] = in[i + k];
                out[2 * (i + k) + 1] = 0;
            }
            i += 8;
            continue;
        }
        const std::uint16_t unit = codeset.toUcs2[in[i]];
        if (unit == noCharacter) {
            break;
        }
        out[2 * i] = static_cast<std::uint8_t>(unit & 0xFF);
        out[2 * i + 1] = static_cast<std::uint8_t>(unit >> 8);
        ++i;
    }
    return i;
}

// UCS-2 characters [from, to) (at in + 2 * from) into codeset bytes: where
// it stopped, which is `to` or the first character without a byte.
inline std::size_t encodePlain(const SingleByteCodeset &codeset, const std::uint8_t *in, std::uint8_t *out,
                               std::size_t from, std::size_t to) noexcept {
    std::size_t i = from;
    while (i < to) {
        if (codeset.asciiCompatible && to - i >= 4 && (load8(in + 2 * i) & asciiUnits) == 0) {
            for (std::size_t k = 0; k < 4; ++k) {
                out[i + k] = in[2 * (i + k)];
            }
            i += 4;
            continue;
        }
        const int byte = byteFor(codeset, static_cast<std::uint16_t>(in[2 * i] | in[2 * i + 1] << 8));
        if (byte < 0) {
            break;
        }
        out[i] = static_cast<std::uint8_t>(byte);
        ++i;
    }
    return i;
}

} // namespace corvid::bundled
