/*
 * Picks the outside converter that a codeset's conversions are compared with. A lookup tries the
 * codeset's names in glibc first, falls back to its charmap file, and remembers the outcome for
 * the whole process; opening a reference goes through that lookup, then builds a new converter for
 * the direction asked.
 */
#include "references.hpp"

#include <map>

#include "charmap_reference.hpp"

namespace corvid::bundled_test {

const std::set<std::string> &codesetsWithoutGlibc() {
    static const std::set<std::string> names{
        "BS_VIEWDATA",      "CSA_Z243.4-1985-GR",   "INVARIANT",         "ISO_646.BASIC",
        "ISO_646.IRV",      "ISO_6937-2-25",        "ISO_8859-SUPP",     "JIS_C6220-1969-JP",
        "JIS_C6229-1984-A", "JIS_C6229-1984-B-ADD", "JIS_C6229-1984-HAND", "JIS_C6229-1984-HAND-ADD",
        "JIS_C6229-1984-KANA", "JIS_X0201",         "JUS_I.B1.003-MAC",  "JUS_I.B1.003-SERB",
        "NATS-DANO-ADD",    "NATS-SEFI-ADD",        "NEXTSTEP",          "SAMI",
        "T.61-7BIT"};
    return names;
}

std::string Reference::describe() const {
    return glibcName.empty() ? "the charmap file" : "glibc's " + glibcName;
}

const Reference &referenceFor(const ManifestCodeset &codeset) {
    // Map nodes stay put on insertion, so references handed out earlier remain valid as more
    // codesets are added.
    static std::map<std::string, Reference> cache;
    const auto cached = cache.find(codeset.canonical);
    if (cached != cache.end()) {
        return cached->second;
    }
    Reference reference;
    std::vector<std::string> names = codeset.referenceNames;
    if (names.empty()) {
        names.push_back(codeset.canonical); // UTF-8
    }
    for (const std::string &name : names) {
        // Both directions must open under the same name; the two converters are dropped at once
        // and only the name is kept.
        if (openGlibc(glibcUcs2, name) && openGlibc(name, glibcUcs2)) {
            reference.glibcName = name;
            break;
        }
    }
    if (reference.glibcName.empty() && !codeset.charmapFile.empty()) {
        reference.charmap = readCharmapReference(codeset.charmapFile);
    }
    // An outcome with neither source is cached too, so the names are not tried again.
    return cache.emplace(codeset.canonical, std::move(reference)).first->second;
}

std::unique_ptr<Converter> openReference(const ManifestCodeset &codeset, bool decoding) {
    const Reference &reference = referenceFor(codeset);
    if (!reference.glibcName.empty()) {
        // The target comes first, as in iconv_open.
        return decoding ? openGlibc(glibcUcs2, reference.glibcName) : openGlibc(reference.glibcName, glibcUcs2);
    }
    if (reference.charmap) {
        return openReferenceMap(reference.charmap, decoding);
    }
    return nullptr;
}

std::string testName(std::string text) {
    for (char &c : text) {
        // Explicit ASCII ranges keep the result independent of the locale: "T.61-7BIT" becomes
        // "T_61_7BIT".
        const bool alphanumeric = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alphanumeric) {
            c = '_';
        }
    }
    return text;
}

} // namespace corvid::bundled_test
