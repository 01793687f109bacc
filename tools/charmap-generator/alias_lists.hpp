// The two alias lists of the locale directory: iconvTab/iconv.lst (table
// spellings to table files) and iconv/iconv.lst (spellings of each side of
// a conversion from or to UCS-2, to the module that serves it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog.hpp"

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

struct ModuleNames {
    std::string singleByte;
    std::string utf8;
};

AliasListText moduleAliasList(const Catalog &catalog, const ModuleNames &modules, std::string_view banner);

} // namespace charmapgen
