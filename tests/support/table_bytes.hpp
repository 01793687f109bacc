// Table files for tests: 288 bytes in the library's table file layout.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace corvid::test {

struct TableSpec {
    char type = 's';
    std::uint8_t invalidFlag = 0;
    std::uint8_t invalidMarker = 0;
    std::uint8_t substituteFlag = 0;
    std::uint8_t substituteByte = 0;
    std::uint8_t substituteMarker = 0;
    std::array<std::uint8_t, 256> map{};
};

// The identity map, and one that upper-cases ASCII letters.
std::array<std::uint8_t, 256> identityMap();
std::array<std::uint8_t, 256> upperCasingMap();

// The 288 bytes of a table file.
std::string tableBytes(const TableSpec &fields);

// Bytes <-> lower-case hex text.
std::string toHex(std::string_view bytes);
std::string fromHex(std::string_view hex);

} // namespace corvid::test
