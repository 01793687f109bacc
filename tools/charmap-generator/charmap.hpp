// The charmap files of POSIX localedef, as glibc ships them in
// /usr/share/i18n/charmaps: what each byte sequence of a codeset means.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace charmapgen {

struct CharmapEntry {
    std::vector<std::uint8_t> bytes;
    // The UCS code points the sequence stands for: one for an ordinary
    // character, several for a sequence (base letter and combining marks),
    // none when the charmap names the character only by a symbol.
    std::vector<std::uint32_t> codePoints;
};

struct Charmap {
    std::string fileName;    // without ".gz"
    std::string codeSetName; // the <code_set_name> line; may be empty
    std::vector<std::string> aliases; // the "% alias NAME" comment lines
    int mbCurMax = 1;
    std::vector<CharmapEntry> entries; // in file order
    // The lines marked "%IRREVERSIBLE%" (with the file's comment character):
    // sequences read as the character, which writes as another sequence.
    std::vector<CharmapEntry> oneWayEntries;
    // Sequences of several code points that the charmap lists in comments
    // only (localedef cannot define a character as a sequence), such as
    // JIS X 0213's kana with a semi-voiced mark: "%<U304B><U309A> /xa4/xf7".
    std::vector<CharmapEntry> commentedSequences;
};

Charmap parseCharmap(std::string_view text, std::string fileName);

// Every sequence is one byte long: a codeset a 256-entry map can describe.
bool isSingleByte(const Charmap &charmap);

} // namespace charmapgen
