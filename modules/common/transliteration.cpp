/*
 * Finds a character's spellings in the generated table and parses an encoder's modifier text into
 * flag bits. The range returned points straight into the shared pool, where transliterateInto
 * walks it, so nothing is allocated or freed.
 */
#include "transliteration.hpp"

#include <algorithm>
#include <string_view>

namespace corvid::bundled {

SpellingRange spellingsOf(std::uint16_t character) noexcept {
    const std::uint16_t *const keys = transliterationKeys;
    const std::uint16_t *const found = std::lower_bound(keys, keys + transliterationKeyCount, character);
    if (found == keys + transliterationKeyCount || *found != character) {
        return {};
    }
    const std::size_t index = static_cast<std::size_t>(found - keys);
    // The next key's start closes this range, so transliterationStarts needs one entry more than
    // there are keys.
    return {transliterationPool + transliterationStarts[index], transliterationPool + transliterationStarts[index + 1]};
}

namespace {

bool sameWord(std::string_view word, std::string_view upperCaseWord) noexcept {
    return word.size() == upperCaseWord.size() &&
           std::equal(word.begin(), word.end(), upperCaseWord.begin(), [](char a, char b) {
               return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
           });
}

} // namespace

bool readEncoderModifier(const char *modifier, unsigned &modifiers) noexcept {
    if (modifier == nullptr || *modifier != '@') {
        return false;
    }
    std::string_view rest(modifier + 1);
    unsigned found = 0;
    for (;;) {
        const std::size_t comma = rest.find(',');
        // Without a comma this takes the whole rest. An empty word matches neither name, so
        // "@translit," is refused.
        const std::string_view word = rest.substr(0, comma);
        if (sameWord(word, "TRANSLIT")) {
            found |= transliterate;
        } else if (sameWord(word, "IGNORE")) {
            found |= ignoreUnwritable;
        } else {
            return false;
        }
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    // Stored only once the whole text is accepted, so a refusal leaves the caller's value alone.
    modifiers = found;
    return true;
}

} // namespace corvid::bundled
