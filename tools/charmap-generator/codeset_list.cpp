#include "codeset_list.hpp"

#include <stdexcept>

#include "input_lines.hpp"

namespace charmapgen {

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
        auto fail = [&](const std::string &message) { throw std::runtime_error(where(path, line, message)); };
        if (!line.indented) {
            if (line.fields[0] != "codeset" || line.fields.size() < 3) {
                fail("expected \"codeset NAME charmap=FILE [tables]\" or \"codeset NAME utf8\"");
            }
            ListedCodeset codeset;
            codeset.canonical = upperCased(line.fields[1]);
            for (std::size_t i = 2; i < line.fields.size(); ++i) {
                const std::string &field = line.fields[i];
                if (field.starts_with("charmap=")) {
                    codeset.charmapFile = field.substr(8);
                } else if (field == "tables") {
                    codeset.tables = true;
                } else if (field == "utf8") {
                    codeset.utf8 = true;
                } else {
                    fail("unknown codeset attribute \"" + field + "\"");
                }
            }
            if (codeset.utf8 == !codeset.charmapFile.empty() || (codeset.utf8 && codeset.tables)) {
                fail("a codeset has either a charmap (and maybe tables) or is the UTF-8 codeset");
            }
            codesets.push_back(std::move(codeset));
            continue;
        }
        if (codesets.empty()) {
            fail("a spelling before the first codeset line");
        }
        if (line.fields.size() < 2 || line.fields.size() > 3) {
            fail("expected \"SPELLING SOURCE [table]\"");
        }
        ListedSpelling spelling{upperCased(line.fields[0]), line.fields[1], false};
        if (spelling.source != "iana" && spelling.source != "windows" && spelling.source != "common") {
            fail("the source of a spelling is iana, windows or common");
        }
        if (line.fields.size() == 3) {
            if (line.fields[2] != "table") {
                fail("the only flag of a spelling is \"table\"");
            }
            if (!codesets.back().tables) {
                fail("a table spelling of a codeset without tables");
            }
            spelling.inTableList = true;
        }
        codesets.back().spellings.push_back(std::move(spelling));
    }
    return codesets;
}

} // namespace charmapgen
