// The 288 bytes of a table file, for the programs that write fixtures of
// their own (the tests and the benchmark): type, invalidFlag, invalidMarker,
// substituteFlag, substituteByte, substituteMarker, 26 reserved bytes, then
// the 256-byte map.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace corvid::tablefile {

inline constexpr std::size_t fileSize = 288;
inline constexpr std::size_t mapOffset = 32;

struct Fields {
    char type = 's';
    std::uint8_t invalidFlag = 0;
    std::uint8_t invalidMarker = 0;
    std::uint8_t substituteFlag = 0;
    std::uint8_t substituteByte = 0;
    std::uint8_t substituteMarker = 0;
    std::array<std::uint8_t, 256> map{};
};

inline std::string bytesOf(const Fields &fields) {
    std::string bytes(fileSize, '\0');
    bytes[0] = fields.type;
    bytes[1] = static_cast<char>(fields.invalidFlag);
    bytes[2] = static_cast<char>(fields.invalidMarker);
    bytes[3] = static_cast<char>(fields.substituteFlag);
    bytes[4] = static_cast<char>(fields.substituteByte);
    bytes[5] = static_cast<char>(fields.substituteMarker);
    for (std::size_t byte = 0; byte < fields.map.size(); ++byte) {
        bytes[mapOffset + byte] = static_cast<char>(fields.map[byte]);
    }
    return bytes;
}

} // namespace corvid::tablefile
