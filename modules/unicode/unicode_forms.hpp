// The encoding forms of the Unicode family, each as a decoder (bytes to one
// character) and an encoder (one character to bytes), one character at a
// time. Decoders and encoders never touch the call's buffers: they read the
// bytes they are given and write into a small scratch array, and return a
// state for the exec loop to keep only once the character has fully reached
// the output. So a call that stops for any reason leaves the state of the
// last character written, and no half character in the output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corvid/converter.h"
#include "utf8_rules.hpp"

namespace corvid::bundled::unicode {

inline constexpr std::uint32_t byteOrderMark = 0xFEFF;
inline constexpr std::uint32_t lastCharacter = 0x10FFFF;

enum class ByteOrder : std::uint8_t { big, little };

// What a reader carries from one character to the next. Only UTF-16 and
// UTF-32 (their byte-order mark) and UTF-7 (its base64 runs) use it.
struct DecoderState {
    bool started = false;                    // past the place where a byte-order mark may stand
    ByteOrder order = ByteOrder::little;     // as the mark said, or the default
    bool inBase64 = false;                   // UTF-7: inside a "+..." run
    std::uint8_t bitCount = 0;               // UTF-7: bits of the run read but not yet a unit
    std::uint32_t bits = 0;                  // UTF-7: those bits, in the low end
};

struct EncoderState {
    bool started = false; // UTF-16, UTF-32: the byte-order mark is written
    bool inBase64 = false; // UTF-7: inside a "+..." run
    std::uint8_t bitCount = 0; // UTF-7: bits of the run not yet written
    std::uint32_t bits = 0;
};

// One step of a decoder: a character, or bytes that carry none (a
// byte-order mark, a UTF-7 shift), or the error that stops the call at the
// step's first byte.
struct Decoded {
    std::int32_t error = 0;       // 0, CORVID_EILSEQ, or CORVID_EINVAL (the input ends inside it)
    bool hasCharacter = false;
    std::uint32_t character = 0;
    std::size_t length = 0;       // input bytes the step takes
    DecoderState next;
};

inline constexpr std::size_t longestEncoding = 16; // UTF-7: a shift, a pair in base64, a flush and '-'

constexpr bool isHighSurrogate(std::uint32_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool isLowSurrogate(std::uint32_t unit) noexcept { return unit >= 0xDC00 && unit <= 0xDFFF; }

constexpr std::uint32_t read16(const std::uint8_t *in, ByteOrder order) noexcept {
    return order == ByteOrder::big ? static_cast<std::uint32_t>(in[0] << 8 | in[1])
                                   : static_cast<std::uint32_t>(in[1] << 8 | in[0]);
}

constexpr std::uint32_t read32(const std::uint8_t *in, ByteOrder order) noexcept {
    return order == ByteOrder::big
               ? static_cast<std::uint32_t>(in[0]) << 24 | static_cast<std::uint32_t>(in[1]) << 16 |
                     static_cast<std::uint32_t>(in[2]) << 8 | in[3]
               : static_cast<std::uint32_t>(in[3]) << 24 | static_cast<std::uint32_t>(in[2]) << 16 |
                     static_cast<std::uint32_t>(in[1]) << 8 | in[0];
}

constexpr void write16(std::uint8_t *out, std::uint32_t unit, ByteOrder order) noexcept {
    const auto high = static_cast<std::uint8_t>(unit >> 8);
    const auto low = static_cast<std::uint8_t>(unit & 0xFF);
    out[0] = order == ByteOrder::big ? high : low;
    out[1] = order == ByteOrder::big ? low : high;
}

constexpr void write32(std::uint8_t *out, std::uint32_t value, ByteOrder order) noexcept {
    for (int i = 0; i < 4; ++i) {
        const int shift = order == ByteOrder::big ? 24 - 8 * i : 8 * i;
        out[i] = static_cast<std::uint8_t>(value >> shift);
    }
}

// ---- UTF-8 -----------------------------------------------------------------

// The UTF-8 module's rules (utf8_rules.hpp), to every character: a cut
// sequence is EINVAL while every byte after the lead byte is a continuation
// byte, as glibc has it, even where the value could never be valid.
inline Decoded decodeUtf8(const DecoderState &state, const std::uint8_t *in, std::size_t available) noexcept {
    Decoded step;
    step.next = state;
    const int length = sequenceLength(in[0]);
    if (length == 0) {
        step.error = CORVID_EILSEQ;
        return step;
    }
    if (static_cast<std::size_t>(length) > available) {
        bool continuations = true;
        for (std::size_t i = 1; i < available; ++i) {
            continuations = continuations && isContinuation(in[i]);
        }
        step.error = continuations ? CORVID_EINVAL : CORVID_EILSEQ;
        return step;
    }
    std::uint32_t character = length == 1 ? in[0] : in[0] & (0x7Fu >> length);
    bool wellFormed = length <= 4;
    for (int i = 1; i < length; ++i) {
        wellFormed = wellFormed && isContinuation(in[i]);
        character = character << 6 | (in[i] & 0x3Fu);
    }
    const bool overlong = length > 2 && (character >> (5 * length - 4)) == 0;
    if (!wellFormed || overlong || isSurrogate(character) || character > lastCharacter) {
        step.error = CORVID_EILSEQ;
        return step;
    }
    step.hasCharacter = true;
    step.character = character;
    step.length = static_cast<std::size_t>(length);
    return step;
}

inline std::size_t encodeUtf8(std::uint32_t c, std::uint8_t *out) noexcept {
    if (c < 0x80) {
        out[0] = static_cast<std::uint8_t>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<std::uint8_t>(0xC0 | c >> 6);
        out[1] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<std::uint8_t>(0xE0 | c >> 12);
        out[1] = static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F));
        out[2] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<std::uint8_t>(0xF0 | c >> 18);
    out[1] = static_cast<std::uint8_t>(0x80 | (c >> 12 & 0x3F));
    out[2] = static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F));
    out[3] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    return 4;
}

// ---- UTF-16 and UCS-2 ------------------------------------------------------

// UTF-16 in one byte order: a pair of surrogates is one character; a low
// surrogate alone, or a high one followed by anything but a low one, is
// EILSEQ; input that ends after a high surrogate, or inside a unit, EINVAL.
inline Decoded decodeUtf16(const DecoderState &state, const std::uint8_t *in, std::size_t available,
                           ByteOrder order) noexcept {
    Decoded step;
    step.next = state;
    if (available < 2) {
        step.error = CORVID_EINVAL;
        return step;
    }
    const std::uint32_t unit = read16(in, order);
    if (!isSurrogate(unit)) {
        step.hasCharacter = true;
        step.character = unit;
        step.length = 2;
        return step;
    }
    if (isLowSurrogate(unit)) {
        step.error = CORVID_EILSEQ;
        return step;
    }
    if (available < 4) {
        step.error = CORVID_EINVAL;
        return step;
    }
    const std::uint32_t second = read16(in + 2, order);
    if (!isLowSurrogate(second)) {
        step.error = CORVID_EILSEQ;
        return step;
    }
    step.hasCharacter = true;
    step.character = 0x10000 + ((unit - 0xD800) << 10) + (second - 0xDC00);
    step.length = 4;
    return step;
}

// UCS-2: the BMP without the surrogates.
inline Decoded decodeUcs2(const DecoderState &state, const std::uint8_t *in, std::size_t available,
                          ByteOrder order) noexcept {
    Decoded step;
    step.next = state;
    if (available < 2) {
        step.error = CORVID_EINVAL;
        return step;
    }
    const std::uint32_t unit = read16(in, order);
    if (isSurrogate(unit)) {
        step.error = CORVID_EILSEQ;
        return step;
    }
    step.hasCharacter = true;
    step.character = unit;
    step.length = 2;
    return step;
}

inline std::size_t encodeUtf16(std::uint32_t c, std::uint8_t *out, ByteOrder order) noexcept {
    if (c < 0x10000) {
        write16(out, c, order);
        return 2;
    }
    write16(out, 0xD800 + ((c - 0x10000) >> 10), order);
    write16(out + 2, 0xDC00 + ((c - 0x10000) & 0x3FF), order);
    return 4;
}

// ---- UTF-32 and UCS-4 --------------------------------------------------------

// Both refuse surrogates and values past U+10FFFF.
inline Decoded decodeUtf32(const DecoderState &state, const std::uint8_t *in, std::size_t available,
                           ByteOrder order) noexcept {
    Decoded step;
    step.next = state;
    if (available < 4) {
        step.error = CORVID_EINVAL;
        return step;
    }
    const std::uint32_t value = read32(in, order);
    if (isSurrogate(value) || value > lastCharacter) {
        step.error = CORVID_EILSEQ;
        return step;
    }
    step.hasCharacter = true;
    step.character = value;
    step.length = 4;
    return step;
}

// ---- Byte-order marks --------------------------------------------------------

// UTF-16 and UTF-32 without a byte order in the name: a mark at the very
// start says the order and is not a character; without one the text is
// little-endian, as glibc reads it. A mark anywhere later is U+FEFF.
// glibc's UNICODE is UCS-2 read the same way (ucs2: no surrogate pairs).
template <std::size_t unitSize, bool ucs2 = false>
Decoded decodeWithMark(const DecoderState &state, const std::uint8_t *in, std::size_t available) noexcept {
    auto decodeIn = [&](const DecoderState &from, ByteOrder order) {
        return unitSize == 4 ? decodeUtf32(from, in, available, order)
               : ucs2        ? decodeUcs2(from, in, available, order)
                             : decodeUtf16(from, in, available, order);
    };
    if (state.started) {
        return decodeIn(state, state.order);
    }
    if (available < unitSize) {
        Decoded step;
        step.next = state;
        step.error = CORVID_EINVAL;
        return step;
    }
    DecoderState next = state;
    next.started = true;
    for (const ByteOrder order : {ByteOrder::big, ByteOrder::little}) {
        const std::uint32_t first = unitSize == 2 ? read16(in, order) : read32(in, order);
        if (first == byteOrderMark) {
            next.order = order;
            Decoded mark;
            mark.length = unitSize;
            mark.next = next;
            return mark;
        }
    }
    next.order = ByteOrder::little;
    Decoded step = decodeIn(next, ByteOrder::little);
    step.next = next;
    return step;
}

// ---- UTF-7 (RFC 2152) and IMAP's modified UTF-7 (RFC 3501) -------------------
//
// The IMAP form (imap = true) shifts into base64 with '&' instead of '+',
// writes ',' for the digit 63 instead of '/', takes every printable ASCII
// character but '&' as itself, and ends every run with '-'.

template <bool imap = false>
constexpr bool isBase64(std::uint8_t byte) noexcept {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '+' || byte == (imap ? ',' : '/');
}

template <bool imap = false>
constexpr std::uint8_t shiftByte() noexcept {
    return imap ? '&' : '+';
}

constexpr std::uint32_t base64Value(std::uint8_t byte) noexcept {
    if (byte >= 'A' && byte <= 'Z') {
        return byte - 'A';
    }
    if (byte >= 'a' && byte <= 'z') {
        return byte - 'a' + 26;
    }
    if (byte >= '0' && byte <= '9') {
        return byte - '0' + 52;
    }
    return byte == '+' ? 62 : 63; // '/', or ',' in the IMAP form
}

template <bool imap = false>
constexpr std::uint8_t base64Digit(std::uint32_t value) noexcept {
    constexpr const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    return imap && (value & 0x3F) == 63 ? ',' : static_cast<std::uint8_t>(digits[value & 0x3F]);
}

// The IMAP form's characters written and read as themselves.
constexpr bool isImapDirect(std::uint32_t c) noexcept { return c >= 0x20 && c <= 0x7E && c != '&'; }

// The characters written as themselves (RFC 2152's set D, and the white
// space of rule 3), as glibc writes them; every other one goes in base64.
constexpr bool isDirect(std::uint32_t c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '\'' || c == '(' ||
           c == ')' || c == ',' || c == '-' || c == '.' || c == '/' || c == ':' || c == '?' || c == ' ' ||
           c == '\t' || c == '\n' || c == '\r';
}

// Read as themselves outside base64: set D, set O (RFC 2152's optional
// direct characters) and the white space; not '+', '\\' or '~'.
constexpr bool isReadDirect(std::uint8_t byte) noexcept {
    return isDirect(byte) || byte == '!' || byte == '"' || byte == '#' || byte == '$' || byte == '%' ||
           byte == '&' || byte == '*' || byte == ';' || byte == '<' || byte == '=' || byte == '>' || byte == '@' ||
           byte == '[' || byte == ']' || byte == '^' || byte == '_' || byte == '`' || byte == '{' || byte == '|' ||
           byte == '}';
}

// One UTF-7 step. Inside a run, a character is the base64 digits up to the
// one that completes its unit (or its two units, for a surrogate pair);
// the bits left over belong to the next one. A run ends at the first byte
// that is not a base64 digit, and a '-' there is taken with it; what is
// left of the run then must be fewer than six bits, all zero.
// In the IMAP form a run ends only at '-'.
template <bool imap = false>
Decoded decodeUtf7(const DecoderState &state, const std::uint8_t *in, std::size_t available) noexcept {
    Decoded step;
    // (Recursive once: a '+' reads the run's first character.)
    step.next = state;
    if (!state.inBase64) {
        if (in[0] == shiftByte<imap>()) {
            if (available < 2) {
                step.error = CORVID_EINVAL;
                return step;
            }
            if (in[1] == '-') {
                step.hasCharacter = true;
                step.character = shiftByte<imap>();
                step.length = 2;
                return step;
            }
            // The '+' belongs to the run's first character: a stop there
            // (an error, or a full output and a rerun of the chain) lies
            // at the '+', the first byte of the sequence.
            DecoderState run = state;
            run.inBase64 = true;
            run.bits = 0;
            run.bitCount = 0;
            Decoded first = decodeUtf7<imap>(run, in + 1, available - 1);
            if (first.error == 0) {
                first.length += 1;
            }
            return first;
        }
        if (imap ? !isImapDirect(in[0]) : !isReadDirect(in[0])) {
            step.error = CORVID_EILSEQ;
            return step;
        }
        step.hasCharacter = true;
        step.character = in[0];
        step.length = 1;
        return step;
    }
    std::uint32_t bits = state.bits;
    unsigned bitCount = state.bitCount;
    std::uint32_t high = 0; // a high surrogate read, waiting for its low one
    for (std::size_t i = 0;; ++i) {
        if (i == available) {
            step.error = CORVID_EINVAL; // the input ends inside a character
            return step;
        }
        if (!isBase64<imap>(in[i])) {
            // The run ends here: anything read since the step began must
            // be leftover padding of the last character.
            if (high != 0 || bitCount >= 6 || (bits & ((1u << bitCount) - 1)) != 0 || (imap && in[i] != '-')) {
                step.error = CORVID_EILSEQ;
                return step;
            }
            step.next.inBase64 = false;
            step.next.bits = 0;
            step.next.bitCount = 0;
            // A length of 0 takes no byte: the next step reads it outside the run.
            step.length = i + (in[i] == '-' ? 1 : 0);
            return step;
        }
        bits = (bits << 6 | base64Value(in[i])) & 0xFFFFFF;
        bitCount += 6;
        if (bitCount < 16) {
            continue;
        }
        bitCount -= 16;
        const std::uint32_t unit = bits >> bitCount & 0xFFFF;
        bits &= (1u << bitCount) - 1;
        if (high == 0 && isHighSurrogate(unit)) {
            high = unit;
            continue;
        }
        if (high != 0 ? !isLowSurrogate(unit) : isLowSurrogate(unit)) {
            step.error = CORVID_EILSEQ;
            return step;
        }
        step.hasCharacter = true;
        step.character = high != 0 ? 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00) : unit;
        step.length = i + 1;
        step.next.bits = bits;
        step.next.bitCount = static_cast<std::uint8_t>(bitCount);
        return step;
    }
}

// Writes what ends a base64 run: its last bits, then '-' when `next` (a
// character written directly, or -1 for the end of the text) could
// otherwise be read as part of the run, and always in the IMAP form.
template <bool imap = false>
std::size_t closeBase64(EncoderState &state, std::uint8_t *out, std::int32_t next) noexcept {
    std::size_t length = 0;
    if (state.bitCount > 0) {
        out[length++] = base64Digit<imap>(state.bits << (6 - state.bitCount));
    }
    if (imap || next < 0 || isBase64(static_cast<std::uint8_t>(next)) || next == '-') {
        out[length++] = '-';
    }
    state.inBase64 = false;
    state.bits = 0;
    state.bitCount = 0;
    return length;
}

template <bool imap = false>
std::size_t encodeUtf7(EncoderState &state, std::uint32_t c, std::uint8_t *out) noexcept {
    std::size_t length = 0;
    if (imap && c == '&') { // "&-", outside any run, as glibc writes it
        if (state.inBase64) {
            length = closeBase64<imap>(state, out, '&');
        }
        out[length++] = '&';
        out[length++] = '-';
        return length;
    }
    if (imap ? isImapDirect(c) : isDirect(c)) {
        if (state.inBase64) {
            length = closeBase64<imap>(state, out, static_cast<std::int32_t>(c));
        }
        out[length++] = static_cast<std::uint8_t>(c);
        return length;
    }
    if (!state.inBase64) {
        if (c == shiftByte<imap>()) {
            out[0] = shiftByte<imap>();
            out[1] = '-';
            return 2;
        }
        out[length++] = shiftByte<imap>();
        state.inBase64 = true;
        state.bits = 0;
        state.bitCount = 0;
    }
    std::uint32_t units[2] = {c, 0};
    std::size_t unitCount = 1;
    if (c >= 0x10000) {
        units[0] = 0xD800 + ((c - 0x10000) >> 10);
        units[1] = 0xDC00 + ((c - 0x10000) & 0x3FF);
        unitCount = 2;
    }
    for (std::size_t u = 0; u < unitCount; ++u) {
        std::uint32_t bits = state.bits << 16 | units[u];
        unsigned bitCount = state.bitCount + 16u;
        while (bitCount >= 6) {
            bitCount -= 6;
            out[length++] = base64Digit<imap>(bits >> bitCount);
        }
        state.bits = bits & ((1u << bitCount) - 1);
        state.bitCount = static_cast<std::uint8_t>(bitCount);
    }
    return length;
}

} // namespace corvid::bundled::unicode
