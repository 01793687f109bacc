// The table file, the one on-disk layout that the table converter reads and
// the generator, the tools and the tests write. Standard C++ only: the
// generator builds it for the build machine, outside the library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvid {

// The table file, byte for byte (only its first 288 bytes are ever read):
//   0      tableType        's' or '2'; anything else is no table
//   1      invalidFlag      type '2': non-zero puts invalidMarker in force
//   2      invalidMarker    a map value that marks its input byte invalid
//   3      substituteFlag   type '2': non-zero puts the substitution in force
//   4      substituteByte   written in place of a map value equal to substituteMarker
//   5      substituteMarker the map value replaced (and counted)
//   6..31  reserved         never read
//   32..   byteMap[256]     output byte for each input byte
// Markers are compared with the map value, never with the input byte.
struct TableImage {
    std::uint8_t tableType;
    std::uint8_t invalidFlag;
    std::uint8_t invalidMarker;
    std::uint8_t substituteFlag;
    std::uint8_t substituteByte;
    std::uint8_t substituteMarker;
    std::uint8_t reserved[26];
    std::uint8_t byteMap[256];
};
static_assert(sizeof(TableImage) == 288, "a table file is 288 bytes: every table file in use depends on it");
static_assert(offsetof(TableImage, substituteMarker) == 5 && offsetof(TableImage, byteMap) == 32,
              "the fields of a table file sit at fixed offsets: every table file in use depends on them");

inline constexpr std::size_t tableFileSize = sizeof(TableImage);
inline constexpr std::size_t tableMapOffset = offsetof(TableImage, byteMap);

inline constexpr std::uint8_t plainTableType = 's';
inline constexpr std::uint8_t markedTableType = '2';

constexpr bool isTableType(std::uint8_t type) noexcept { return type == plainTableType || type == markedTableType; }

// A marked table with either marker in force; any other table maps every byte.
constexpr bool hasMarkers(const TableImage &table) noexcept {
    return table.tableType == markedTableType && (table.invalidFlag != 0 || table.substituteFlag != 0);
}

} // namespace corvid
