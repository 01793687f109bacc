// The byte-shuffle masks of the vectorised UTF-8 paths, computed at compile
// time. Each table has one 16-byte mask per value of an 8-bit index: 4 KiB,
// which stays in L1 beside the text. An index of 12 bits would let one
// shuffle take more at once, but its 64 KiB table would not.
#pragma once

#include <array>
#include <cstdint>

namespace corvid::bundled {

struct alignas(16) ShuffleMask {
    std::uint8_t bytes[16];
};

using ShuffleTable = std::array<ShuffleMask, 256>;

constexpr std::uint8_t zeroByte = 0x80; // a shuffle index that writes 0

// Entry m gathers the 16-bit lanes whose bit is set in m, in order, at the
// front: from eight decoded positions, the ones where a character begins.
constexpr ShuffleTable makeLaneGatherTable() noexcept {
    ShuffleTable table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        ShuffleMask &entry = table[mask];
        unsigned next = 0;
        for (unsigned lane = 0; lane < 8; ++lane) {
            if ((mask >> lane & 1) != 0) {
                entry.bytes[next++] = static_cast<std::uint8_t>(2 * lane);
                entry.bytes[next++] = static_cast<std::uint8_t>(2 * lane + 1);
            }
        }
        while (next < 16) {
            entry.bytes[next++] = zeroByte;
        }
    }
    return table;
}

// Four UTF-8 forms of one to three bytes, one in each 32-bit lane, packed
// together. Entry c holds two bits a lane: 0 for one byte, 1 for two, 3 for
// three (2 does not occur); the packed length is 4 + popcount(c).
constexpr ShuffleTable makeFormPackTable() noexcept {
    ShuffleTable table{};
    for (unsigned code = 0; code < 256; ++code) {
        ShuffleMask &entry = table[code];
        unsigned next = 0;
        for (unsigned lane = 0; lane < 4; ++lane) {
            const unsigned bits = code >> (2 * lane) & 3;
            const unsigned length = 1 + (bits & 1) + (bits >> 1);
            for (unsigned byte = 0; byte < length; ++byte) {
                entry.bytes[next++] = static_cast<std::uint8_t>(4 * lane + byte);
            }
        }
        while (next < 16) {
            entry.bytes[next++] = zeroByte;
        }
    }
    return table;
}

inline constexpr ShuffleTable laneGather = makeLaneGatherTable();
inline constexpr ShuffleTable formPack = makeFormPackTable();

} // namespace corvid::bundled
