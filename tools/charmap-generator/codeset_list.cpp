/*
 * Turns the lines of the list into ListedCodeset records in file order. An unindented line opens a
 * codeset, and the indented lines after it add their spellings to that most recent one, so the
 * order of lines carries meaning. A codeset line is read attribute by attribute and then checked
 * as a whole, and nothing is stored until the checks pass. The first malformed line ends the
 * reading with an exception that gives its place, so a caller never gets a partial list.
 */
#include "codeset_list.hpp"

#include <algorithm>
#include <stdexcept>

#include "input_lines.hpp"

namespace charmapgen {

// Only ASCII letters change, whatever the locale; digits, punctuation and bytes above 0x7F stay as
// they are.
std::string upperCased(std::string text) {
    for (char &c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

std::vector<ListedCodeset> readCodesetList(const std::filesystem::path &path) {
    std::vector<ListedCodeset> codesets;
    for (const InputLine &line : readDataLines(path)) {
        // Always throws, so the code after a failed check can rely on it: fields[1] exists, and
        // codesets.back() has an element.
        auto fail = [&](const std::string &message) { throw std::runtime_error(where(path, line, message)); };
        if (!line.indented) {
            if (line.fields[0] != "codeset" || line.fields.size() < 3) {
                fail("expected \"codeset NAME charmap=FILE [tables]\" or "
                     "\"codeset NAME module=FAMILY [charmap=FILE] [pairs=FAMILY|direct=FAMILY]\"");
            }
            ListedCodeset codeset;
            codeset.canonical = upperCased(line.fields[1]);
            for (std::size_t i = 2; i < line.fields.size(); ++i) {
                const std::string &field = line.fields[i];
                // An empty charmap= gets through here and counts as no charmap in the checks
                // below, while an empty module=, pairs=, direct= or sets= ends up as an unknown
                // attribute. A repeated attribute overwrites the earlier value, except that sets=
                // appends.
                if (field.starts_with("charmap=")) {
                    codeset.charmapFile = field.substr(8);
                } else if (field == "tables") {
                    codeset.tables = true;
                } else if (field.starts_with("module=") && field.size() > 7) {
                    codeset.family = field.substr(7);
                } else if (field.starts_with("pairs=") && field.size() > 6) {
                    codeset.pairsFamily = field.substr(6);
                } else if (field.starts_with("direct=") && field.size() > 7) {
                    codeset.directFamily = field.substr(7);
                } else if (field.starts_with("sets=") && field.size() > 5) {
                    // For "sets=A,B" the first round takes "A" (start 5, comma 6). The second
                    // starts at 7, finds no comma and takes the size, 8, as the end of "B"; start
                    // becomes 9 and the loop ends.
                    for (std::size_t start = 5; start <= field.size();) {
                        const std::size_t comma = std::min(field.find(',', start), field.size());
                        codeset.moduleSets.push_back(field.substr(start, comma - start));
                        start = comma + 1;
                    }
                } else if (field == "composes") {
                    codeset.composes = true;
                } else if (field == "longest") {
                    codeset.longestMatch = true;
                } else {
                    fail("unknown codeset attribute \"" + field + "\"");
                }
            }
            // The combinations are checked only after the loop because attributes may come in any
            // order: "tables" may stand before or after "module=".
            const bool byModule = !codeset.family.empty();
            if ((!byModule && codeset.charmapFile.empty()) || (byModule && codeset.tables)) {
                fail("a codeset has a single-byte charmap (and maybe tables), or a module family (and maybe "
                     "the multi-byte charmap the family's module is generated from)");
            }
            if (!codeset.directFamily.empty() && (!byModule || !codeset.pairsFamily.empty())) {
                fail("direct= needs module= and no pairs=");
            }
            if (!codeset.moduleSets.empty() && !byModule) {
                fail("sets= needs module=");
            }
            if ((codeset.composes || codeset.longestMatch) && (!byModule || codeset.charmapFile.empty())) {
                fail("composes and longest need module= and the multi-byte charmap=");
            }
            if (!codeset.pairsFamily.empty() && !byModule) {
                fail("pairs= needs module=: a charmap codeset reaches other codesets through UCS-2");
            }
            codesets.push_back(std::move(codeset));
            continue;
        }
        if (codesets.empty()) {
            fail("a spelling before the first codeset line");
        }
        if (line.fields.size() < 2) {
            fail("expected \"SPELLING SOURCE [table] [posix|windows]\"");
        }
        ListedSpelling spelling{upperCased(line.fields[0]), line.fields[1]};
        if (spelling.source != "iana" && spelling.source != "windows" && spelling.source != "common" &&
            spelling.source != "glibc") {
            fail("the source of a spelling is iana, windows, glibc or common");
        }
        for (std::size_t i = 2; i < line.fields.size(); ++i) {
            const std::string &flag = line.fields[i];
            if (flag == "table") {
                // The codeset's own line is complete by now, so its tables flag is final. As
                // tables excludes module=, only a codeset with a single-byte charmap can have
                // table spellings.
                if (!codesets.back().tables) {
                    fail("a table spelling of a codeset without tables");
                }
                spelling.inTableList = true;
            } else if ((flag == "posix" || flag == "windows") && spelling.host == Host::any) {
                spelling.host = flag == "posix" ? Host::posix : Host::windows;
            } else {
                fail("the flags of a spelling are \"table\" and one of \"posix\" and \"windows\"");
            }
        }
        codesets.back().spellings.push_back(std::move(spelling));
    }
    return codesets;
}

} // namespace charmapgen
