#include "alias_lists.hpp"

#include <algorithm>

namespace charmapgen {
namespace {

// "# CP1252: WINDOWS-1252 (iana), MS-ANSI (common)": where each spelling of
// a codeset comes from, once per codeset rather than on every entry.
void describeSpellings(std::string &text, const Codeset &codeset, bool tableSpellingsOnly) {
    std::string line = "# " + codeset.canonical;
    if (!codeset.charmapFile.empty()) {
        line += " (charmap " + codeset.charmapFile + ")";
    }
    line += ":";
    bool first = true;
    for (const Spelling &spelling : codeset.spellings) {
        if (spelling.source == "canonical" || (tableSpellingsOnly && !spelling.inTableList)) {
            continue;
        }
        const std::string item = spelling.name + " (" + spelling.source + ")";
        if (!first) {
            line += ",";
        }
        if (line.size() + 1 + item.size() > 78) {
            text += line + "\n";
            line = "#  ";
        }
        line += " " + item;
        first = false;
    }
    text += line + "\n";
}

void entry(AliasListText &list, const std::string &source, const std::string &target, const std::string &value) {
    list.text += source;
    list.text += '_';
    list.text += target;
    list.text += ' ';
    list.text += value;
    list.text += '\n';
    ++list.entries;
}

} // namespace

AliasListText tableAliasList(const std::vector<TablePair> &tables, std::string_view banner) {
    AliasListText list;
    list.text = std::string(banner);
    list.text += "#\n"
                 "# KEY VALUE: the open looks a conversion up here by FROM_TO as the caller\n"
                 "# wrote both names, upper-cased, when no table carries the conversion name\n"
                 "# itself. Only the common spellings are listed (the list holds the product of\n"
                 "# both sides' spellings); every other spelling still opens through the modules.\n"
                 "#\n";
    std::vector<const Codeset *> described;
    for (const TablePair &pair : tables) {
        const bool hasOtherSpellings = std::any_of(pair.source->spellings.begin(), pair.source->spellings.end(),
                                                   [](const Spelling &s) { return s.inTableList && s.source != "canonical"; });
        if (hasOtherSpellings && (described.empty() || described.back() != pair.source)) {
            describeSpellings(list.text, *pair.source, true);
            described.push_back(pair.source);
        }
    }
    for (const TablePair &pair : tables) {
        for (const Spelling &from : pair.source->spellings) {
            for (const Spelling &to : pair.target->spellings) {
                const bool byName = from.source == "canonical" && to.source == "canonical";
                if (from.inTableList && to.inTableList && !byName) {
                    entry(list, from.name, to.name, pair.fileName);
                }
            }
        }
    }
    return list;
}

AliasListText moduleAliasList(const Catalog &catalog, const ModuleNames &modules, std::string_view banner) {
    AliasListText list;
    list.text = std::string(banner);
    list.text += "#\n"
                 "# KEY VALUE: the open looks a conversion up here by FROM_TO as the caller\n"
                 "# wrote both names, upper-cased. Every spelling of every codeset is listed\n"
                 "# with every name of UCS-2 (";
    const char *separator = "";
    for (const std::string &ucs2 : catalog.ucs2Names) {
        list.text += separator + ucs2;
        separator = ", ";
    }
    list.text += "), in both directions.\n"
                 "# The codesets of data/codesets.txt come first, each with where its spellings\n"
                 "# come from; every other single-byte charmap follows under its file name and\n"
                 "# its code_set_name (\"charmap\").\n#\n";
    for (const Codeset &codeset : catalog.codesets) {
        if (codeset.listed) {
            describeSpellings(list.text, codeset, false);
        }
        const std::string &module = codeset.utf8 ? modules.utf8 : modules.singleByte;
        for (const Spelling &spelling : codeset.spellings) {
            for (const std::string &ucs2 : catalog.ucs2Names) {
                entry(list, spelling.name, ucs2, module);
                entry(list, ucs2, spelling.name, module);
            }
        }
    }
    return list;
}

} // namespace charmapgen
