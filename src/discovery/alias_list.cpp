// Alias lists: parsing "iconv.lst" text into one block of sorted fixed-width
// records, and searching it by halving.
#include "discovery/alias_list.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "discovery/alias_entry_reader.hpp"
#include "discovery/alias_record_sort.hpp"
#include "platform/platform.hpp"

namespace corvid {
namespace {

constexpr std::size_t pathCapacity = 1024;
constexpr std::uint32_t headerBytes = sizeof(AliasList);
constexpr std::uint64_t largestWord = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t largestSize = std::numeric_limits<std::size_t>::max();

using alias_text::Token;

unsigned char *recordAt(AliasList *list, std::uint64_t index) noexcept {
    return reinterpret_cast<unsigned char *>(list) + list->headerSize + index * list->recordSize;
}

const char *nameAt(const AliasList *list, std::uint64_t index) noexcept {
    return reinterpret_cast<const char *>(list) + list->headerSize + index * list->recordSize;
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

namespace {

// Whether `earlier` sorts before `later` or equals it, for tokens without
// NUL bytes: then the text is the whole token, and the order is strcmp's.
bool tokensAscend(const Token &earlier, const Token &later) noexcept {
    const std::size_t common = std::min(earlier.length, later.length);
    const int order = std::memcmp(earlier.start, later.start, common);
    return order < 0 || (order == 0 && earlier.length <= later.length);
}

struct ParsedList {
    AliasList *list = nullptr;
    bool inOrder = false; // the names are known to stand in order already
};

// Both passes over the text, into a new block whose records are still in
// file order.
ParsedList parseAliasList(const unsigned char *text, std::uint64_t size) noexcept {
    if (size > largestSize || (text == nullptr && size != 0)) {
        return {};
    }

    // First pass: count and measure, and see whether the names already
    // ascend, as in the generated lists; the text is only read. A NUL byte
    // anywhere leaves that question to the sort, which reads the stored names.
    std::uint64_t recordCount = 0;
    std::uint64_t longestName = 0;
    std::uint64_t longestValue = 0;
    const auto textSize = static_cast<std::size_t>(size);
    bool inOrder = textSize == 0 || std::memchr(text, '\0', textSize) == nullptr;
    Token previousName;
    alias_text::forEachEntry(text, textSize, [&](const Token &name, const Token &value) noexcept {
        inOrder = inOrder && (recordCount == 0 || tokensAscend(previousName, name));
        previousName = name;
        ++recordCount;
        longestName = std::max<std::uint64_t>(longestName, name.length);
        longestValue = std::max<std::uint64_t>(longestValue, value.length);
    });
    const std::optional<std::uint32_t> blockSize = aliasBlockSize(recordCount, longestName, longestValue);
    if (!blockSize) {
        return {}; // the header's 32-bit words cannot describe it: as good as no memory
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
    // A token's NUL bytes end its stored text early. The bytes behind each
    // slot's first NUL mean nothing, but a list that may need sorting has
    // its name slots zero-filled behind the name, so that the sort can read
    // names eight bytes at a time without meeting bytes that were never
    // written. A list known to be in order is never read that way, and its
    // slots keep whatever the copies left there.
    auto *list = static_cast<AliasList *>(platform::allocate(*blockSize));
    if (list == nullptr) {
        return {};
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
    unsigned char *record = recordAt(list, 0);
    std::uint64_t filled = 0;
    alias_text::forEachEntry(text, textSize, [&](const Token &name, const Token &value) noexcept {
        if (filled == recordCount) {
            return;
        }
        std::memcpy(record, name.start, name.length);
        if (inOrder) {
            record[name.length] = '\0';
        } else {
            std::memset(record + name.length, 0, valueOffset - static_cast<std::size_t>(name.length));
        }
        std::memcpy(record + valueOffset, value.start, value.length);
        record[valueOffset + value.length] = '\0';
        record += list->recordSize;
        ++filled;
    });

    return {list, inOrder};
}

} // namespace

AliasList *buildAliasList(const unsigned char *text, std::uint64_t size) noexcept {
    const ParsedList parsed = parseAliasList(text, size);
    if (parsed.list != nullptr && !parsed.inOrder) {
        sortAliasRecords(parsed.list);
    }
    return parsed.list;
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

    const ParsedList parsed = parseAliasList(text.bytes(), textSize);
    if (parsed.list == nullptr) {
        return aliasNotLoaded;
    }
    if (!parsed.inOrder) {
        // The text is spent once both passes are done: the sort may work in it.
        sortAliasRecords(parsed.list, text.bytes(), textSize);
    }
    *list = parsed.list;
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
        // strcmp orders as the sort did: unsigned bytes, shorter names first.
        const int order = std::strcmp(copiedKey, nameAt(list, probe));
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
