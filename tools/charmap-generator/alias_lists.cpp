#include "alias_lists.hpp"

#include <algorithm>
#include <utility>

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

struct Entry {
    std::string key; // SOURCE_TARGET
    std::string value;
};

void addEntry(std::vector<Entry> &entries, const std::string &source, const std::string &target,
              const std::string &value) {
    entries.push_back({source + '_' + target, value});
}

// The entries in byte order of their keys (std::string compares bytes as
// unsigned char), the order in which an open searches a list: a list written
// in it is not sorted again by each open that reads it.
void writeEntries(AliasListText &list, std::vector<Entry> entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.key < b.key; });
    for (const Entry &entry : entries) {
        list.text += entry.key;
        list.text += ' ';
        list.text += entry.value;
        list.text += '\n';
    }
    list.entries += entries.size();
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
    std::vector<Entry> entries;
    for (const TablePair &pair : tables) {
        for (const Spelling &from : pair.source->spellings) {
            for (const Spelling &to : pair.target->spellings) {
                const bool byName = from.source == "canonical" && to.source == "canonical";
                if (from.inTableList && to.inTableList && !byName) {
                    addEntry(entries, from.name, to.name, pair.fileName);
                }
            }
        }
    }
    writeEntries(list, std::move(entries));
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
    list.text += "), in both directions, and every spelling of a single-byte codeset\n"
                 "# with every spelling of UTF-8, both ways, for the single-byte module's\n"
                 "# direct conversions.\n"
                 "# Where the spellings of the codesets of data/codesets.txt come from is noted\n"
                 "# below; every other single-byte charmap is listed under its file name and its\n"
                 "# code_set_name (\"charmap\"). The entries follow in byte order of their keys.\n#\n";
    std::vector<Entry> entries;
    std::vector<const Spelling *> utf8Spellings;
    for (const Codeset &codeset : catalog.codesets) {
        if (codeset.utf8) {
            for (const Spelling &spelling : codeset.spellings) {
                utf8Spellings.push_back(&spelling);
            }
        }
    }
    for (const Codeset &codeset : catalog.codesets) {
        if (codeset.listed) {
            describeSpellings(list.text, codeset, false);
        }
        const std::string &module = codeset.utf8 ? modules.utf8 : modules.singleByte;
        for (const Spelling &spelling : codeset.spellings) {
            for (const std::string &ucs2 : catalog.ucs2Names) {
                addEntry(entries, spelling.name, ucs2, module);
                addEntry(entries, ucs2, spelling.name, module);
            }
            if (codeset.utf8) {
                continue;
            }
            // The single-byte module converts to and from UTF-8 in one pass.
            for (const Spelling *utf8 : utf8Spellings) {
                addEntry(entries, spelling.name, utf8->name, modules.singleByte);
                addEntry(entries, utf8->name, spelling.name, modules.singleByte);
            }
        }
    }
    writeEntries(list, std::move(entries));
    return list;
}

} // namespace charmapgen
