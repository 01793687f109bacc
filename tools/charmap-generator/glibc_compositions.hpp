// Codesets that glibc reads with composition (a letter byte and following
// combining-mark bytes become one precomposed character) and writes with
// decomposition: which marks compose, and what glibc writes for the
// characters the byte map lacks, as the build machine's iconv(3) says.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace charmapgen {

struct Composition {
    std::uint32_t base, mark, composed;
};

// Set in a Composition's mark where the base is itself a letter with marks,
// as the multi-byte module's reader takes it: glibc may compose such a
// character otherwise than the same character read from one byte.
constexpr std::uint32_t afterCompositionFlag = 0x8000'0000u;

// Every character and following byte of `marks` that glibc's codeset `name`
// reads as one character, in order of base then mark. The characters are
// those of the bytes in `letters` (`readAs`, by byte) and, marked with
// afterCompositionFlag, those such a letter and its marks read as together,
// so that a reader composing one mark at a time reads what glibc reads. Throws std::runtime_error when
// glibc does not convert `name`, or reads one character and mark two ways.
std::vector<Composition> glibcCompositions(const std::string &name, const std::vector<std::uint8_t> &letters,
                                           const std::vector<std::uint8_t> &marks,
                                           const std::vector<std::uint32_t> &readAs);

// What glibc's codeset `name` writes for each code point of the BMP not in
// `written` (a letter and its marks, for a precomposed character the byte
// map lacks, among them), by code point.
std::map<std::uint32_t, std::vector<std::uint8_t>>
glibcWritingsBeyond(const std::string &name, const std::map<std::uint32_t, std::vector<std::uint8_t>> &written);

} // namespace charmapgen
