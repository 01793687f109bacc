// Lines, one record each, fields separated by single blanks:
//   ucs2 NAME
//   codeset CANONICAL CHARMAP|- MODULE tables|notables REFERENCE-NAME...
//   spelling CANONICAL NAME SOURCE table|-
//   pairs CANONICAL MODULE   (MODULE converts it directly to and from every
//                             codeset of a pairs line with the same MODULE)
//   table SOURCE TARGET FILE
//   chained SOURCE TARGET
#include "manifest.hpp"

namespace charmapgen {

std::string manifestText(const Catalog &catalog, const std::vector<TablePair> &tables,
                         const std::vector<ChainedPair> &chained, const ModuleFamilies &families,
                         std::string_view banner) {
    std::string text(banner);
    for (const std::string &name : catalog.ucs2Names) {
        text += "ucs2 " + name + "\n";
    }
    for (const Codeset &codeset : catalog.codesets) {
        text += "codeset " + codeset.canonical + " " + (codeset.charmapFile.empty() ? "-" : codeset.charmapFile) + " " +
                families.fileOf(codeset.family) + " " + (codeset.tables ? "tables" : "notables");
        for (const std::string &name : codeset.referenceNames) {
            text += " " + name;
        }
        text += "\n";
        for (const Spelling &spelling : codeset.spellings) {
            text += "spelling " + codeset.canonical + " " + spelling.name + " " + spelling.source + " " +
                    (spelling.inTableList ? "table" : "-") + "\n";
        }
        if (!codeset.pairsFamily.empty()) {
            text += "pairs " + codeset.canonical + " " + families.fileOf(codeset.pairsFamily) + "\n";
        }
    }
    for (const TablePair &pair : tables) {
        text += "table " + pair.source->canonical + " " + pair.target->canonical + " " + pair.fileName + "\n";
    }
    for (const ChainedPair &pair : chained) {
        text += "chained " + pair.source->canonical + " " + pair.target->canonical + "\n";
    }
    return text;
}

} // namespace charmapgen
