// The two alias lists of the locale directory: iconvTab/iconv.lst (table
// spellings to table files) and iconv/iconv.lst (spellings of each side of
// a conversion, to the module that serves it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog.hpp"
#include "module_families.hpp"

namespace charmapgen {

struct TablePair {
    const Codeset *source;
    const Codeset *target;
    std::string fileName; // SOURCE_TARGET
};

struct AliasListText {
    std::string text;
    std::size_t entries = 0;
};

AliasListText tableAliasList(const std::vector<TablePair> &tables, std::string_view banner);

// Every spelling of every codeset with every UCS-2 name, both ways, to the
// module of the codeset's family; and every ordered pair of spellings of
// the codesets a family converts between directly, to that family's module.
AliasListText moduleAliasList(const Catalog &catalog, const ModuleFamilies &families, std::string_view banner);

} // namespace charmapgen
