// Which outside reference each bundled codeset is checked against, and the
// places where that reference is known to differ, each named here.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "bundled_manifest.hpp"
#include "converters.hpp"

namespace corvid::bundled_test {

// glibc's name for UCS-2 as the bundled converters write it.
inline constexpr const char *glibcUcs2 = "UCS-2LE";

// The codesets of the system's charmaps for which glibc has no converter
// under any name their charmap gives. They are checked against the charmap
// file itself (charmap_reference.hpp). Listed, so that a lost glibc name
// fails the completeness test instead of quietly weakening the reference.
const std::set<std::string> &codesetsWithoutGlibc();

struct Reference {
    std::string glibcName;                      // empty: no glibc converter
    std::shared_ptr<const ReferenceMap> charmap; // set when glibcName is empty
    std::string describe() const;
};

// The first of the codeset's reference names that glibc converts to and
// from UCS-2LE, else the charmap. Cached per codeset.
const Reference &referenceFor(const ManifestCodeset &codeset);

// Codeset -> UCS-2 (decoding) or back, by the reference.
std::unique_ptr<Converter> openReference(const ManifestCodeset &codeset, bool decoding);

// Sanitises a row name for GoogleTest ("ISO8859-1" -> "ISO8859_1").
std::string testName(std::string text);

} // namespace corvid::bundled_test
