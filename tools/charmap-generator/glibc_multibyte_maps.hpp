// Double-byte codesets that glibc converts and for which the system has no
// charmap (IBM's Shift_JIS variants and the EBCDIC sets that shift between
// single and double bytes with SO and SI): their sequences are read here
// from the build machine's iconv(3), both ways, since glibc writes some
// characters as sequences that read back as others.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "charmap.hpp"

namespace charmapgen {

// The byte 0x0E (SO) of a shifted codeset: its double-byte sequences are
// kept as three-byte ones behind it, {0x0E, first, second}, which the
// multi-byte family's tables describe as they are.
inline constexpr std::uint8_t shiftOutByte = 0x0E;
inline constexpr std::uint8_t shiftInByte = 0x0F;

struct GlibcMultiByteMap {
    std::vector<CharmapEntry> sequences;                          // every sequence glibc reads
    // First bytes glibc waits on at the end of the input although no byte
    // after them makes a sequence it reads.
    std::vector<std::vector<std::uint8_t>> waitingLeads;
    std::map<std::uint32_t, std::vector<std::uint8_t>> encodings; // what glibc writes each code point as
    // Two code points glibc writes as one sequence (a kana and its sound mark).
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint8_t>> combinations;
};

// What the build machine's iconv(3) reads and writes `name` as; empty
// when it does not convert it.
GlibcMultiByteMap multiByteMapFromGlibc(const std::string &name, bool shifted);

// The codesets listed in `path`: one a line, the name glibc converts and,
// for an SO/SI codeset, the word "shifted". A name glibc does not convert
// has a note and no sequences. Throws std::runtime_error when the list
// cannot be read.
std::map<std::string, GlibcMultiByteMap> multiByteMapsFromGlibc(const std::filesystem::path &path,
                                                                 std::vector<std::string> &notes);

} // namespace charmapgen
