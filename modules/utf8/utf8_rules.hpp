// What a UTF-8 byte or a UCS-2 unit announces, for the per-character loops.
#pragma once

#include <cstdint>

namespace corvid::bundled {

// The length a lead byte announces, in glibc's classes (which still know
// the five- and six-byte forms of the old definition); 0 for a byte that
// begins no sequence.
constexpr int sequenceLength(std::uint8_t lead) noexcept {
    if (lead < 0x80) {
        return 1;
    }
    if (lead < 0xC2) {
        return 0;
    }
    if (lead < 0xE0) {
        return 2;
    }
    if (lead < 0xF0) {
        return 3;
    }
    if (lead < 0xF8) {
        return 4;
    }
    if (lead < 0xFC) {
        return 5;
    }
    return lead < 0xFE ? 6 : 0;
}

constexpr bool isContinuation(std::uint8_t byte) noexcept { return (byte & 0xC0) == 0x80; }

constexpr bool isSurrogate(std::uint32_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDFFF; }

} // namespace corvid::bundled
