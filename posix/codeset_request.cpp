/*
 * Splits a codeset name at its first slash: the part before it becomes the name, and the words
 * after a second slash set the flags. The result starts out unusable and is marked usable on each
 * accepting path. A refused text still comes back with its name filled in, so the flag has to be
 * looked at first.
 */
#include "codeset_request.hpp"

#include <algorithm>

namespace corvid::posix {
namespace {

std::string_view withoutBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    // For a text of blanks alone, substr from npos would throw.
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool sameWord(std::string_view word, std::string_view upperCaseWord) {
    if (word.size() != upperCaseWord.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = word[i] >= 'a' && word[i] <= 'z' ? static_cast<char>(word[i] - 'a' + 'A') : word[i];
        if (c != upperCaseWord[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

CodesetRequest readCodesetRequest(std::string_view text) {
    // NAME [blanks] [ "/" [blanks] [ "/" SUFFIXES ] ]
    CodesetRequest request;
    const std::size_t slash = text.find('/');
    request.name = std::string(withoutBlanks(text.substr(0, slash)));
    if (slash == std::string_view::npos) {
        request.usable = true;
        return request;
    }
    std::string_view rest = text.substr(slash + 1);
    // When only blanks follow the slash, the search gives npos; min cuts that to the length, so
    // the rest becomes empty and the name is accepted.
    rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(" \t")));
    if (rest.empty()) {
        request.usable = true;
        return request;
    }
    if (rest.front() != '/') {
        return request; // "NAME/X": glibc refuses it
    }
    std::string_view suffixes = rest.substr(1);
    while (!suffixes.empty()) {
        const std::size_t end = suffixes.find_first_of(",/");
        // glibc takes "TRANSLIT " but not " TRANSLIT": blanks after a word only.
        std::string_view word = suffixes.substr(0, end);
        // In a word of blanks alone, npos + 1 wraps to 0 and leaves an empty word, which sets no
        // flag.
        word = word.substr(0, word.find_last_not_of(" \t") + 1);
        if (sameWord(word, "TRANSLIT")) {
            request.translit = true;
        } else if (sameWord(word, "IGNORE")) {
            request.ignore = true;
        }
        if (end == std::string_view::npos) {
            break;
        }
        suffixes.remove_prefix(end + 1);
    }
    request.usable = true;
    return request;
}

} // namespace corvid::posix
