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
// Where the charmap lists a character twice, its first byte writes it (as
// glibc's converters do for ARMSCII-8 and ISIRI-3342). Where it lists a byte
// twice, the later line counts for nothing: the symbolic charmaps (NATS-*-ADD,
// JIS_C6229-*) list their whole portable character set at /x00 after NUL.
// Returns the number of entries skipped for having no UCS-2 form, in `skipped`.
ByteMap buildByteMap(const Charmap &charmap, std::size_t &skipped);

// Bytes 0x00..0x7F read and write as U+0000..U+007F.
bool isAsciiCompatible(const ByteMap &map);

} // namespace charmapgen
