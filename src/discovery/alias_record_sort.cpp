// Sorting the fixed-width records of an alias list by name.
//
// An open loads, sorts and drops a list in every directory it searches, so
// the sort is on the path of every open that meets a list. Records are wide
// (their width follows the longest name and value of the whole file) and
// generated lists hold thousands of names that share long beginnings (every
// spelling of a codeset paired with UCS-2, UCS-2LE, UNICODELITTLE), which
// makes a comparison sort spend its time in strcmp over shared bytes.
//
// So the sort orders small keys instead of records: each key holds eight
// bytes of a name as a big-endian integer (zero behind the NUL, so that
// integer order is name order as far as the eight bytes reach) and the
// record's index. Keys that tie and whose names go on are loaded again with
// the next eight bytes and sorted among themselves, and so on, left to
// right and without a stack, so every comparison is one of two integers and
// no byte of a shared beginning is compared twice. A cycle walk then moves
// every record once into place. That costs 16 bytes per record and one
// record of scratch: the text buffer of a load, spent by then and seldom
// smaller, or else a heap block borrowed for the sort. When that block is
// not to be had, an in-place heap sort over the records does the job with no
// memory at all, more slowly, so the load does not fail for want of it. (A radix
// sort of the keys was tried: for lists of a few thousand names it ran no
// faster than std::sort and needed twice the scratch.)
#include "discovery/alias_record_sort.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/platform.hpp"

namespace corvid {
namespace {

constexpr std::size_t chunkBytes = sizeof(std::uint64_t);
constexpr std::uint64_t largestSize = std::numeric_limits<std::size_t>::max();

unsigned char *recordAt(AliasList *list, std::uint64_t index) noexcept {
    return reinterpret_cast<unsigned char *>(list) + list->headerSize + index * list->recordSize;
}

const char *nameAt(const AliasList *list, std::uint64_t index) noexcept {
    return reinterpret_cast<const char *>(list) + list->headerSize + index * list->recordSize;
}

// strcmp compares as unsigned char: bytes 0x80 to 0xFF sort after ASCII, and
// a name sorts before the longer names that begin with it.
int compareNames(const char *left, const char *right) noexcept { return std::strcmp(left, right); }

bool namesAscend(const AliasList *list) noexcept {
    for (std::uint64_t i = 1; i < list->recordCount; ++i) {
        if (compareNames(nameAt(list, i - 1), nameAt(list, i)) > 0) {
            return false;
        }
    }
    return true;
}

// ---- Keys --------------------------------------------------------------------

struct SortKey {
    std::uint64_t chunk;  // name bytes depth .. depth + 7, big-endian, zero behind the NUL
    std::uint32_t index;  // the record's index in the block
    std::uint32_t depth;  // where in the name the chunk begins
};
static_assert(sizeof(SortKey) == 16);

std::uint64_t byteSwapped(std::uint64_t word) noexcept {
    word = ((word & 0x00FF00FF00FF00FFull) << 8) | ((word >> 8) & 0x00FF00FF00FF00FFull);
    word = ((word & 0x0000FFFF0000FFFFull) << 16) | ((word >> 16) & 0x0000FFFF0000FFFFull);
    return (word << 32) | (word >> 32);
}

// The eight name bytes from `depth` on as a big-endian integer, zero behind
// the name's NUL. The name slot holds `slotBytes` bytes; the chunk never
// reads beyond them (a short name's slot may end the block).
std::uint64_t nameChunk(const char *name, std::size_t depth, std::size_t slotBytes) noexcept {
    const char *bytes = name + depth;
    if (slotBytes - depth >= chunkBytes) {
        std::uint64_t word = 0; // the first name byte in the lowest byte
        std::memcpy(&word, bytes, chunkBytes);
        if constexpr (std::endian::native == std::endian::big) {
            word = byteSwapped(word);
        }
        // The lowest zero byte is the NUL: a borrow can mark only bytes
        // above a real zero, so the lowest mark is exact.
        constexpr std::uint64_t ones = 0x0101010101010101ull;
        const std::uint64_t zeroMarks = (word - ones) & ~word & (ones << 7);
        if (zeroMarks != 0) {
            word &= (zeroMarks & (~zeroMarks + 1)) - 1;
        }
        return byteSwapped(word);
    }
    std::uint64_t chunk = 0;
    bool ended = false;
    for (std::size_t i = 0; i < chunkBytes; ++i) {
        const unsigned char byte = ended || depth + i >= slotBytes ? 0 : static_cast<unsigned char>(bytes[i]);
        ended = ended || byte == 0;
        chunk = (chunk << 8) | byte;
    }
    return chunk;
}

// Whether the name ends within this chunk: its last byte is then zero.
bool nameEndsIn(std::uint64_t chunk) noexcept { return (chunk & 0xFF) == 0; }

void sortByChunk(SortKey *keys, std::uint32_t count) noexcept {
    std::sort(keys, keys + count,
              [](const SortKey &left, const SortKey &right) noexcept { return left.chunk < right.chunk; });
}

// Sorted by chunk, the keys fall into runs of equal chunks at equal depth.
// A run of one key, or of names that end in the chunk (equal names), is in
// place. Any other run moves on to the names' next eight bytes, is sorted by
// them, and is examined again from its start. The work goes left to right,
// so the keys behind the run being refined are not refined yet: their depth
// is smaller, and a run of deeper keys stops before them.
void sortByWholeNames(const AliasList *list, SortKey *keys) noexcept {
    const std::uint32_t count = list->recordCount;
    const std::size_t slotBytes = std::size_t{list->longestName} + 1;
    sortByChunk(keys, count);
    std::uint32_t start = 0;
    while (start < count) {
        const SortKey &first = keys[start];
        std::uint32_t end = start + 1;
        while (end < count && keys[end].chunk == first.chunk && keys[end].depth == first.depth) {
            ++end;
        }
        if (end - start == 1 || nameEndsIn(first.chunk)) {
            start = end;
            continue;
        }
        for (std::uint32_t i = start; i < end; ++i) {
            keys[i].depth += static_cast<std::uint32_t>(chunkBytes);
            keys[i].chunk = nameChunk(nameAt(list, keys[i].index), keys[i].depth, slotBytes);
        }
        sortByChunk(keys + start, end - start);
    }
}

void moveRecordsIntoOrder(AliasList *list, SortKey *keys, unsigned char *spareRecord) noexcept {
    const std::uint32_t count = list->recordCount;
    const std::size_t width = list->recordSize;
    // keys[i].index names the record that belongs at position i; a key whose
    // index equals its position is done.
    for (std::uint32_t start = 0; start < count; ++start) {
        if (keys[start].index == start) {
            continue;
        }
        std::memcpy(spareRecord, recordAt(list, start), width);
        std::uint32_t hole = start;
        for (;;) {
            const std::uint32_t source = keys[hole].index;
            keys[hole].index = hole;
            if (source == start) {
                std::memcpy(recordAt(list, hole), spareRecord, width);
                break;
            }
            std::memcpy(recordAt(list, hole), recordAt(list, source), width);
            hole = source;
        }
    }
}

// Sorts through keys in `scratch`, which holds the keys and one record.
void sortThroughKeys(AliasList *list, unsigned char *scratch) noexcept {
    const std::uint32_t count = list->recordCount;
    auto *keys = reinterpret_cast<SortKey *>(scratch);
    for (std::uint32_t i = 0; i < count; ++i) {
        keys[i] = SortKey{nameChunk(nameAt(list, i), 0, std::size_t{list->longestName} + 1), i, 0};
    }
    sortByWholeNames(list, keys);
    moveRecordsIntoOrder(list, keys, scratch + std::size_t{count} * sizeof(SortKey));
}

// ---- The fallback without memory -------------------------------------------------

void swapRecords(AliasList *list, std::uint64_t left, std::uint64_t right) noexcept {
    unsigned char *a = recordAt(list, left);
    std::swap_ranges(a, a + list->recordSize, recordAt(list, right));
}

void siftDown(AliasList *list, std::uint64_t root, std::uint64_t count) noexcept {
    for (;;) {
        std::uint64_t largest = root;
        const std::uint64_t left = 2 * root + 1;
        const std::uint64_t right = left + 1;
        if (left < count && compareNames(nameAt(list, left), nameAt(list, largest)) > 0) {
            largest = left;
        }
        if (right < count && compareNames(nameAt(list, right), nameAt(list, largest)) > 0) {
            largest = right;
        }
        if (largest == root) {
            return;
        }
        swapRecords(list, root, largest);
        root = largest;
    }
}

void heapSortInPlace(AliasList *list) noexcept {
    const std::uint64_t count = list->recordCount;
    for (std::uint64_t root = count / 2; root-- > 0;) {
        siftDown(list, root, count);
    }
    for (std::uint64_t last = count; last-- > 1;) {
        swapRecords(list, 0, last);
        siftDown(list, 0, last);
    }
}

} // namespace

void sortAliasRecords(AliasList *list, void *spare, std::size_t spareBytes) noexcept {
    if (list->recordCount < 2 || namesAscend(list)) {
        return;
    }
    const std::uint64_t scratchBytes = std::uint64_t{list->recordCount} * sizeof(SortKey) + list->recordSize;
    const bool spareServes = spare != nullptr && scratchBytes <= spareBytes &&
                             reinterpret_cast<std::uintptr_t>(spare) % alignof(SortKey) == 0;
    if (spareServes) {
        sortThroughKeys(list, static_cast<unsigned char *>(spare));
        return;
    }
    void *borrowed = scratchBytes <= largestSize ? platform::allocate(static_cast<std::size_t>(scratchBytes)) : nullptr;
    if (borrowed == nullptr) {
        heapSortInPlace(list);
        return;
    }
    sortThroughKeys(list, static_cast<unsigned char *>(borrowed));
    platform::release(borrowed);
}

} // namespace corvid
