// The tables of the multi-byte family, one set per codeset, that
// tools/charmap-generator writes from the system's multi-byte charmaps
// (multibyte_tables.cpp in the build tree).
//
// Reading: a trie of rows. Row 0 holds the first byte of every sequence;
// a cell is a character, "no character" or the row of the next byte. A
// row holds cells for bytes first..last only, and rows no sequence
// reaches are absent, so a double-byte codeset costs about two bytes per
// character it defines. Rows whose cells all fit in 16 bits (characters of
// the BMP, no child rows) are narrow; the rest (row 0, rows with characters
// beyond U+FFFF or with two-character sequences) hold 32-bit cells.
//
// GB18030's four-byte sequences are not in the trie: their linear number,
// (((b1-0x81)*10 + b2-0x30)*126 + b3-0x81)*10 + b4-0x30, runs alongside
// the code points in runs (one for all of U+10000..U+10FFFF), looked up by
// binary search in both directions.
//
// Writing: per block of 16 code points a 16-bit mask of those the codeset
// writes and the slot of the first of them; the slot of a code point is
// that plus the count of set bits below its own. A block of 256 code
// points without any is absent (page 0 of `pages` is empty). Each slot
// holds the sequence in `slotWidth` bytes, first byte first, padded in
// front with zero bytes (no sequence begins with 0x00 but NUL itself).
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvid::bundled::multibyte {

struct DecodeRow {
    std::uint8_t first; // the lowest byte the row holds a cell for
    std::uint8_t last;  // the highest
    bool wide;          // cells are wideCells[offset + byte - first], else narrowCells[...]
    std::uint32_t offset;
};

inline constexpr std::uint16_t noNarrowCharacter = 0xFFFF; // no charmap maps a sequence to U+FFFF
inline constexpr std::uint32_t noWideCharacter = 0xFFFFFFFF;
inline constexpr std::uint32_t childRowFlag = 0x80000000;  // | the row of the next byte
inline constexpr std::uint32_t characterPairFlag = 0x40000000; // | an index into characterPairs
inline constexpr std::uint32_t cellValueMask = 0x00FFFFFF;

struct EncodeBlock {
    std::uint16_t mask;  // bit i: code point block*16 + i has a slot
    std::uint32_t first; // the slot of the lowest of them
};

struct FourByteRun {
    std::uint32_t linear;    // the GB18030 linear number of the first sequence
    std::uint32_t codePoint; // the code point it means
    std::uint32_t count;     // how many follow one for one
};

// A letter and the combining mark after it that read as one character.
struct Composition {
    std::uint32_t base;
    std::uint32_t mark;
    std::uint32_t composed;
};

struct MultiByteCodeset {
    const char *canonical;
    const DecodeRow *rows;
    const std::uint16_t *narrowCells;
    const std::uint32_t *wideCells;
    const std::uint32_t (*characterPairs)[2]; // sequences that read as two code points
    const std::uint16_t *pages;               // per 256 code points below pageCount * 256: its page
    std::uint32_t pageCount;
    const EncodeBlock *blocks; // 16 per page
    const std::uint8_t *slots;
    std::uint8_t slotWidth;
    const FourByteRun *runs;              // in order of their linear numbers
    const std::uint32_t *runsByCodePoint; // the runs' indexes in order of their code points
    std::uint32_t runCount;
    // Bytes 0x00..0x7F are one-byte sequences meaning U+0000..U+007F, and
    // those code points write as them: the ASCII runs are copied.
    bool asciiCompatible;
    // Codesets that write accented letters as a letter and a combining mark
    // (TCVN5712-1): reading, a character followed by a mark it composes
    // with reads as the two together. By base, then mark.
    const Composition *compositions;
    std::uint32_t compositionCount;
};

extern const MultiByteCodeset multiByteCodesets[];
extern const std::size_t multiByteCodesetCount;

// Longest-match codesets (TSCII): a sequence of up to three bytes stands
// for up to four characters, and both ways the longest sequence that fits
// is taken. Entries are in byte order; byCharacters holds the indexes of
// those written, in order of their characters (a sequence of characters
// that several byte sequences read as writes as the charmap's first).
struct LongestMatchEntry {
    std::uint8_t bytes[3];
    std::uint8_t byteCount;
    std::uint32_t characters[4];
    std::uint8_t characterCount;
};

struct LongestMatchCodeset {
    const char *canonical;
    const LongestMatchEntry *entries;
    std::uint32_t entryCount;
    const std::uint16_t *byCharacters;
    std::uint32_t writtenCount;
};

extern const LongestMatchCodeset longestMatchCodesets[];
extern const std::size_t longestMatchCodesetCount;

} // namespace corvid::bundled::multibyte
