// Graphic sets of the ISO 2022 codesets that the system has no charmap of
// (ISO-IR-165, the GB 2312 superset of ISO-2022-CN-EXT): each is built here
// from what the build machine's iconv(3) reads every pair of the set as,
// designated by its escape.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "charmap.hpp"

namespace charmapgen {

struct GlibcSet {
    std::vector<CharmapEntry> bothWays; // pairs glibc reads, and writes as the pair once the set is designated
    std::vector<CharmapEntry> readOnly; // pairs glibc reads but writes otherwise
    std::vector<CharmapEntry> alone;    // pairs glibc also writes so with no set designated
};

// The set's 94 x 94 pairs that glibc reads as one character, each with the
// high bit of both bytes set (the EUC form); nothing when `name` is no set
// known here, or glibc does not read it.
std::optional<GlibcSet> iso2022SetFromGlibc(const std::string &name);

} // namespace charmapgen
