/*
 * Builds the text of two alias lists in memory: one maps conversion names to table files, the
 * other maps them to converter modules. Both builders write the banner and comment header first,
 * then the notes on where spellings come from, and last the entries, which are collected in a
 * separate vector and go through one shared sorting step. Nothing is kept between calls. While a
 * call runs it holds plain pointers to the caller's codesets and spellings, so those must not move
 * or change until it returns.
 */
#include "alias_lists.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

namespace charmapgen {
namespace {

// "# CP1252: WINDOWS-1252 (iana), MS-ANSI (common)": where each spelling of
// a codeset comes from, once per codeset rather than on every entry.
void describeSpellings(std::string &text, const Codeset &codeset, bool tableSpellingsOnly) {
    // The canonical name opens the line and is therefore skipped among the spellings below. If no
    // spelling passes the filter, the line is still written, with nothing after its colon.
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
        // The comma goes on before the width check, so it stays at the end of the old line when
        // the item wraps, and it is counted in that line's width.
        if (!first) {
            line += ",";
        }
        // The 1 is the blank before the item. For "# CP1252: WINDOWS-1252 (iana)," the line has 30
        // characters and "MS-ANSI (common)" has 16, so 30 + 1 + 16 = 47 fits. An item too long for
        // a whole line is not split; it exceeds 78 on a line of its own.
        if (line.size() + 1 + item.size() > 78) {
            text += line + "\n";
            line = "#  ";
        }
        line += " " + item;
        first = false;
    }
    text += line + "\n";
}

// One line of a list. The value is a table's file name in the table list and a module's file in
// the module list.
struct Entry {
    std::string key; // SOURCE_TARGET
    std::string value;
};

// Joins the names exactly as given. The lists are searched with upper-cased names, so spellings
// have to arrive here in upper case already.
void addEntry(std::vector<Entry> &entries, const std::string &source, const std::string &target,
              const std::string &value) {
    entries.push_back({source + '_' + target, value});
}

// The entries in byte order of their keys (std::string compares bytes as
// unsigned char), the order in which an open searches a list: a list written
// in it is not sorted again by each open that reads it.
void writeEntries(AliasListText &list, std::vector<Entry> entries) {
    // Equal keys keep the order in which they were added, and none is dropped. A key also sorts
    // before its longer forms: UCS-2_X, then UCS-2_X@IGNORE, then UCS-2_X@TRANSLIT.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.key < b.key; });
    for (const Entry &entry : entries) {
        list.text += entry.key;
        list.text += ' ';
        list.text += entry.value;
        list.text += '\n';
    }
    // Counts entry lines only, repeated keys included; comment lines are left out.
    list.entries += entries.size();
}

} // namespace

// The banner must end with a newline, because the header's first "#" is appended directly to it.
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
        // Only the codeset described last is compared, by address. One note per source therefore
        // depends on the tables being grouped by source and on equal sources sharing one Codeset
        // object.
        if (hasOtherSpellings && (described.empty() || described.back() != pair.source)) {
            describeSpellings(list.text, *pair.source, true);
            described.push_back(pair.source);
        }
    }
    std::vector<Entry> entries;
    for (const TablePair &pair : tables) {
        for (const Spelling &from : pair.source->spellings) {
            for (const Spelling &to : pair.target->spellings) {
                // The pair of canonical names is left out because the table itself carries that
                // name. With two spellings on one side and three on the other, all in the table
                // list, 2 * 3 - 1 = 5 entries result.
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

// Unlike the table list, this one keeps entries whose names are both canonical, since a module's
// file is not named after each conversion it serves. Throws std::runtime_error, returning no list,
// when a codeset's directFamily has no members.
AliasListText moduleAliasList(const Catalog &catalog, const ModuleFamilies &families, std::string_view banner) {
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
                 "# code_set_name (\"charmap\"). UCS-2 to a single-byte codeset is also listed\n"
                 "# with the modifiers @TRANSLIT, @IGNORE and @TRANSLIT,IGNORE. The entries\n"
                 "# follow in byte order of their keys.\n#\n";
    // The map gives the families in name order, so the output does not depend on which family the
    // catalog mentions first; members keep catalog order. It must be complete before the
    // directFamily lookups further down.
    std::map<std::string, std::vector<const Codeset *>> pairsFamilies;
    for (const Codeset &codeset : catalog.codesets) {
        if (!codeset.pairsFamily.empty()) {
            pairsFamilies[codeset.pairsFamily].push_back(&codeset);
        }
    }
    for (const auto &[family, members] : pairsFamilies) {
        std::string line = "# The " + family + " module also converts directly between every two of";
        for (const Codeset *member : members) {
            const std::string item = " " + member->canonical + (member == members.back() ? "" : ",");
            if (line.size() + item.size() > 78) {
                list.text += line + "\n";
                line = "#";
            }
            line += item;
        }
        list.text += line + "\n#   (a codeset with itself included), under every pair of their spellings.\n#\n";
    }
    // Entries wait here because the loop over the codesets still appends notes to the text, and
    // all notes have to come before the first entry.
    std::vector<Entry> entries;
    // Collected in a pass of its own, since UTF-8 may stand anywhere in the catalog and codesets
    // before it need its spellings too.
    std::vector<const Spelling *> utf8Spellings;
    for (const Codeset &codeset : catalog.codesets) {
        if (codeset.canonical == "UTF-8") {
            for (const Spelling &spelling : codeset.spellings) {
                utf8Spellings.push_back(&spelling);
            }
        }
    }
    for (const Codeset &codeset : catalog.codesets) {
        if (codeset.listed) {
            describeSpellings(list.text, codeset, false);
        }
        const std::string &module = families.fileOf(codeset.family);
        // With three spellings, two UCS-2 names and two UTF-8 spellings, a codeset of the charmap
        // family gets 3 * 2 * 2 = 12 entries for UCS-2, 3 * 3 = 9 with modifiers and 3 * 2 * 2 =
        // 12 for UTF-8, 33 in all.
        for (const Spelling &spelling : codeset.spellings) {
            for (const std::string &ucs2 : catalog.ucs2Names) {
                addEntry(entries, spelling.name, ucs2, module);
                addEntry(entries, ucs2, spelling.name, module);
            }
            // The single-byte encoder's modifiers, from "UCS-2" alone: the
            // chain opens its second half with that name, and the key keeps
            // the caller's modifier, so each form is an entry of its own.
            if (codeset.family == families.charmapFamily) {
                for (const char *modifier : {"@TRANSLIT", "@IGNORE", "@TRANSLIT,IGNORE"}) {
                    addEntry(entries, "UCS-2", spelling.name + modifier, module);
                }
                // The single-byte module converts to and from UTF-8 in one pass.
                for (const Spelling *utf8 : utf8Spellings) {
                    addEntry(entries, spelling.name, utf8->name, module);
                    addEntry(entries, utf8->name, spelling.name, module);
                }
            }
        }
    }
    for (const auto &[family, members] : pairsFamilies) {
        // The module is that of the pairs family, which may differ from the member's own family
        // used above.
        const std::string &module = families.fileOf(family);
        for (const Codeset *source : members) {
            // Source and target run over the same members, so both directions and each codeset
            // with itself come out without extra code. Two members with two and three spellings
            // give (2 + 3) * (2 + 3) = 25 entries.
            for (const Codeset *target : members) {
                for (const Spelling &from : source->spellings) {
                    for (const Spelling &to : target->spellings) {
                        addEntry(entries, from.name, to.name, module);
                    }
                }
            }
        }
    }
    // direct=FAMILY: every spelling of the codeset with the canonical name of
    // each codeset of FAMILY's pairs, both ways (the other spellings of
    // those reach the codeset through UCS-2; the product of both sides'
    // spellings would be thousands of lines more in a list every open
    // that finds no module by name reads).
    for (const Codeset &codeset : catalog.codesets) {
        if (codeset.directFamily.empty()) {
            continue;
        }
        const auto members = pairsFamilies.find(codeset.directFamily);
        // Looked up with find because operator[] would create an empty family, and a misspelt name
        // would then add no entries without any error.
        if (members == pairsFamilies.end()) {
            throw std::runtime_error(codeset.canonical + ": direct=" + codeset.directFamily +
                                     " names no pairs= family of data/codesets.txt");
        }
        // Here the module is the codeset's own, not that of the family it converts to. Four
        // spellings and three members give 4 * 3 * 2 = 24 entries.
        const std::string &module = families.fileOf(codeset.family);
        for (const Spelling &spelling : codeset.spellings) {
            for (const Codeset *member : members->second) {
                addEntry(entries, spelling.name, member->canonical, module);
                addEntry(entries, member->canonical, spelling.name, module);
            }
        }
    }
    writeEntries(list, std::move(entries));
    return list;
}

} // namespace charmapgen
