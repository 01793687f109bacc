// The length rule of the paths an open builds in a locale directory.
#pragma once

#include <cstddef>

namespace corvid {

// A search directory plus a table's folder and file name (or the UCS-2 alias
// file's) may hold at most 256 characters; longer, the search ends with
// ENAMETOOLONG. A module path may hold three fewer, which leaves room for the
// suffix that the module loader's second attempt appends in place.
inline constexpr std::size_t longestLocalePath = 256;
inline constexpr std::size_t longestModulePath = longestLocalePath - 3;

// True when directory + rest would be longer than `longest` characters.
constexpr bool breaksLengthRule(std::size_t directoryLength, std::size_t restLength,
                                std::size_t longest = longestLocalePath) noexcept {
    return directoryLength + restLength > longest;
}

} // namespace corvid
