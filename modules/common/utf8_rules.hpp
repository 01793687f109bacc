// What a UTF-8 byte or a UCS-2 unit announces, for the per-character loops
// of every bundled module that reads or writes UTF-8.
#pragma once

#include <cstddef>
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

// One character read from UTF-8 text: what the bytes at `in` hold, with
// `available` bytes left. A character above U+FFFF reads as well-formed;
// whether the other side can hold it is the caller's question.
struct Utf8Read {
    enum Status { wellFormed, malformed, incomplete } status;
    std::uint32_t character;
    int length;
};

constexpr Utf8Read readUtf8(const std::uint8_t *in, std::size_t available) noexcept {
    const int length = sequenceLength(*in);
    if (length == 0) {
        return {Utf8Read::malformed, 0, 0};
    }
    if (length == 1) {
        return {Utf8Read::wellFormed, *in, 1};
    }
    if (static_cast<std::size_t>(length) > available) {
        // Only the start of a sequence, if every byte there continues it.
        bool continuations = true;
        for (std::size_t i = 1; i < available; ++i) {
            continuations = continuations && isContinuation(in[i]);
        }
        return {continuations ? Utf8Read::incomplete : Utf8Read::malformed, 0, 0};
    }
    bool wellFormed = true;
    std::uint32_t character = *in & (0x7Fu >> length);
    for (int i = 1; i < length; ++i) {
        wellFormed = wellFormed && isContinuation(in[i]);
        character = character << 6 | (in[i] & 0x3Fu);
    }
    // A form of n > 2 bytes is overlong when its value fits in 5n - 4
    // bits; two-byte forms are never overlong from lead byte C2 on.
    const bool overlong = length > 2 && (character >> (5 * length - 4)) == 0;
    if (!wellFormed || overlong || isSurrogate(character)) {
        return {Utf8Read::malformed, 0, 0};
    }
    return {Utf8Read::wellFormed, character, length};
}

} // namespace corvid::bundled
