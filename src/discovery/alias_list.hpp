// Alias lists ("iconv.lst"): alias keys mapped to converter file names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/platform.hpp"

namespace corvid {

// One heap block: these seven words; then the file's text and a NUL, with a
// NUL written behind every name and value where it stands; then, from byte
// `headerSize` on, `recordCount` entries of two 32-bit offsets from the
// block's start (the name's, then the value's), sorted by name (unsigned
// byte order). The block holds at most 3 bytes per byte of the file, plus
// 34: the text once, and 8 bytes for an entry that takes at least 4.
// The cache may hold a list in compact form instead (entrySize 0, see
// compact_alias_list.hpp), which lookupAlias searches as well.
struct AliasList {
    std::uint32_t reserved;      // 0
    std::uint32_t blockSize;     // headerSize + recordCount * 8
    std::uint32_t entrySize;     // 8: the two offsets of one entry (0: the compact form)
    std::uint32_t headerSize;    // where the entries begin: 28 + the text, its NUL and up to 3 bytes of padding
    std::uint32_t recordCount;
    std::uint32_t longestName;   // without terminator, NUL bytes inside it counted
    std::uint32_t longestValue;  // without terminator, NUL bytes inside it counted
};
static_assert(sizeof(AliasList) == 28, "the list block's header is seven 32-bit words");

struct AliasEntryOffsets {
    std::uint32_t name;
    std::uint32_t value;
};

enum AliasStatus : int {
    aliasFound = 0,
    aliasLoaded = 0,
    aliasNotLoaded = 1,   // load: missing, not a regular file, unreadable, empty, too large, or memory ran out
    aliasNoList = 3,      // lookup: null list
    aliasNotFound = 4,
};

// A list file larger than this is not loaded, as if its memory could not be
// had: a real list holds a few hundred KB, and a file of gigabytes (a sparse
// file, a mistake) must not cost as much memory at every open.
inline constexpr std::uint64_t largestAliasListFile = std::uint64_t{256} << 20;

// Reads directory[0..directoryLength) + relativePath into a new list.
int loadAliasList(const char *directory, std::uint32_t directoryLength, const char *relativePath,
                  AliasList **list) noexcept;

// The same for a whole path (NUL-terminated): the list, or null when none
// can be loaded. `identity`, when given, receives the identity of the file
// that was read, when the host can tell it. With `prefixBytes` (a multiple
// of 16) the heap block holds that many bytes for the caller in front of
// the list, and the caller releases the block from its start.
AliasList *loadAliasListAt(const char *path, std::optional<platform::FileIdentity> *identity,
                           std::size_t prefixBytes = 0) noexcept;

// Finds the entry whose name equals `key`; `value` then points into the
// list. Compares in place: no copy of the key, no allocation.
int lookupAlias(const char *key, const char **value, const AliasList *list) noexcept;

// Releases the list and nulls the handle; a null handle releases nothing.
void freeAliasList(AliasList **list) noexcept;

// The name and the value of entry `index` (below recordCount), in sorted order.
const char *aliasNameAt(const AliasList *list, std::uint32_t index) noexcept;
const char *aliasValueAt(const AliasList *list, std::uint32_t index) noexcept;

// The block size for a list of `recordCount` entries behind a text region
// of `textBytes`, or nothing when the header's 32-bit words or the host's
// size_t cannot hold it.
std::optional<std::uint32_t> aliasBlockSize(std::uint64_t recordCount, std::uint64_t textBytes) noexcept;

// The parser over a text already in memory, for loadAliasList and for tests:
// builds the list block from `size` bytes at `text`, or null (no memory for
// the block, or dimensions that aliasBlockSize refuses). The block is the
// only allocation: it is taken with room for the most entries a text of
// that size can hold and shrunk to the entries found; the sort works in
// place.
AliasList *buildAliasList(const unsigned char *text, std::uint64_t size, std::size_t prefixBytes = 0) noexcept;

} // namespace corvid
