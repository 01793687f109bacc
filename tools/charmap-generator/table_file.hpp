// The 288-byte table files between two single-byte codesets.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "byte_map.hpp"
#include "formats/table_file.hpp"

namespace charmapgen {

using corvid::tableFileSize;

struct TableFile {
    std::array<std::uint8_t, tableFileSize> bytes{};
    bool hasInvalidBytes = false;
};

// Source byte b -> the target's byte for the source's character. A byte
// the source leaves undefined, or whose character the target cannot write,
// maps to an invalid marker: a byte value that no valid byte maps to.
// Nothing when every value is taken (then the pair cannot be a table).
std::optional<TableFile> buildTable(const ByteMap &source, const ByteMap &target);

} // namespace charmapgen
