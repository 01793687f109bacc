// The C++ sources that the bundled modules compile: the single-byte tables
// and the shared name lists.
#pragma once

#include <string>
#include <string_view>

#include "catalog.hpp"

namespace charmapgen {

struct SingleByteSource {
    std::string text;
    std::size_t codesets = 0;
    std::size_t encodePages = 0;
};

SingleByteSource singleByteSource(const Catalog &catalog, std::string_view banner);

std::string namesSource(const Catalog &catalog, std::string_view banner);

} // namespace charmapgen
