// The byte shuffles the vector paths of the direct conversions compact
// eight characters with, one 256-entry table each way, built by the
// compiler: 8 KiB of read-only data, shared by the AVX2 and AVX-512BW paths.
#pragma once

#include <array>
#include <cstdint>

namespace corvid::bundled {

using Shuffle = std::array<std::uint8_t, 16>;

// For each set of two-byte forms among eight words (bit j: word j), the
// shuffle that keeps byte 0 of every word and byte 1 of those, in order;
// 0x80 (nothing) after them.
inline constexpr std::array<Shuffle, 256> pairShuffles = [] {
    std::array<Shuffle, 256> shuffles{};
    for (unsigned twoBytes = 0; twoBytes < 256; ++twoBytes) {
        Shuffle &shuffle = shuffles[twoBytes];
        shuffle.fill(0x80);
        unsigned at = 0;
        for (unsigned word = 0; word < 8; ++word) {
            shuffle[at++] = static_cast<std::uint8_t>(2 * word);
            if ((twoBytes >> word & 1) != 0) {
                shuffle[at++] = static_cast<std::uint8_t>(2 * word + 1);
            }
        }
    }
    return shuffles;
}();

// For each set of lanes among eight (bit j: lane j), the shuffle that
// gathers them to the front, in order; 0x80 (nothing) after them.
inline constexpr std::array<Shuffle, 256> gatherShuffles = [] {
    std::array<Shuffle, 256> shuffles{};
    for (unsigned kept = 0; kept < 256; ++kept) {
        Shuffle &shuffle = shuffles[kept];
        shuffle.fill(0x80);
        unsigned at = 0;
        for (unsigned lane = 0; lane < 8; ++lane) {
            if ((kept >> lane & 1) != 0) {
                shuffle[at++] = static_cast<std::uint8_t>(lane);
            }
        }
    }
    return shuffles;
}();

} // namespace corvid::bundled
