// The tables of the single-byte module. tools/charmap-generator writes
// their definitions at build time, one codeset per charmap; this header is
// the contract between that generated file and the module.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvid::bundled {

// In a decoding table: the byte reads as no character.
inline constexpr std::uint16_t noCharacter = 0xFFFF;

// Writing UCS-2 goes through two levels, a page per high byte: a codeset
// of 256 characters touches only a few of the 256 pages, and every
// untouched page is page 0, which holds nothing. 512 bytes of page index
// per codeset plus one 512-byte page per distinct page in use, against
// 128 KiB per codeset for a flat table.
//
// The vector kernels write through a third form of the same map, two
// lookups of 64 and 256 16-bit entries that fit in registers. Characters
// below directBelow are their own byte. Every other character u with a
// byte has, as far as the generator could place it, a slot of its own:
//   key(u)  = ((u >> keyShifts[0]) ^ (u >> keyShifts[1])) & 63
//   slot(u) = (u + keys[key(u)]) & 0xFF
// and slots[slot(u)] holds its byte in the low half. The high halves are
// tags: u owns its slot exactly when
//   (keys[key(u)] ^ slots[slot(u)] ^ (u & tagBits)) & 0xFF00 == 0.
// (Characters sharing a key share a displacement, so for those landing on
// one slot the key and the two tagBits of the high byte tell them apart;
// keys without characters and free slots carry the tags of two unused
// keys, which match nothing.) A character that fails the test, placed or
// not, goes to the pages, which decide; tools/charmap-generator/
// packed_encoder.cpp places them. 640 bytes per codeset.
struct alignas(64) PackedEncoder {
    std::uint16_t keys[64];
    std::uint16_t slots[256];
    std::uint16_t directBelow;
    std::uint16_t tagBits;
    std::uint8_t keyShifts[2];
};

struct SingleByteCodeset {
    const char *name;                    // the canonical name
    const std::uint16_t *toUcs2;         // 256 entries, noCharacter for an undefined byte
    const std::uint16_t *pageOfHighByte; // 256 entries: an index into encodePages
    const PackedEncoder *packed;
    bool asciiCompatible;                // 0x00..0x7F are U+0000..U+007F both ways
};

// Entry low byte of page p: 0 when the character has no byte, else the
// byte plus 1.
extern const std::uint16_t encodePages[][256];

extern const SingleByteCodeset singleByteCodesets[];
extern const std::size_t singleByteCodesetCount;

// Every spelling of every codeset, upper-case, sorted by unsigned bytes.
struct CodesetName {
    const char *name;
    std::uint16_t codeset; // index into singleByteCodesets
};
extern const CodesetName singleByteNames[];
extern const std::size_t singleByteNameCount;

// The byte that writes `character`, or -1.
inline int byteFor(const SingleByteCodeset &codeset, std::uint16_t character) noexcept {
    const std::uint16_t entry = encodePages[codeset.pageOfHighByte[character >> 8]][character & 0xFF];
    return static_cast<int>(entry) - 1;
}

} // namespace corvid::bundled
