// Transliteration and the modifiers of an encoder (UCS-2 -> a codeset):
// "@translit" writes a character the codeset lacks through the first of
// its spellings the codeset can write ("é" as "e", "€" as "EUR"), or as
// "?" when it has none; "@ignore" leaves such characters out. Any encoder
// of the bundled modules can use both; the spellings come from the
// table that tools/translit-generator writes at build time from the
// system's locale sources, so they never depend on the process's locale.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvid::bundled {

// The generated table: for transliterationKeys[i] (ascending), the pool
// from transliterationStarts[i] to transliterationStarts[i + 1] holds its
// spellings, best first, each as its length and then its characters.
extern const std::size_t transliterationKeyCount;
extern const std::uint16_t transliterationKeys[];
extern const std::uint16_t transliterationStarts[];
extern const std::uint16_t transliterationPool[];

struct SpellingRange {
    const std::uint16_t *begin = nullptr;
    const std::uint16_t *end = nullptr;
};

// The spellings of `character`; an empty range when it has none.
SpellingRange spellingsOf(std::uint16_t character) noexcept;

// What an encoder does with a character its codeset cannot write.
enum EncoderModifier : unsigned {
    transliterate = 1u << 0,
    ignoreUnwritable = 1u << 1,
};

// Reads a target's modifier, the text from its "@" on: "@translit",
// "@ignore", or both separated by ",", in any order and letter case.
// False for anything else, "@" alone included: the encoder then refuses
// the open, as a core without modifiers would.
bool readEncoderModifier(const char *modifier, unsigned &modifiers) noexcept;

// The character written when no spelling fits.
inline constexpr std::uint16_t missingSpelling = u'?';

enum class Transliteration { written, noRoom, unwritable };

struct TransliterationResult {
    Transliteration outcome;
    std::size_t bytes; // written, when outcome is written
};

// Writes `character` through the first spelling (then "?") whose every
// character `encode` can write, into `out` with `room` bytes; all of it or
// nothing. `encode(c, buffer)` writes c into buffer (room for 8 bytes)
// and returns the bytes written, or 0 when the codeset cannot write c.
template <class Encode>
TransliterationResult transliterateInto(std::uint16_t character, Encode encode, std::uint8_t *out,
                                        std::size_t room) noexcept {
    const SpellingRange spellings = spellingsOf(character);
    auto tryOne = [&](const std::uint16_t *characters, std::size_t length, TransliterationResult &result) {
        std::size_t bytes = 0;
        std::uint8_t scratch[8];
        for (std::size_t k = 0; k < length; ++k) {
            const std::size_t width = encode(characters[k], scratch);
            if (width == 0) {
                return false;
            }
            bytes += width;
        }
        if (bytes > room) {
            result = {Transliteration::noRoom, 0};
            return true;
        }
        std::size_t at = 0;
        for (std::size_t k = 0; k < length; ++k) {
            at += encode(characters[k], out + at);
        }
        result = {Transliteration::written, at};
        return true;
    };
    TransliterationResult result{Transliteration::unwritable, 0};
    for (const std::uint16_t *spelling = spellings.begin; spelling < spellings.end; spelling += 1 + *spelling) {
        if (tryOne(spelling + 1, *spelling, result)) {
            return result;
        }
    }
    if (tryOne(&missingSpelling, 1, result)) {
        return result;
    }
    return result;
}

} // namespace corvid::bundled
