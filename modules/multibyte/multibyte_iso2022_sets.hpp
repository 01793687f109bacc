// The graphic sets that ISO-2022-JP, ISO-2022-JP-2, ISO-2022-CN and
// ISO-2022-CN-EXT designate, each read and written through the tables of an
// EUC codeset that holds it: JIS X 0208 and JIS X 0212 (EUC-JP, 0x8F before
// JIS X 0212), GB 2312, KS C 5601 (EUC-KR), and CNS 11643 planes 1-7
// (EUC-TW, 0x8E 0xA0+plane before planes 2-7). A character of a set is the
// EUC sequence with the high bit of its last two bytes cleared.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corvid/converter.h"
#include "multibyte_codec.hpp"

namespace corvid::bundled::multibyte {

enum class Graphic : std::uint8_t {
    none,
    ascii,
    jisRoman,    // JIS X 0201 Roman
    jisKatakana, // JIS X 0201 Katakana
    jis0208,
    jis0212,
    gb2312,
    ksc5601,
    latin1High, // the upper half of ISO-8859-1, by single shift
    greekHigh,  // the upper half of ISO-8859-7, by single shift
    isoIr165,   // GB 2312 and more
    isoIr165Alone, // what glibc writes in ISO-IR-165 with no set designated
    cns1,
    cns2,
    cns3,
    cns4,
    cns5,
    cns6,
    cns7,
};

struct Iso2022Tables {
    const MultiByteCodeset *eucJp;
    const MultiByteCodeset *gb2312;
    const MultiByteCodeset *eucKr;
    const MultiByteCodeset *eucTw;
    const MultiByteCodeset *isoIr165; // null when the build machine's glibc had none
    const MultiByteCodeset *isoIr165Alone;
    const MultiByteCodeset *greek;    // ISO-8859-7, one byte a character
};

inline const Iso2022Tables &iso2022Tables() noexcept {
    static const Iso2022Tables tables{findMultiByteCodeset("EUC-JP"), findMultiByteCodeset("GB2312"),
                                      findMultiByteCodeset("EUC-KR"), findMultiByteCodeset("EUC-TW"),
                                      findMultiByteCodeset("ISO-IR-165"), findMultiByteCodeset("ISO-IR-165 ALONE"),
                                      findMultiByteCodeset("ISO-8859-7")};
    return tables;
}

constexpr bool isCnsPlane(Graphic set) noexcept { return set >= Graphic::cns1 && set <= Graphic::cns7; }
constexpr int cnsPlane(Graphic set) noexcept { return static_cast<int>(set) - static_cast<int>(Graphic::cns1) + 1; }
constexpr Graphic cnsSet(int plane) noexcept {
    return static_cast<Graphic>(static_cast<int>(Graphic::cns1) + plane - 1);
}

namespace detail {

// The EUC codeset of a double-byte set and the bytes before its pair.
struct EucForm {
    const MultiByteCodeset *tables = nullptr;
    std::uint8_t prefix[2] = {0, 0};
    std::size_t prefixLength = 0;
};

CORVID_MULTIBYTE_INLINE EucForm eucFormOf(Graphic set) noexcept {
    const Iso2022Tables &all = iso2022Tables();
    switch (set) {
    case Graphic::jis0208: return {all.eucJp, {0, 0}, 0};
    case Graphic::jis0212: return {all.eucJp, {0x8F, 0}, 1};
    case Graphic::gb2312: return {all.gb2312, {0, 0}, 0};
    case Graphic::isoIr165: return {all.isoIr165, {0, 0}, 0};
    case Graphic::isoIr165Alone: return {all.isoIr165Alone, {0, 0}, 0};
    case Graphic::ksc5601: return {all.eucKr, {0, 0}, 0};
    case Graphic::cns1: return {all.eucTw, {0, 0}, 0};
    default:
        if (isCnsPlane(set)) {
            return {all.eucTw, {0x8E, static_cast<std::uint8_t>(0xA0 + cnsPlane(set))}, 2};
        }
        return {};
    }
}

} // namespace detail

enum class Iso2022 : std::uint8_t { none, jp, kr, jp2, cn, cnExt };

// The character sets ISO-2022-JP's encoder and ISO-2022-KR can be in.
enum class CharacterSet : std::uint8_t { ascii, jisRoman, doubleByte };

inline constexpr std::uint8_t escape = 0x1B;
inline constexpr std::uint8_t shiftOut = 0x0E;
inline constexpr std::uint8_t shiftIn = 0x0F;
inline constexpr std::uint8_t singleShift2 = 0x4E; // after ESC
inline constexpr std::uint8_t singleShift3 = 0x4F;

// What a reader has seen: the set of ISO-2022-KR, or the sets designated
// to G0..G3 and the shift (ISO-2022-JP, -JP-2, -CN, -CN-EXT).
struct Iso2022DecoderState {
    CharacterSet set = CharacterSet::ascii;
    Graphic g0 = Graphic::ascii;
    Graphic g1 = Graphic::none;
    Graphic g2 = Graphic::none;
    Graphic g3 = Graphic::none;
    Graphic shiftedTo = Graphic::none;     // ISO-2022-CN: the G1 set SO took, none after SI
    Graphic singleShifted = Graphic::none; // ISO-2022-CN-EXT: the set of the pair after ESC N
};

struct Iso2022Decoded {
    std::int32_t error = 0;
    std::size_t length = 0;
    bool hasCharacter = false;
    std::uint32_t character = 0;
    Iso2022DecoderState next;
};

struct Iso2022EncoderState {
    CharacterSet set = CharacterSet::ascii;
    bool headerWritten = false; // ISO-2022-KR: at the start of the first call after the open or a reset, as glibc
    // ISO-2022-JP-2 and -CN: the designations written, the shift, and the
    // set of the last character, by which glibc decides the SI it writes.
    Graphic g0 = Graphic::ascii;
    Graphic g1 = Graphic::none;
    Graphic g2 = Graphic::none;
    Graphic g3 = Graphic::none;
    Graphic last = Graphic::ascii;
    bool shifted = false;
};

// The character of the pair b1 b2 (each 0x21..0x7E) in a double-byte set.
CORVID_MULTIBYTE_INLINE bool decodePair(Graphic set, std::uint8_t b1, std::uint8_t b2, std::uint32_t &character) noexcept {
    const detail::EucForm form = detail::eucFormOf(set);
    if (form.tables == nullptr) {
        return false;
    }
    // The pair alone (most sets) from constant places, so that it stays in registers.
    const auto high1 = static_cast<std::uint8_t>(b1 | 0x80);
    const auto high2 = static_cast<std::uint8_t>(b2 | 0x80);
    const std::uint8_t pair[2] = {high1, high2};
    const std::uint8_t afterOne[3] = {form.prefix[0], high1, high2};
    const std::uint8_t afterTwo[4] = {form.prefix[0], form.prefix[1], high1, high2};
    const std::uint8_t *euc = form.prefixLength == 0 ? pair : form.prefixLength == 1 ? afterOne : afterTwo;
    const DecodedSequence sequence = decodeSequence(*form.tables, euc, form.prefixLength + 2);
    if (sequence.error != 0 || sequence.length != form.prefixLength + 2 || sequence.characterCount != 1) {
        return false;
    }
    character = sequence.characters[0];
    return true;
}

// Whether glibc waits for the second byte of a pair after b1 (0x21..0x7E)
// when the input ends there, or refuses b1 at once: the rows of each set
// it bounds the first byte by.
constexpr bool waitsAfterFirstByte(Graphic set, std::uint8_t b1) noexcept {
    switch (set) {
    case Graphic::jis0212: return b1 >= 0x22 && b1 <= 0x6D;
    case Graphic::gb2312: return b1 <= 0x77;
    case Graphic::cns1: return b1 <= 0x7D;
    default: return true;
    }
}

// The pair of `character` in a double-byte set. Only pairs that read back
// as the character: the EUC codesets' one-way writings are not the sets'.
inline bool encodePair(Graphic set, std::uint32_t character, std::uint8_t (&pair)[2]) noexcept {
    const detail::EucForm form = detail::eucFormOf(set);
    if (form.tables == nullptr || character < 0x80) {
        return false;
    }
    std::uint8_t euc[4];
    if (encodeCharacter(*form.tables, character, euc) != form.prefixLength + 2) {
        return false;
    }
    for (std::size_t i = 0; i < form.prefixLength; ++i) {
        if (euc[i] != form.prefix[i]) {
            return false;
        }
    }
    const std::uint8_t b1 = euc[form.prefixLength];
    const std::uint8_t b2 = euc[form.prefixLength + 1];
    std::uint32_t back = 0;
    if (b1 < 0xA1 || b1 > 0xFE || b2 < 0xA1 || b2 > 0xFE || !decodePair(set, b1 & 0x7F, b2 & 0x7F, back) ||
        back != character) {
        return false;
    }
    pair[0] = static_cast<std::uint8_t>(b1 & 0x7F);
    pair[1] = static_cast<std::uint8_t>(b2 & 0x7F);
    return true;
}

// The character of byte (0x80..0xFF) in the ISO-8859-7 upper half.
inline bool decodeGreek(std::uint8_t byte, std::uint32_t &character) noexcept {
    const MultiByteCodeset *greek = iso2022Tables().greek;
    if (greek == nullptr) {
        return false;
    }
    const DecodedSequence sequence = decodeSequence(*greek, &byte, 1);
    if (sequence.error != 0 || sequence.characterCount != 1) {
        return false;
    }
    character = sequence.characters[0];
    return true;
}

// The byte of `character` (beyond ASCII) in the ISO-8859-7 upper half, or 0.
inline std::uint8_t encodeGreek(std::uint32_t character) noexcept {
    const MultiByteCodeset *greek = iso2022Tables().greek;
    std::uint8_t bytes[4];
    std::uint32_t back = 0;
    if (greek == nullptr || character < 0x80 || encodeCharacter(*greek, character, bytes) != 1 || bytes[0] < 0xA0 ||
        !decodeGreek(bytes[0], back) || back != character) {
        return 0;
    }
    return bytes[0];
}

} // namespace corvid::bundled::multibyte
