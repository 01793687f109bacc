// Names the bundled modules share, generated at build time from
// data/ucs.als and data/codesets.txt by tools/charmap-generator.
#pragma once

#include <cstddef>

namespace corvid::bundled {

// "UCS-2" and the tokens of ucs.als, upper-case.
extern const char *const ucs2Names[];
extern const std::size_t ucs2NameCount;

// The spellings of UTF-8, upper-case.
extern const char *const utf8Names[];
extern const std::size_t utf8NameCount;

} // namespace corvid::bundled
