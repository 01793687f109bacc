// Names the bundled modules share, generated at build time from
// data/ucs.als and data/codesets.txt by tools/charmap-generator.
#pragma once

#include <cstddef>

namespace corvid::bundled {

// "UCS-2" and the tokens of ucs.als, upper-case.
extern const char *const ucs2Names[];
extern const std::size_t ucs2NameCount;

// A spelling of a codeset that a module family serves without a charmap:
// `family` converts it to and from UCS-2, `pairs` (empty when none)
// converts it directly to and from every other codeset naming that family.
struct FamilySpelling {
    const char *name; // upper-case
    const char *canonical;
    const char *family;
    const char *pairs;
};

// Sorted by name in byte order.
extern const FamilySpelling familySpellings[];
extern const std::size_t familySpellingCount;

} // namespace corvid::bundled
