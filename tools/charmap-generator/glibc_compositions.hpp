// Codesets that glibc reads with composition (a letter byte and a following
// combining-mark byte become one precomposed character): which pairs
// compose, as the build machine's iconv(3) reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace charmapgen {

struct Composition {
    std::uint32_t base, mark, composed;
};

// Every pair of a byte in `letters` and a byte in `marks` that glibc's
// codeset `name` reads as one character, with the characters the two bytes
// read as alone (`readAs`, by byte), in order of base then mark. Throws
// std::runtime_error when glibc does not convert `name`.
std::vector<Composition> glibcCompositions(const std::string &name, const std::vector<std::uint8_t> &letters,
                                           const std::vector<std::uint8_t> &marks,
                                           const std::vector<std::uint32_t> &readAs);

} // namespace charmapgen
