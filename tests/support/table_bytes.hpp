// Table files for tests: 288 bytes in the library's table file layout.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "table_file_bytes.hpp"

namespace corvid::test {

using TableSpec = tablefile::Fields;

// The identity map, and one that upper-cases ASCII letters.
std::array<std::uint8_t, 256> identityMap();
std::array<std::uint8_t, 256> upperCasingMap();

// The 288 bytes of a table file.
inline std::string tableBytes(const TableSpec &fields) { return tablefile::bytesOf(fields); }

// Bytes <-> lower-case hex text.
std::string toHex(std::string_view bytes);
std::string fromHex(std::string_view hex);

} // namespace corvid::test
