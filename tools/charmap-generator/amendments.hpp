// data/charmap-amendments.txt: where glibc's converters differ from the
// charmap of the same name, applied on top of the charmap's byte map.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "byte_map.hpp"

namespace charmapgen {

struct Amendment {
    enum class Kind { decode, encode, remap };
    Kind kind;
    std::string charmapFile;
    std::uint8_t byte;
    std::uint16_t codePoint;
    int line;
};

std::vector<Amendment> readAmendments(const std::filesystem::path &path);

// Applies the amendments of `charmapFile` to its map. Throws when one no
// longer fits the charmap (a byte it now defines, a character it can now
// write), so that a changed charmap is noticed rather than overridden.
void applyAmendments(const std::vector<Amendment> &amendments, const std::string &charmapFile, ByteMap &map,
                     const std::filesystem::path &amendmentsPath);

} // namespace charmapgen
