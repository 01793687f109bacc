// Alias lists ("iconv.lst"): alias keys mapped to converter file names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace corvid {

// One heap block: these seven words, then `recordCount` records of
// `recordSize` bytes sorted by name (unsigned byte order). A record holds
// the name and a NUL in its first longestName + 1 bytes, then the value and
// a NUL from byte longestName + 1 on; bytes behind a NUL mean nothing.
struct AliasList {
    std::uint32_t reserved;      // 0
    std::uint32_t blockSize;     // 28 + recordCount * recordSize
    std::uint32_t recordSize;    // longestName + longestValue + 2
    std::uint32_t headerSize;    // 28
    std::uint32_t recordCount;
    std::uint32_t longestName;   // without terminator
    std::uint32_t longestValue;  // without terminator
};
static_assert(sizeof(AliasList) == 28, "the record block's header is seven 32-bit words");

// Record `index` (below recordCount) of a list: its name, and its value.
inline const char *aliasRecordName(const AliasList &list, std::uint32_t index) noexcept {
    return reinterpret_cast<const char *>(&list) + list.headerSize + std::size_t{index} * list.recordSize;
}
inline const char *aliasRecordValue(const AliasList &list, std::uint32_t index) noexcept {
    return aliasRecordName(list, index) + list.longestName + 1;
}

enum AliasStatus : int {
    aliasFound = 0,
    aliasLoaded = 0,
    aliasNotLoaded = 1,   // load: missing, unreadable, empty, or memory ran out
    aliasNoMemory = 1,    // lookup: the scratch buffer could not be allocated
    aliasNoList = 3,      // lookup: null list
    aliasNotFound = 4,
};

// Reads directory[0..directoryLength) + relativePath into a new list.
int loadAliasList(const char *directory, std::uint32_t directoryLength, const char *relativePath,
                  AliasList **list) noexcept;

// Finds the record whose name equals `key`; `value` then points into the list.
int lookupAlias(const char *key, const char **value, const AliasList *list) noexcept;

// Releases the list and nulls the handle; a null handle releases nothing.
void freeAliasList(AliasList **list) noexcept;

// The block size for a list of these dimensions (28 + recordCount * recordSize),
// or nothing when the header's 32-bit words or the host's size_t cannot hold it.
std::optional<std::uint32_t> aliasBlockSize(std::uint64_t recordCount, std::uint64_t longestName,
                                            std::uint64_t longestValue) noexcept;

// The parser over a text already in memory, for loadAliasList and for tests:
// builds the list block from `size` bytes at `text`, or null (no memory for
// the block, or dimensions that aliasBlockSize refuses). Sorting borrows a
// second heap block while it runs and sorts in place, more slowly, when that
// block cannot be had, so only the block's own allocation can fail the build.
AliasList *buildAliasList(const unsigned char *text, std::uint64_t size) noexcept;

} // namespace corvid
