// A plain-text account of what the generator wrote, for tests/bundled:
// the codesets with the names glibc may know them by, the tables, the pairs
// left to the chain, and the spellings of both alias lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "alias_lists.hpp"
#include "catalog.hpp"

namespace charmapgen {

struct ChainedPair {
    const Codeset *source;
    const Codeset *target;
};

std::string manifestText(const Catalog &catalog, const std::vector<TablePair> &tables,
                         const std::vector<ChainedPair> &chained, const ModuleFamilies &families,
                         std::string_view banner);

} // namespace charmapgen
