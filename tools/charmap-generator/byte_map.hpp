// A single-byte codeset as the bundled converters see it: what each byte
// reads as in UCS-2, and which byte each UCS-2 character is written as.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "charmap.hpp"

namespace charmapgen {

struct ByteMap {
    std::array<std::optional<std::uint16_t>, 256> toUcs2{};
    std::map<std::uint16_t, std::uint8_t> fromUcs2;
};

// Bytes whose entry names one character of the Basic Multilingual Plane,
// other than a surrogate, U+FFFE or U+FFFF; every other byte stays undefined.
// Where the charmap lists a byte twice, or a character twice, the first line
// wins (glibc's converters agree). Returns the number of bytes skipped for
// having no UCS-2 form, in `skipped`.
ByteMap buildByteMap(const Charmap &charmap, std::size_t &skipped);

// Bytes 0x00..0x7F read and write as U+0000..U+007F.
bool isAsciiCompatible(const ByteMap &map);

} // namespace charmapgen
