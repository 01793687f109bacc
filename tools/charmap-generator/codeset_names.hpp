// LOCALE/codesets.lst: every codeset of the locale directory on one line,
// its canonical name first, then every other name it answers to, separated
// by blanks; "#" lines are comments. corvid-iconv -l prints these lines.
#pragma once

#include <string>

#include "catalog.hpp"

namespace charmapgen {

std::string codesetNamesText(const Catalog &catalog, const std::string &banner);

} // namespace charmapgen
