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
// A codeset shifting between single bytes and pairs with SO (0x0E) and SI
// (0x0F) keeps each pair as the sequence {0x0E, first, second}: row 0's
// cell for 0x0E is the row of the pairs' first bytes
// (multibyte_shifted.hpp).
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

// The fast path's direct tables (multibyte_fast_path.hpp), beside the
// trie and blocks, which stay the whole truth: these hold only what a
// character of one or two bytes and of the BMP needs, and 0 elsewhere.
// Reading: leads[b] for every first byte b is directSingle | the code
// point of a one-byte sequence, or the start in `pairs` of b's row of
// trailCount cells for second bytes trailFirst..; row 0 is all 0, the row
// of every byte no two-byte character begins with. Writing: pages[c >> 8]
// is a page of 256 cells in `cells` (page 0 all 0), each the sequence of
// code point c: one byte, or two bytes as first << 8 | second. For the
// vector kernels, leadRows[b] of a byte b below 0x80 is 0 when b reads as
// the code point b, else 1; above, 0x80 for a one-byte character, else the
// row number of b (its start in `pairs` over trailCount), 0 for none. It
// is null when the rows outnumber 127. `pairs`, `pages` and
// `cells` end in one more 0 entry, so a read of 32 bits at any entry stays
// inside.
inline constexpr std::uint32_t directSingle = 0x80000000;

struct DirectTables {
    const std::uint32_t *leads; // 256
    const std::uint16_t *pairs;
    std::uint8_t trailFirst;
    std::uint32_t trailCount;
    const std::uint16_t *pages; // 256 (the BMP), and one 0
    const std::uint16_t *cells;
    const std::uint8_t *leadRows; // 256, or null
    bool asciiWritesItself;       // every code point below 0x80 writes as that byte
};

// A letter and the combining mark after it that read as one character.
struct Composition {
    std::uint32_t base;
    std::uint32_t mark;
    std::uint32_t composed;
};

// Set in a Composition's mark where the base is itself a letter with a mark
// (a Hebrew letter with a dagesh takes a shin dot); a codeset whose letters
// take one mark only has none.
constexpr std::uint32_t afterCompositionFlag = 0x8000'0000u;

struct MultiByteCodeset {
    const char *canonical;
    const DecodeRow *rows;
    const std::uint16_t *narrowCells;
    const std::uint32_t *wideCells;
    // Sequences that read as two code points, up to a {0, 0}. Where the
    // codeset writes pair i as one sequence, the writing tables hold it
    // under code point 0x110000 + i.
    const std::uint32_t (*characterPairs)[2];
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
    const DirectTables *direct = nullptr; // none: the fast path keeps out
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
