// The reference for the codesets glibc has no converter for: the charmap
// file itself, read here by a reader of its own (not the generator's), as
// libiconv's check-stateless compares a converter with its charmap.
#pragma once

#include <memory>
#include <string>

#include "converters.hpp"

namespace corvid::bundled_test {

// Lines "<Uxxxx> /xNN ..." and, for charmaps that name characters by
// symbols, "<SYM> /xNN <Uxxxx> ..."; the first line for a byte wins (a
// later one for the same byte counts for nothing), and the first line for
// a character gives its byte. Nothing when the file cannot be read.
std::shared_ptr<const ReferenceMap> readCharmapReference(const std::string &charmapFile);

} // namespace corvid::bundled_test
