// glibc's own spellings of the codesets it converts: the "alias" lines of
// its gconv configuration (gconv-modules and gconv-modules.d/*.conf).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace charmapgen {

struct GconvAlias {
    std::string alias;  // upper-case, without glibc's trailing "//"
    std::string module; // the name glibc's module lines carry, likewise
};

// The aliases of the configuration in `directory`, in file order; none when
// the directory is empty or holds no gconv-modules. Throws
// std::runtime_error on a malformed alias line.
std::vector<GconvAlias> readGconvAliases(const std::filesystem::path &directory);

} // namespace charmapgen
