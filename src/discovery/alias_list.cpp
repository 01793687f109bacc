// Alias lists: parsing "iconv.lst" text into one block of sorted fixed-width
// records, and searching it by halving.
#include "discovery/alias_list.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/platform.hpp"

namespace corvid {
namespace {

constexpr std::size_t pathCapacity = 1024;
constexpr std::uint32_t headerBytes = sizeof(AliasList);
constexpr std::uint64_t largestWord = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t largestSize = std::numeric_limits<std::size_t>::max();

constexpr unsigned char lineEnd = 0x0A;

// Fixed byte classes: the host's locale must not change how a list reads.
constexpr bool isWhiteSpace(unsigned char byte) noexcept { return (byte >= 0x09 && byte <= 0x0D) || byte == 0x20; }

struct Token {
    const unsigned char *start = nullptr;
    std::uint64_t length = 0;
    bool endedByLineEnd = false;
};

// Walks the text by the list's rules and hands each complete entry to
// `onEntry(name, value)`. Both passes of a load run this same walk over the
// same bytes, so they meet the same entries in the same order.
class EntryReader {
public:
    EntryReader(const unsigned char *text, std::uint64_t size) noexcept
        : cursor_(text), end_(text + static_cast<std::size_t>(size)) {}

    template <typename OnEntry> void forEachEntry(OnEntry onEntry) noexcept {
        if (!skipToToken()) {
            return;
        }
        for (;;) {
            const Token name = takeToken();
            if (!skipToToken()) {
                return; // a name at the end of the list has no value
            }
            if (name.endedByLineEnd || lineEndSkipped_) {
                continue; // the name stood alone on its line; the token ahead is a new name
            }
            const Token value = takeToken();
            onEntry(name, value);
            if (!skipToToken()) {
                return;
            }
        }
    }

private:
    // Moves to the start of the next token, passing white space and
    // comments; false when the list ends first. Notes in `lineEndSkipped_`
    // whether a line end was passed on the way.
    bool skipToToken() noexcept {
        lineEndSkipped_ = false;
        if (cursor_ == end_ || *cursor_ == ';') {
            return false;
        }
        for (;;) {
            while (cursor_ != end_ && isWhiteSpace(*cursor_)) {
                lineEndSkipped_ = lineEndSkipped_ || *cursor_ == lineEnd;
                ++cursor_;
            }
            if (cursor_ == end_) {
                return false;
            }
            if (*cursor_ != '#') {
                break;
            }
            // The comment stops on its line end, which the loop above then
            // passes as white space and as a line end.
            while (cursor_ != end_ && *cursor_ != lineEnd) {
                ++cursor_;
            }
            if (cursor_ == end_) {
                return false;
            }
        }
        return *cursor_ != ';';
    }

    // Takes the token at the cursor and consumes the white-space byte behind it.
    Token takeToken() noexcept {
        Token token;
        token.start = cursor_;
        while (cursor_ != end_ && !isWhiteSpace(*cursor_)) {
            ++cursor_;
        }
        token.length = static_cast<std::uint64_t>(cursor_ - token.start);
        if (cursor_ != end_) {
            token.endedByLineEnd = *cursor_ == lineEnd;
            ++cursor_;
        }
        return token;
    }

    const unsigned char *cursor_;
    const unsigned char *end_;
    bool lineEndSkipped_ = false;
};

unsigned char *recordAt(AliasList *list, std::uint64_t index) noexcept {
    return reinterpret_cast<unsigned char *>(list) + list->headerSize + index * list->recordSize;
}

const char *nameAt(const AliasList *list, std::uint64_t index) noexcept {
    return reinterpret_cast<const char *>(list) + list->headerSize + index * list->recordSize;
}

// strcmp compares as unsigned char: bytes 0x80 to 0xFF sort after ASCII, and
// a name sorts before the longer names that begin with it.
int compareNames(const char *left, const char *right) noexcept { return std::strcmp(left, right); }

// ---- Sorting the records -------------------------------------------------
//
// Records can be long (their width follows the longest name and value of the
// whole file), so the fast way sorts small keys instead of records: each key
// holds a name's first eight bytes big-endian (zero-filled behind its NUL,
// so comparing keys as integers agrees with compareNames as far as they
// reach) and the record's index. Most comparisons then stay inside the key
// array; only names that agree in their first eight bytes are read from the
// records. A cycle walk then moves every record once into place. That costs
// 16 bytes per record plus one record of scratch; when that memory is not to
// be had, an in-place heap sort over the records does the job with no memory
// at all, more slowly, so the load does not fail for want of it.

struct SortKey {
    std::uint64_t prefix;
    std::uint32_t index;
};

constexpr std::size_t prefixBytes = sizeof(std::uint64_t);

std::uint64_t namePrefix(const char *name) noexcept {
    // Reads no further than the NUL: a short name's slot may end the block.
    std::uint64_t prefix = 0;
    bool ended = false;
    for (std::size_t i = 0; i < prefixBytes; ++i) {
        const unsigned char byte = ended ? 0 : static_cast<unsigned char>(name[i]);
        ended = byte == 0;
        prefix = (prefix << 8) | byte;
    }
    return prefix;
}

// Whether the name ends within its first eight bytes.
bool endsWithinPrefix(std::uint64_t prefix) noexcept { return (prefix & 0xFF) == 0; }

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

bool sortThroughKeys(AliasList *list) noexcept {
    const std::uint32_t count = list->recordCount;
    const std::uint64_t keyBytes = std::uint64_t{count} * sizeof(SortKey);
    const std::uint64_t scratchBytes = keyBytes + list->recordSize;
    if (scratchBytes > largestSize) {
        return false;
    }
    auto *keys = static_cast<SortKey *>(platform::allocate(static_cast<std::size_t>(scratchBytes)));
    if (keys == nullptr) {
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        keys[i] = SortKey{namePrefix(nameAt(list, i)), i};
    }
    std::sort(keys, keys + count, [list](const SortKey &left, const SortKey &right) noexcept {
        if (left.prefix != right.prefix) {
            return left.prefix < right.prefix;
        }
        if (endsWithinPrefix(left.prefix)) {
            return false; // equal names
        }
        return compareNames(nameAt(list, left.index) + prefixBytes, nameAt(list, right.index) + prefixBytes) < 0;
    });
    moveRecordsIntoOrder(list, keys, reinterpret_cast<unsigned char *>(keys) + keyBytes);
    platform::release(keys);
    return true;
}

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

void sortRecords(AliasList *list) noexcept {
    if (list->recordCount > 1 && !sortThroughKeys(list)) {
        heapSortInPlace(list);
    }
}

// A heap block released at scope exit unless handed on.
class HeapBuffer {
public:
    explicit HeapBuffer(std::size_t bytes) noexcept : block_(platform::allocate(bytes)) {}
    ~HeapBuffer() { platform::release(block_); }
    HeapBuffer(const HeapBuffer &) = delete;
    HeapBuffer &operator=(const HeapBuffer &) = delete;

    explicit operator bool() const noexcept { return block_ != nullptr; }
    unsigned char *bytes() const noexcept { return static_cast<unsigned char *>(block_); }

private:
    void *block_;
};

// Copies directory[0..directoryLength) and relativePath with its NUL into
// `path`; false when the whole would not fit.
bool joinListPath(const char *directory, std::uint32_t directoryLength, const char *relativePath,
                  char (&path)[pathCapacity]) noexcept {
    if (directoryLength >= pathCapacity) {
        return false;
    }
    const std::size_t room = pathCapacity - directoryLength; // for relativePath and its NUL
    std::size_t relativeLength = 0;
    while (relativeLength < room && relativePath[relativeLength] != '\0') {
        ++relativeLength;
    }
    if (relativeLength == room) {
        return false;
    }
    std::memcpy(path, directory, directoryLength);
    std::memcpy(path + directoryLength, relativePath, relativeLength + 1);
    return true;
}

} // namespace

std::optional<std::uint32_t> aliasBlockSize(std::uint64_t recordCount, std::uint64_t longestName,
                                            std::uint64_t longestValue) noexcept {
    if (recordCount > largestWord || longestName > largestWord || longestValue > largestWord) {
        return std::nullopt;
    }
    const std::uint64_t recordSize = longestName + longestValue + 2; // at most 2^33, no overflow
    if (recordSize > largestWord) {
        return std::nullopt;
    }
    if (recordCount != 0 && recordSize > (largestWord - headerBytes) / recordCount) {
        return std::nullopt;
    }
    const std::uint64_t blockSize = headerBytes + recordCount * recordSize;
    if (blockSize > largestSize) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(blockSize);
}

AliasList *buildAliasList(const unsigned char *text, std::uint64_t size) noexcept {
    if (size > largestSize || (text == nullptr && size != 0)) {
        return nullptr;
    }

    // First pass: count and measure; the text is only read.
    std::uint64_t recordCount = 0;
    std::uint64_t longestName = 0;
    std::uint64_t longestValue = 0;
    EntryReader(text, size).forEachEntry([&](const Token &name, const Token &value) noexcept {
        ++recordCount;
        longestName = std::max(longestName, name.length);
        longestValue = std::max(longestValue, value.length);
    });
    const std::optional<std::uint32_t> blockSize = aliasBlockSize(recordCount, longestName, longestValue);
    if (!blockSize) {
        return nullptr; // the header's 32-bit words cannot describe it: as good as no memory
    }

    // The block, byte by byte (offsets from its start, all words in host order):
    //    0  reserved      0
    //    4  blockSize     28 + recordCount * recordSize
    //    8  recordSize    longestName + longestValue + 2
    //   12  headerSize    28
    //   16  recordCount
    //   20  longestName   longest name token, NUL bytes inside it included
    //   24  longestValue  likewise for values
    //   28  record 0, then record i at 28 + i * recordSize, sorted by name.
    // Inside a record:
    //    0                  name, then a NUL (the name slot: longestName + 1 bytes)
    //    longestName + 1    value, then a NUL (the value slot: longestValue + 1 bytes)
    // A token's NUL bytes end its stored text early; the bytes behind a slot's
    // NUL are left as they come from the heap and mean nothing.
    auto *list = static_cast<AliasList *>(platform::allocate(*blockSize));
    if (list == nullptr) {
        return nullptr;
    }
    list->reserved = 0;
    list->blockSize = *blockSize;
    list->recordSize = static_cast<std::uint32_t>(longestName + longestValue + 2);
    list->headerSize = headerBytes;
    list->recordCount = static_cast<std::uint32_t>(recordCount);
    list->longestName = static_cast<std::uint32_t>(longestName);
    list->longestValue = static_cast<std::uint32_t>(longestValue);

    // Second pass: the same entries again, each into its record.
    const std::size_t valueOffset = list->longestName + std::size_t{1};
    std::uint64_t filled = 0;
    EntryReader(text, size).forEachEntry([&](const Token &name, const Token &value) noexcept {
        if (filled == recordCount) {
            return;
        }
        unsigned char *record = recordAt(list, filled++);
        std::memcpy(record, name.start, static_cast<std::size_t>(name.length));
        record[name.length] = '\0';
        std::memcpy(record + valueOffset, value.start, static_cast<std::size_t>(value.length));
        record[valueOffset + value.length] = '\0';
    });

    sortRecords(list);
    return list;
}

int loadAliasList(const char *directory, std::uint32_t directoryLength, const char *relativePath,
                  AliasList **list) noexcept {
    if (list == nullptr || relativePath == nullptr || (directory == nullptr && directoryLength != 0)) {
        return aliasNotLoaded;
    }
    char path[pathCapacity];
    if (!joinListPath(directory, directoryLength, relativePath, path)) {
        return aliasNotLoaded;
    }

    platform::InputFile file = platform::InputFile::open(path);
    if (!file || !file.seekToEnd()) {
        return aliasNotLoaded;
    }
    const std::optional<std::uint64_t> size = file.position();
    if (!size || !file.seekToStart() || *size > largestSize) {
        return aliasNotLoaded;
    }
    const auto textSize = static_cast<std::size_t>(*size);
    const HeapBuffer text(textSize);
    if (!text) {
        return aliasNotLoaded;
    }
    // One read of the whole file; an empty file fails here, as no item arrives.
    if (!file.readItem(text.bytes(), textSize)) {
        return aliasNotLoaded;
    }
    file.close();

    AliasList *built = buildAliasList(text.bytes(), textSize);
    if (built == nullptr) {
        return aliasNotLoaded;
    }
    *list = built;
    return aliasLoaded;
}

int lookupAlias(const char *key, const char **value, const AliasList *list) noexcept {
    if (value == nullptr) {
        return list == nullptr ? aliasNoList : aliasNotFound;
    }
    if (list == nullptr) {
        *value = nullptr;
        return aliasNoList;
    }
    const std::size_t scratchSize = list->recordSize;
    HeapBuffer scratch(scratchSize);
    if (!scratch) {
        return aliasNoMemory;
    }
    // A key that does not fit the scratch buffer with its NUL is longer than
    // every name, so it can equal none; it is measured only that far.
    std::size_t keyLength = 0;
    while (key != nullptr && keyLength < scratchSize && key[keyLength] != '\0') {
        ++keyLength;
    }
    if (key == nullptr || keyLength == scratchSize) {
        *value = nullptr;
        return aliasNotFound;
    }
    char *copiedKey = reinterpret_cast<char *>(scratch.bytes());
    std::memcpy(copiedKey, key, keyLength + 1);

    // Halving: the window holds `remaining` records from `first` on, and its
    // probe is the record at index remaining / 2 within it.
    std::uint64_t first = 0;
    std::uint64_t remaining = list->recordCount;
    while (remaining != 0) {
        const std::uint64_t probe = first + remaining / 2;
        const int order = compareNames(copiedKey, nameAt(list, probe));
        if (order == 0) {
            *value = nameAt(list, probe) + list->longestName + 1;
            return aliasFound;
        }
        if (order > 0) {
            first = probe + 1;
            remaining = remaining - 1 - remaining / 2;
        } else {
            remaining = remaining / 2;
        }
    }
    *value = nullptr;
    return aliasNotFound;
}

void freeAliasList(AliasList **list) noexcept {
    if (list == nullptr) {
        return;
    }
    platform::release(*list);
    *list = nullptr;
}

} // namespace corvid
