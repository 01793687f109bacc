// ISO-2022-JP and ISO-2022-KR, the stateful seven-bit forms, over the
// tables of EUC-JP (JIS X 0208) and EUC-KR (KS X 1001): a double-byte
// character is the EUC sequence with the high bit of both bytes cleared,
// written inside an escape (ISO-2022-JP: ESC $ B, and ESC ( J for the
// JIS X 0201 Roman set) or a shift (ISO-2022-KR: SO ... SI, after the
// header ESC $ ) C that begins the text).
//
// The encoder owns its state in the descriptor and returns to ASCII at the
// end of every call that takes all its input: the chain through UCS-2
// drops the reset that would otherwise end the text, so every such call
// leaves well-formed output in the initial state. ISO-2022-JP's reader,
// ISO-2022-JP-2 and ISO-2022-CN are in multibyte_iso2022_jp2_cn.hpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corvid/converter.h"
#include "multibyte_codec.hpp"
#include "multibyte_iso2022_jp2_cn.hpp"

namespace corvid::bundled::multibyte {

// One step: an escape or shift (no character), or one character.
CORVID_MULTIBYTE_INLINE Iso2022Decoded decodeIso2022(Iso2022 kind, const MultiByteCodeset &tables, const Iso2022DecoderState &state,
                                    const std::uint8_t *in, std::size_t available) noexcept {
    if (kind == Iso2022::jp || kind == Iso2022::jp2) {
        return decodeIso2022Jp(kind == Iso2022::jp2, state, in, available);
    }
    if (kind == Iso2022::cn || kind == Iso2022::cnExt) {
        return decodeIso2022Cn(kind == Iso2022::cnExt, state, in, available);
    }
    Iso2022Decoded result;
    result.next = state;
    const CharacterSet set = state.set;
    const std::uint8_t byte = in[0];
    if (byte == escape && set == CharacterSet::doubleByte) {
        result.error = CORVID_EILSEQ;
        return result;
    }
    if (byte == escape) {
        // The header, wherever it stands, is skipped; any other escape is
        // a character, as glibc reads it.
        const std::uint8_t header[] = {escape, '$', ')', 'C'};
        std::size_t matched = 1;
        while (matched < 4 && matched < available && in[matched] == header[matched]) {
            ++matched;
        }
        if (matched == 4) {
            result.length = 4;
            return result;
        }
        if (matched == available) {
            result.error = CORVID_EINVAL;
            return result;
        }
        result.length = 1;
        result.hasCharacter = true;
        result.character = escape;
        return result;
    }
    if (byte == shiftOut || byte == shiftIn) {
        result.length = 1;
        result.next.set = byte == shiftOut ? CharacterSet::doubleByte : CharacterSet::ascii;
        return result;
    }
    // As glibc reads them: controls, the space and DEL between SO and SI are refused.
    if (byte >= 0x80 || (set == CharacterSet::doubleByte && (byte < 0x21 || byte == 0x7F))) {
        result.error = CORVID_EILSEQ;
        return result;
    }
    if (set != CharacterSet::doubleByte) {
        result.length = 1;
        result.hasCharacter = true;
        result.character = byte;
        return result;
    }
    if (available < 2) {
        result.error = CORVID_EINVAL;
        return result;
    }
    if (in[1] < 0x21 || in[1] > 0x7E) {
        result.error = CORVID_EILSEQ;
        return result;
    }
    const std::uint8_t euc[2] = {static_cast<std::uint8_t>(byte | 0x80), static_cast<std::uint8_t>(in[1] | 0x80)};
    const DecodedSequence sequence = decodeSequence(tables, euc, 2);
    if (sequence.error != 0 || sequence.length != 2 || sequence.characterCount != 1) {
        result.error = CORVID_EILSEQ;
        return result;
    }
    result.length = 2;
    result.hasCharacter = true;
    result.character = sequence.characters[0];
    return result;
}

inline constexpr std::uint8_t iso2022KrHeader[] = {escape, '$', ')', 'C'};

// The bytes for `character` (with the escape or shift before it) in `out`
// (8 bytes of room); 0 when the codeset cannot write it.
inline std::size_t encodeIso2022(Iso2022 kind, const MultiByteCodeset &tables, Iso2022EncoderState &state,
                                 std::uint32_t character, std::uint8_t *out) noexcept {
    if (kind == Iso2022::jp2) {
        return encodeIso2022Jp2(state, character, out);
    }
    if (kind == Iso2022::cn || kind == Iso2022::cnExt) {
        return encodeIso2022Cn(kind == Iso2022::cnExt, state, character, out);
    }
    std::size_t length = 0;
    auto switchTo = [&](CharacterSet set) {
        if (state.set == set) {
            return;
        }
        if (kind == Iso2022::kr) {
            out[length++] = set == CharacterSet::doubleByte ? shiftOut : shiftIn;
        } else {
            out[length++] = escape;
            out[length++] = set == CharacterSet::doubleByte ? '$' : '(';
            out[length++] = set == CharacterSet::doubleByte ? 'B' : set == CharacterSet::jisRoman ? 'J' : 'B';
        }
        state.set = set;
    };
    const bool inRoman = character < 0x80 && character != 0x5C && character != 0x7E;
    if (character < 0x80) {
        // glibc keeps JIS X 0201 Roman for the characters it shares with ASCII.
        if (!(state.set == CharacterSet::jisRoman && inRoman)) {
            switchTo(CharacterSet::ascii);
        }
        out[length++] = static_cast<std::uint8_t>(character);
        return length;
    }
    if (kind == Iso2022::jp && (character == 0x00A5 || character == 0x203E)) {
        switchTo(CharacterSet::jisRoman);
        out[length++] = character == 0x00A5 ? 0x5C : 0x7E;
        return length;
    }
    std::uint8_t euc[4];
    // Only pairs that read back as the character: the EUC codesets' one-way
    // writings (data/charmap-amendments.txt) are not glibc's ISO-2022 ones.
    if (character >= 0x80 && encodeCharacter(tables, character, euc) == 2 && euc[0] >= 0xA1 && euc[1] >= 0xA1 &&
        decodeSequence(tables, euc, 2).characters[0] == character) {
        switchTo(CharacterSet::doubleByte);
        out[length++] = static_cast<std::uint8_t>(euc[0] & 0x7F);
        out[length++] = static_cast<std::uint8_t>(euc[1] & 0x7F);
        return length;
    }
    return 0;
}

// What returns the encoder to ASCII at the end of a call.
inline std::size_t finishIso2022(Iso2022 kind, Iso2022EncoderState &state, std::uint8_t *out) noexcept {
    if (kind == Iso2022::jp2) {
        return finishIso2022Jp2(state, out);
    }
    if (kind == Iso2022::cn || kind == Iso2022::cnExt) {
        return finishIso2022Cn(state, out);
    }
    if (state.set == CharacterSet::ascii) {
        return 0;
    }
    state.set = CharacterSet::ascii;
    if (kind == Iso2022::kr) {
        out[0] = shiftIn;
        return 1;
    }
    out[0] = escape;
    out[1] = '(';
    out[2] = 'B';
    return 3;
}

} // namespace corvid::bundled::multibyte
