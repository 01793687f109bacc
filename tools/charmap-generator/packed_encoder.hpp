// The vector kernels' form of a codeset's writing table: each character a
// slot of its own among 256, reached through a 64-entry key table, so that
// two lookups held in registers replace the two-level page lookup. What the
// fields mean to the module, and the tag test that proves a slot belongs to
// a character, is the comment at PackedEncoder in
// modules/singlebyte/singlebyte_tables.hpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

namespace charmapgen {

struct PackedEncoder {
    std::array<std::uint16_t, 64> keys{};
    std::array<std::uint16_t, 256> slots{};
    std::uint16_t directBelow = 0;
    std::uint16_t tagBits = 0;
    std::array<std::uint8_t, 2> keyShifts{};
    std::size_t unplaced = 0; // characters left to the two-level lookup
};

// Characters from `directBelow` up that have a byte go into slots; a few
// may find none, and those fail the tag test, which sends them to the
// two-level lookup (slower, never wrong).
PackedEncoder packEncoder(const std::map<std::uint16_t, std::uint8_t> &fromUcs2);

// The key of `character` under the key shifts of `packed`.
unsigned packedKey(const PackedEncoder &packed, std::uint16_t character);

// What the module computes: the byte of `character`, or -1 when the
// packed table does not vouch for one (the module then asks the pages).
int packedByte(const PackedEncoder &packed, std::uint16_t character);

} // namespace charmapgen
