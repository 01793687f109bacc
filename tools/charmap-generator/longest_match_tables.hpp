// The tables of the multi-byte family's longest-match codesets (TSCII):
// every sequence of its charmap, up to three bytes that stand for up to
// four characters, read and written by the longest sequence that fits, as
// modules/multibyte/multibyte_longest.hpp describes.
#pragma once

#include <string>
#include <vector>

#include "catalog.hpp"

namespace charmapgen {

// The source text of the tables of `codesets` (each with longestMatch
// set), appended inside the module's namespace; `notes` gets what was
// passed over. Throws std::runtime_error for a sequence beyond the layout.
std::string longestMatchSource(const std::vector<const Codeset *> &codesets, std::vector<std::string> &notes);

} // namespace charmapgen
