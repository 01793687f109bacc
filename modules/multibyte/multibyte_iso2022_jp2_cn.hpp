// ISO-2022-JP's reader, ISO-2022-JP-2 and ISO-2022-CN (-EXT), as glibc
// reads and writes them.
//
// ISO-2022-JP-2 designates to G0 ASCII (ESC ( B), JIS X 0201 Roman (ESC ( J)
// and Katakana (ESC ( I), JIS X 0208 (ESC $ @, ESC $ B), GB 2312 (ESC $ A),
// KS C 5601 (ESC $ ( C) and JIS X 0212 (ESC $ ( D), and to G2 the upper
// half of ISO-8859-1 (ESC . A) or ISO-8859-7 (ESC . F), one character of it
// after each ESC N. The writer keeps the G0 set, then the G2 set, while it
// holds the next character, else takes the first set in glibc's order that
// does; a line end forgets the G2 designation.
//
// ISO-2022-CN designates GB 2312 (ESC $ ) A) or CNS 11643 plane 1
// (ESC $ ) G) to G1, taken by SO ... SI, and plane 2 (ESC $ * H) to G2, one
// character after each ESC N; -EXT adds ISO-IR-165 (ESC $ ) E) to G1 and
// planes 3-7 (ESC $ + I .. M) to G3, one character after each ESC O. The
// writer forgets every designation at a line end, and ends a text that
// designated anything with SI, as glibc does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "corvid/converter.h"
#include "multibyte_iso2022_sets.hpp"

namespace corvid::bundled::multibyte {

namespace detail {

// An escape: what it designates, or a character (ESC read as itself), or
// the input ending inside one (EINVAL).
struct Escape {
    std::size_t length = 0; // 0: the ESC is a character
    bool cutShort = false;
};

// Matches in[0..] (ESC first) against `sequences` (each without the ESC,
// NUL-terminated); sets `which` to the index of the one that matched.
template <std::size_t count>
Escape matchEscape(const char *const (&sequences)[count], const std::uint8_t *in, std::size_t available,
                   std::size_t &which) noexcept {
    Escape escapeFound;
    bool anyPrefix = false;
    for (std::size_t i = 0; i < count; ++i) {
        const char *sequence = sequences[i];
        std::size_t matched = 0;
        while (sequence[matched] != 0 && 1 + matched < available &&
               in[1 + matched] == static_cast<std::uint8_t>(sequence[matched])) {
            ++matched;
        }
        if (sequence[matched] == 0) {
            which = i;
            escapeFound.length = 1 + matched;
            return escapeFound;
        }
        anyPrefix = anyPrefix || 1 + matched == available;
    }
    escapeFound.cutShort = anyPrefix;
    return escapeFound;
}

CORVID_MULTIBYTE_INLINE Iso2022Decoded characterStep(std::size_t length, std::uint32_t character, const Iso2022DecoderState &next) noexcept {
    Iso2022Decoded result;
    result.length = length;
    result.hasCharacter = true;
    result.character = character;
    result.next = next;
    return result;
}

inline Iso2022Decoded errorStep(std::int32_t error) noexcept {
    Iso2022Decoded result;
    result.error = error;
    return result;
}

inline bool isPairByte(std::uint8_t byte) noexcept { return byte >= 0x21 && byte <= 0x7E; }

inline std::size_t writeBytes(std::uint8_t *out, std::size_t length, std::initializer_list<std::uint8_t> bytes) noexcept {
    for (const std::uint8_t byte : bytes) {
        out[length++] = byte;
    }
    return length;
}

} // namespace detail

// ISO-2022-JP (its four escapes) or ISO-2022-JP-2, one step. As glibc: an
// escape waits for three bytes (four after ESC $ ( in -JP-2), and one it
// does not know is the character ESC.
CORVID_MULTIBYTE_INLINE Iso2022Decoded decodeIso2022Jp(bool jp2, const Iso2022DecoderState &state, const std::uint8_t *in,
                                      std::size_t available) noexcept {
    Iso2022DecoderState next = state;
    const std::uint8_t byte = in[0];
    if (byte == escape) {
        if (available < 3) {
            return detail::errorStep(CORVID_EINVAL);
        }
        static constexpr const char *jpEscapes[] = {"(B", "(J", "$@", "$B"};
        static constexpr const char *jp2Escapes[] = {"(B", "(J", "$@", "$B", "(I", "$A", "$(C", "$(D", ".A", ".F", "N"};
        static constexpr Graphic sets[] = {Graphic::ascii,      Graphic::jisRoman, Graphic::jis0208, Graphic::jis0208,
                                           Graphic::jisKatakana, Graphic::gb2312,   Graphic::ksc5601, Graphic::jis0212,
                                           Graphic::latin1High, Graphic::greekHigh};
        std::size_t which = 0;
        const detail::Escape found =
            jp2 ? detail::matchEscape(jp2Escapes, in, available, which) : detail::matchEscape(jpEscapes, in, available, which);
        if (found.cutShort) {
            return detail::errorStep(CORVID_EINVAL);
        }
        if (found.length == 0) {
            return detail::characterStep(1, escape, next);
        }
        if (jp2 && which == 10) { // ESC N: one character of G2
            const auto upper = static_cast<std::uint8_t>(in[2] | 0x80);
            std::uint32_t character = upper;
            // glibc takes any byte after ESC N in ISO-8859-1, seven-bit ones in ISO-8859-7.
            const bool greek = state.g2 == Graphic::greekHigh;
            if (state.g2 == Graphic::none || (greek && (in[2] >= 0x80 || upper < 0xA0 || !decodeGreek(upper, character)))) {
                return detail::errorStep(CORVID_EILSEQ);
            }
            return detail::characterStep(3, character, next);
        }
        if (sets[which] == Graphic::latin1High || sets[which] == Graphic::greekHigh) {
            next.g2 = sets[which];
        } else {
            next.g0 = sets[which];
        }
        Iso2022Decoded result;
        result.length = found.length;
        result.next = next;
        return result;
    }
    if (byte >= 0x80) {
        return detail::errorStep(CORVID_EILSEQ);
    }
    switch (state.g0) {
    case Graphic::ascii: return detail::characterStep(1, byte, next);
    case Graphic::jisRoman:
        return detail::characterStep(1, byte == 0x5C ? 0x00A5 : byte == 0x7E ? 0x203E : byte, next);
    case Graphic::jisKatakana:
        if (byte >= 0x21 && byte <= 0x5F) {
            return detail::characterStep(1, 0xFF40u + byte, next);
        }
        if (byte < 0x21 || byte == 0x7F) {
            return detail::characterStep(1, byte, next);
        }
        return detail::errorStep(CORVID_EILSEQ);
    default: break;
    }
    // The double-byte sets take controls, the space and DEL as ASCII.
    if (byte < 0x21 || byte == 0x7F) {
        return detail::characterStep(1, byte, next);
    }
    if (available < 2) {
        return detail::errorStep(waitsAfterFirstByte(state.g0, byte) ? CORVID_EINVAL : CORVID_EILSEQ);
    }
    std::uint32_t character = 0;
    if (!detail::isPairByte(in[1]) || !decodePair(state.g0, byte, in[1], character)) {
        return detail::errorStep(CORVID_EILSEQ);
    }
    return detail::characterStep(2, character, next);
}

// ISO-2022-CN or -CN-EXT, one step.
inline Iso2022Decoded decodeIso2022Cn(bool ext, const Iso2022DecoderState &state, const std::uint8_t *in,
                                      std::size_t available) noexcept {
    Iso2022DecoderState next = state;
    const std::uint8_t byte = in[0];
    std::uint32_t character = 0;
    if (state.singleShifted != Graphic::none) {
        if (available < 2) {
            return detail::errorStep(CORVID_EINVAL);
        }
        if (!detail::isPairByte(byte) || !detail::isPairByte(in[1]) || !decodePair(state.singleShifted, byte, in[1], character)) {
            return detail::errorStep(CORVID_EILSEQ);
        }
        next.singleShifted = Graphic::none;
        return detail::characterStep(2, character, next);
    }
    if (byte == escape) {
        static constexpr const char *cnEscapes[] = {"$)A", "$)G", "$*H", "N"};
        static constexpr const char *extEscapes[] = {"$)A", "$)G", "$*H", "N",   "$+I", "$+J",
                                                     "$+K", "$+L", "$+M", "O", "$)E"};
        std::size_t which = 0;
        const detail::Escape found =
            ext ? detail::matchEscape(extEscapes, in, available, which) : detail::matchEscape(cnEscapes, in, available, which);
        if (found.cutShort) {
            return detail::errorStep(CORVID_EINVAL);
        }
        if (found.length == 0) {
            // An escape glibc does not know is the byte ESC: a character
            // outside SO ... SI, a bad pair inside.
            return state.shiftedTo != Graphic::none ? detail::errorStep(CORVID_EILSEQ) : detail::characterStep(1, escape, next);
        }
        if (which == 3 || which == 9) { // ESC N, ESC O: one character of G2, G3
            // glibc reads ESC N before any G2 designation as plane 2.
            const Graphic set = which == 3 ? Graphic::cns2 : state.g3;
            if (available < 4) {
                return detail::errorStep(CORVID_EINVAL);
            }
            if (set == Graphic::none) {
                return detail::errorStep(CORVID_EILSEQ);
            }
            if (ext && which == 3) {
                // -EXT takes ESC N and its pair as two steps, as glibc.
                next.singleShifted = set;
                Iso2022Decoded result;
                result.length = 2;
                result.next = next;
                return result;
            }
            if (!detail::isPairByte(in[2]) || !detail::isPairByte(in[3]) || !decodePair(set, in[2], in[3], character)) {
                return detail::errorStep(CORVID_EILSEQ);
            }
            return detail::characterStep(4, character, next);
        }
        if (which <= 1 || which == 10) {
            next.g1 = which == 0 ? Graphic::gb2312 : which == 1 ? Graphic::cns1 : Graphic::isoIr165;
        } else if (which == 2) {
            next.g2 = Graphic::cns2;
        } else {
            next.g3 = cnsSet(static_cast<int>(which) - 1);
        }
        Iso2022Decoded result;
        result.length = 4;
        result.next = next;
        return result;
    }
    if (byte == shiftOut) {
        // As glibc: SO takes the set designated then, and a designation
        // between SO and SI waits for the next SO; ISO-2022-CN reads SO
        // before any G1 designation as GB 2312.
        if (state.g1 == Graphic::none && ext) {
            return detail::errorStep(CORVID_EILSEQ);
        }
        next.shiftedTo = state.g1 == Graphic::none ? Graphic::gb2312 : state.g1;
        Iso2022Decoded result;
        result.length = 1;
        result.next = next;
        return result;
    }
    if (byte == shiftIn) {
        next.shiftedTo = Graphic::none;
        Iso2022Decoded result;
        result.length = 1;
        result.next = next;
        return result;
    }
    // glibc's ISO-2022-CN refuses DEL, -EXT takes it outside SO ... SI.
    if (byte >= 0x80 || (byte == 0x7F && !ext)) {
        return detail::errorStep(CORVID_EILSEQ);
    }
    if (state.shiftedTo == Graphic::none) {
        return detail::characterStep(1, byte, next);
    }
    // As glibc: -EXT waits for two bytes whatever the first.
    if (available < 2 && (ext || (detail::isPairByte(byte) && waitsAfterFirstByte(state.shiftedTo, byte)))) {
        return detail::errorStep(CORVID_EINVAL);
    }
    if (available < 2 || !detail::isPairByte(byte) || !detail::isPairByte(in[1]) ||
        !decodePair(state.shiftedTo, byte, in[1], character)) {
        return detail::errorStep(CORVID_EILSEQ);
    }
    return detail::characterStep(2, character, next);
}

// ISO-2022-JP-2: the bytes for `character` with the escapes before it in
// `out` (8 bytes of room); 0 when no set holds it.
inline std::size_t encodeIso2022Jp2(Iso2022EncoderState &state, std::uint32_t character, std::uint8_t *out) noexcept {
    std::size_t length = 0;
    auto designate = [&](Graphic set) {
        if (state.g0 == set) {
            return;
        }
        switch (set) {
        case Graphic::ascii: length = detail::writeBytes(out, length, {escape, '(', 'B'}); break;
        case Graphic::jisRoman: length = detail::writeBytes(out, length, {escape, '(', 'J'}); break;
        case Graphic::jisKatakana: length = detail::writeBytes(out, length, {escape, '(', 'I'}); break;
        case Graphic::jis0208: length = detail::writeBytes(out, length, {escape, '$', 'B'}); break;
        case Graphic::gb2312: length = detail::writeBytes(out, length, {escape, '$', 'A'}); break;
        case Graphic::ksc5601: length = detail::writeBytes(out, length, {escape, '$', '(', 'C'}); break;
        case Graphic::jis0212: length = detail::writeBytes(out, length, {escape, '$', '(', 'D'}); break;
        default: break;
        }
        state.g0 = set;
    };
    if (character < 0x80) {
        // glibc keeps JIS X 0201 Roman for the characters it shares with
        // ASCII, and JIS X 0212 for the tilde, which it writes there as
        // 0x2237 (and reads back as U+FF5E).
        if (state.g0 == Graphic::jis0212 && character == '~') {
            return detail::writeBytes(out, length, {0x22, 0x37});
        }
        if (!(state.g0 == Graphic::jisRoman && character != 0x5C && character != 0x7E)) {
            designate(Graphic::ascii);
        }
        out[length++] = static_cast<std::uint8_t>(character);
        if (character == '\n') {
            state.g2 = Graphic::none;
        }
        return length;
    }
    // The bytes of `character` in a G0 set: 0, 1 or 2.
    auto inSet = [&](Graphic set, std::uint8_t (&bytes)[2]) -> std::size_t {
        switch (set) {
        case Graphic::jisRoman:
            bytes[0] = character == 0x00A5 ? 0x5C : 0x7E;
            return character == 0x00A5 || character == 0x203E ? 1 : 0;
        case Graphic::jisKatakana:
            bytes[0] = static_cast<std::uint8_t>(character - 0xFF40);
            return character >= 0xFF61 && character <= 0xFF9F ? 1 : 0;
        case Graphic::ascii:
        case Graphic::none: return 0;
        default: return encodePair(set, character, bytes) ? 2 : 0;
        }
    };
    auto write = [&](std::uint8_t (&bytes)[2], std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            out[length++] = bytes[i];
        }
        return length;
    };
    std::uint8_t bytes[2];
    if (const std::size_t count = inSet(state.g0, bytes)) {
        return write(bytes, count);
    }
    // The byte after ESC N in a G2 set, or none.
    auto inG2 = [&](Graphic set) -> int {
        if (set == Graphic::latin1High) {
            return character <= 0xFF ? static_cast<int>(character - 0x80) : -1;
        }
        const std::uint8_t greek = set == Graphic::greekHigh ? encodeGreek(character) : 0;
        return greek != 0 ? greek - 0x80 : -1;
    };
    if (const int byte = inG2(state.g2); byte >= 0) {
        return detail::writeBytes(out, length, {escape, singleShift2, static_cast<std::uint8_t>(byte)});
    }
    // Else the first set that holds it, in glibc's order.
    for (const Graphic set : {Graphic::jisRoman, Graphic::jisKatakana, Graphic::jis0208, Graphic::jis0212,
                              Graphic::gb2312, Graphic::latin1High, Graphic::greekHigh, Graphic::ksc5601}) {
        if (set == Graphic::latin1High || set == Graphic::greekHigh) {
            if (const int byte = inG2(set); byte >= 0) {
                const auto final = static_cast<std::uint8_t>(set == Graphic::latin1High ? 'A' : 'F');
                length = detail::writeBytes(out, length, {escape, '.', final});
                state.g2 = set;
                return detail::writeBytes(out, length, {escape, singleShift2, static_cast<std::uint8_t>(byte)});
            }
        } else if (const std::size_t count = inSet(set, bytes)) {
            designate(set);
            return write(bytes, count);
        }
    }
    return 0;
}

// ISO-2022-JP-2 back to ASCII and no G2 designation.
inline std::size_t finishIso2022Jp2(Iso2022EncoderState &state, std::uint8_t *out) noexcept {
    const bool shifted = state.g0 != Graphic::ascii;
    state = Iso2022EncoderState{};
    return shifted ? detail::writeBytes(out, 0, {escape, '(', 'B'}) : 0;
}

// ISO-2022-CN or -CN-EXT: the bytes for `character` with the escapes and
// shifts before it in `out` (8 bytes of room); 0 when no set holds it.
// glibc decides SI by the set of the last character, SS2 and SS3 ones
// included; SO and the single shifts are written wherever the reader needs
// them (glibc leaves them out after a character of G2 or G3).
inline std::size_t encodeIso2022Cn(bool ext, Iso2022EncoderState &state, std::uint32_t character,
                                   std::uint8_t *out) noexcept {
    std::size_t length = 0;
    if (character < 0x80) {
        if (state.last != Graphic::ascii) {
            out[length++] = shiftIn;
            state.last = Graphic::ascii;
            state.shifted = false;
        }
        out[length++] = static_cast<std::uint8_t>(character);
        if (character == '\n') {
            state.g1 = state.g2 = state.g3 = Graphic::none;
        }
        return length;
    }
    const int lastPlane = ext ? 7 : 2;
    auto holds = [&](Graphic set, std::uint8_t (&pair)[2]) {
        const bool inCodeset = set == Graphic::gb2312 || ((set == Graphic::isoIr165 || set == Graphic::isoIr165Alone) && ext) ||
                               (isCnsPlane(set) && cnsPlane(set) <= lastPlane);
        return inCodeset && encodePair(set, character, pair);
    };
    // glibc's order: ISO-IR-165 while the last character was in it; then
    // with nothing or GB 2312 in G1, GB 2312, the part of ISO-IR-165 it
    // writes undesignated, CNS 11643 planes 1 and 2, else planes 1 and 2
    // first; then planes 3-7.
    constexpr Graphic cnsFirst[] = {Graphic::cns1, Graphic::cns2, Graphic::gb2312, Graphic::isoIr165Alone};
    constexpr Graphic otherwise[] = {Graphic::gb2312, Graphic::isoIr165Alone, Graphic::cns1, Graphic::cns2};
    std::uint8_t pair[2];
    Graphic set = Graphic::none;
    if (state.last == Graphic::isoIr165 && holds(Graphic::isoIr165, pair)) {
        set = Graphic::isoIr165;
    }
    const bool gbFirst = state.g1 == Graphic::none || state.g1 == Graphic::gb2312;
    for (const Graphic candidate : gbFirst ? otherwise : cnsFirst) {
        if (set == Graphic::none && holds(candidate, pair)) {
            set = candidate == Graphic::isoIr165Alone ? Graphic::isoIr165 : candidate;
        }
    }
    for (int plane = 3; plane <= lastPlane && set == Graphic::none; ++plane) {
        if (holds(cnsSet(plane), pair)) {
            set = cnsSet(plane);
        }
    }
    if (set == Graphic::none) {
        return 0;
    }
    if (set == Graphic::gb2312 || set == Graphic::isoIr165 || set == Graphic::cns1) {
        // glibc's reader takes a G1 designation at the next SO only, so SO
        // follows every designation (glibc writes none after one between SO
        // and SI, nor after a character of G2 or G3).
        bool designated = false;
        if (state.g1 != set) {
            const char final = set == Graphic::gb2312 ? 'A' : set == Graphic::cns1 ? 'G' : 'E';
            length = detail::writeBytes(out, length, {escape, '$', ')', static_cast<std::uint8_t>(final)});
            state.g1 = set;
            designated = true;
        }
        if (!state.shifted || designated) {
            out[length++] = shiftOut;
            state.shifted = true;
        }
    } else if (set == Graphic::cns2) {
        if (state.g2 != set) {
            length = detail::writeBytes(out, length, {escape, '$', '*', 'H'});
            state.g2 = set;
        }
        length = detail::writeBytes(out, length, {escape, singleShift2});
    } else {
        if (state.g3 != set) {
            length = detail::writeBytes(out, length,
                                        {escape, '$', '+', static_cast<std::uint8_t>('I' + cnsPlane(set) - 3)});
            state.g3 = set;
        }
        length = detail::writeBytes(out, length, {escape, singleShift3});
    }
    state.last = set;
    return detail::writeBytes(out, length, {pair[0], pair[1]});
}

// ISO-2022-CN back to the initial state: SI after any designation, as glibc.
inline std::size_t finishIso2022Cn(Iso2022EncoderState &state, std::uint8_t *out) noexcept {
    const bool designated = state.last != Graphic::ascii || state.g1 != Graphic::none || state.g2 != Graphic::none ||
                            state.g3 != Graphic::none;
    state = Iso2022EncoderState{};
    if (designated) {
        out[0] = shiftIn;
        return 1;
    }
    return 0;
}

} // namespace corvid::bundled::multibyte
