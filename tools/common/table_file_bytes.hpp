// Table files for the programs that write fixtures of their own (the tests
// and the benchmark): the fields with defaults, written in the library's
// own layout (formats/table_file.hpp).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "formats/table_file.hpp"

namespace corvid::tablefile {

struct Fields {
    char type = static_cast<char>(plainTableType);
    std::uint8_t invalidFlag = 0;
    std::uint8_t invalidMarker = 0;
    std::uint8_t substituteFlag = 0;
    std::uint8_t substituteByte = 0;
    std::uint8_t substituteMarker = 0;
    std::array<std::uint8_t, 256> map{};
};

inline TableImage imageFrom(const Fields &fields) {
    TableImage image{};
    image.tableType = static_cast<std::uint8_t>(fields.type);
    image.invalidFlag = fields.invalidFlag;
    image.invalidMarker = fields.invalidMarker;
    image.substituteFlag = fields.substituteFlag;
    image.substituteByte = fields.substituteByte;
    image.substituteMarker = fields.substituteMarker;
    std::copy(fields.map.begin(), fields.map.end(), image.byteMap);
    return image;
}

inline std::string bytesOf(const Fields &fields) {
    const TableImage image = imageFrom(fields);
    return std::string(reinterpret_cast<const char *>(&image), sizeof image);
}

} // namespace corvid::tablefile
