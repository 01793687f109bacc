// The Unicode family's codesets as one list of encoding forms, each with
// its decoder and its encoder from unicode_forms.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "unicode_forms.hpp"

namespace corvid::bundled::unicode {

// UCS-2 is the library's own: little-endian, no byte-order mark. UCS-4 is
// big-endian without a mark, as glibc has it. UNICODE is UCS-2 read and
// written with a byte-order mark, as UTF-16 is; UTF-7-IMAP is IMAP's
// modified UTF-7.
enum class Form : std::uint8_t {
    utf8,
    utf16,
    utf16le,
    utf16be,
    utf32,
    utf32le,
    utf32be,
    ucs2,
    ucs2be,
    ucs4,
    ucs4le,
    ucs4be,
    utf7,
    ucs2Marked,
    utf7Imap,
};
inline constexpr std::size_t formCount = 15;

// The canonical names of data/codesets.txt, in the order of Form; UCS-2
// reaches init as empty text.
inline constexpr std::string_view formNames[formCount] = {
    "UTF-8",   "UTF-16", "UTF-16LE", "UTF-16BE", "UTF-32", "UTF-32LE", "UTF-32BE",
    "UCS-2",   "UCS-2BE", "UCS-4",   "UCS-4LE",  "UCS-4BE", "UTF-7",    "UNICODE", "UTF-7-IMAP",
};

// Codesets of data/codesets.txt that are another form's bytes under a name
// of their own: glibc's UCS2 is UCS-2 in the host's (little-endian) order,
// but pairing its names with every codeset's in the module alias list, as
// the UCS-2 names are, would cost far more than the names are worth.
struct FormAlias {
    std::string_view canonical;
    Form form;
};
inline constexpr FormAlias formAliases[] = {{"UCS2", Form::ucs2}};

template <Form form>
Decoded decode(const DecoderState &state, const std::uint8_t *in, std::size_t available) noexcept {
    if constexpr (form == Form::utf8) {
        return decodeUtf8(state, in, available);
    } else if constexpr (form == Form::utf16) {
        return decodeWithMark<2>(state, in, available);
    } else if constexpr (form == Form::utf16le || form == Form::utf16be) {
        return decodeUtf16(state, in, available, form == Form::utf16be ? ByteOrder::big : ByteOrder::little);
    } else if constexpr (form == Form::utf32) {
        return decodeWithMark<4>(state, in, available);
    } else if constexpr (form == Form::ucs2Marked) {
        return decodeWithMark<2, true>(state, in, available);
    } else if constexpr (form == Form::utf7Imap) {
        return decodeUtf7<true>(state, in, available);
    } else if constexpr (form == Form::utf32le || form == Form::ucs4le) {
        return decodeUtf32(state, in, available, ByteOrder::little);
    } else if constexpr (form == Form::utf32be || form == Form::ucs4 || form == Form::ucs4be) {
        return decodeUtf32(state, in, available, ByteOrder::big);
    } else if constexpr (form == Form::ucs2 || form == Form::ucs2be) {
        return decodeUcs2(state, in, available, form == Form::ucs2be ? ByteOrder::big : ByteOrder::little);
    } else {
        return decodeUtf7(state, in, available);
    }
}

// One character into `out` (longestEncoding bytes of scratch): 0 and its
// `length`, or CORVID_EILSEQ for a character the codeset cannot hold (UCS-2
// beyond U+FFFF) once `room` holds two bytes, CORVID_E2BIG before that.
template <Form form>
std::int32_t encode(EncoderState &state, std::uint32_t c, std::uint8_t *out, std::size_t room,
                    std::size_t &length) noexcept {
    if constexpr (form == Form::utf8) {
        length = encodeUtf8(c, out);
    } else if constexpr (form == Form::utf16 || form == Form::utf32 || form == Form::ucs2Marked) {
        // glibc's choice: a mark before the first character, then little-endian.
        if (form == Form::ucs2Marked && c > 0xFFFF) {
            return room < 2 ? CORVID_E2BIG : CORVID_EILSEQ;
        }
        length = 0;
        if (!state.started) {
            length = form == Form::utf32 ? (write32(out, byteOrderMark, ByteOrder::little), 4)
                                         : encodeUtf16(byteOrderMark, out, ByteOrder::little);
            state.started = true;
        }
        if constexpr (form == Form::utf16 || form == Form::ucs2Marked) {
            length += encodeUtf16(c, out + length, ByteOrder::little);
        } else {
            write32(out + length, c, ByteOrder::little);
            length += 4;
        }
    } else if constexpr (form == Form::utf16le || form == Form::utf16be) {
        length = encodeUtf16(c, out, form == Form::utf16be ? ByteOrder::big : ByteOrder::little);
    } else if constexpr (form == Form::utf32le || form == Form::ucs4le) {
        write32(out, c, ByteOrder::little);
        length = 4;
    } else if constexpr (form == Form::utf32be || form == Form::ucs4 || form == Form::ucs4be) {
        write32(out, c, ByteOrder::big);
        length = 4;
    } else if constexpr (form == Form::ucs2 || form == Form::ucs2be) {
        if (c > 0xFFFF) {
            return room < 2 ? CORVID_E2BIG : CORVID_EILSEQ;
        }
        write16(out, c, form == Form::ucs2be ? ByteOrder::big : ByteOrder::little);
        length = 2;
    } else if constexpr (form == Form::utf7Imap) {
        length = encodeUtf7<true>(state, c, out);
    } else {
        length = encodeUtf7(state, c, out);
    }
    return 0;
}

// What the encoder writes where a call's input ends, so that every call
// that takes all its input leaves the output in the initial state: UTF-7
// closes an open base64 run (a chain through UCS-2 passes no reset on).
template <Form form>
std::size_t finish(EncoderState &state, std::uint8_t *out) noexcept {
    if constexpr (form == Form::utf7 || form == Form::utf7Imap) {
        return state.inBase64 ? closeBase64<form == Form::utf7Imap>(state, out, -1) : 0;
    } else {
        (void)state;
        (void)out;
        return 0;
    }
}

} // namespace corvid::bundled::unicode
