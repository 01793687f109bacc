// Alias lists: parsing "iconv.lst" text into one block of sorted entries
// over the stored texts, and searching it by halving.
#include "discovery/alias_list.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "discovery/alias_entry_reader.hpp"
#include "platform/platform.hpp"

namespace corvid {
namespace {

constexpr std::size_t pathCapacity = 1024;
constexpr std::uint32_t headerBytes = sizeof(AliasList);
constexpr std::uint32_t entryBytes = sizeof(AliasEntryOffsets);
constexpr std::uint64_t largestWord = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t largestSize = std::numeric_limits<std::size_t>::max();

using alias_text::Token;

AliasEntryOffsets *entriesOf(AliasList *list) noexcept {
    return reinterpret_cast<AliasEntryOffsets *>(reinterpret_cast<unsigned char *>(list) + list->headerSize);
}

const AliasEntryOffsets *entriesOf(const AliasList *list) noexcept {
    return reinterpret_cast<const AliasEntryOffsets *>(reinterpret_cast<const unsigned char *>(list) +
                                                       list->headerSize);
}

const char *textAt(const AliasList *list, std::uint32_t offset) noexcept {
    return reinterpret_cast<const char *>(list) + offset;
}

// A heap block released at scope exit.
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

// Whether `earlier` sorts before `later` or equals it, for tokens without
// NUL bytes: then the text is the whole token, and the order is strcmp's.
bool tokensAscend(const Token &earlier, const Token &later) noexcept {
    const std::size_t common = std::min(earlier.length, later.length);
    const int order = std::memcmp(earlier.start, later.start, common);
    return order < 0 || (order == 0 && earlier.length <= later.length);
}

// The stored length of a token: up to its first NUL, which ends the text.
std::size_t storedLength(const Token &token) noexcept {
    const void *nul = std::memchr(token.start, '\0', token.length);
    return nul != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char *>(nul) - token.start)
                          : token.length;
}

} // namespace

std::optional<std::uint32_t> aliasBlockSize(std::uint64_t recordCount, std::uint64_t textBytes) noexcept {
    if (recordCount > largestWord || textBytes > largestWord) {
        return std::nullopt;
    }
    const std::uint64_t blockSize = headerBytes + recordCount * entryBytes + textBytes; // below 2^36
    if (blockSize > largestWord || blockSize > largestSize) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(blockSize);
}

const char *aliasNameAt(const AliasList *list, std::uint32_t index) noexcept {
    return textAt(list, entriesOf(list)[index].name);
}

const char *aliasValueAt(const AliasList *list, std::uint32_t index) noexcept {
    return textAt(list, entriesOf(list)[index].value);
}

AliasList *buildAliasList(const unsigned char *text, std::uint64_t size, std::size_t prefixBytes) noexcept {
    if (size > largestSize || (text == nullptr && size != 0)) {
        return nullptr;
    }

    // First pass: count, measure the stored texts, and see whether the
    // names already ascend, as in the generated lists; the text is only
    // read. A NUL byte anywhere leaves that question to the sort, which
    // compares the stored names.
    const auto textSize = static_cast<std::size_t>(size);
    const bool holdsNul = textSize != 0 && std::memchr(text, '\0', textSize) != nullptr;
    std::uint64_t recordCount = 0;
    std::uint64_t longestName = 0;
    std::uint64_t longestValue = 0;
    std::uint64_t textBytes = 0;
    bool inOrder = !holdsNul;
    Token previousName;
    alias_text::forEachEntry(text, textSize, [&](const Token &name, const Token &value) noexcept {
        inOrder = inOrder && (recordCount == 0 || tokensAscend(previousName, name));
        previousName = name;
        ++recordCount;
        longestName = std::max<std::uint64_t>(longestName, name.length);
        longestValue = std::max<std::uint64_t>(longestValue, value.length);
        textBytes += holdsNul ? storedLength(name) + storedLength(value) + 2 : name.length + value.length + 2;
    });
    const std::optional<std::uint32_t> blockSize = aliasBlockSize(recordCount, textBytes);
    if (!blockSize || longestName > largestWord || longestValue > largestWord) {
        return nullptr; // the header's 32-bit words cannot describe it: as good as no memory
    }

    // The block, byte by byte (offsets from its start, all words in host order):
    //    0  reserved      0
    //    4  blockSize     28 + recordCount * 8 + the bytes of the texts
    //    8  entrySize     8
    //   12  headerSize    28
    //   16  recordCount
    //   20  longestName   longest name token, NUL bytes inside it included
    //   24  longestValue  likewise for values
    //   28  entry i at 28 + i * 8: the offsets of its name and its value
    //   28 + recordCount * 8: the texts, name then value, each with a NUL,
    //       in file order; a token's NUL bytes end its stored text early.
    auto *const heapBlock = static_cast<unsigned char *>(platform::allocate(prefixBytes + *blockSize));
    if (heapBlock == nullptr) {
        return nullptr;
    }
    auto *list = reinterpret_cast<AliasList *>(heapBlock + prefixBytes);
    list->reserved = 0;
    list->blockSize = *blockSize;
    list->entrySize = entryBytes;
    list->headerSize = headerBytes;
    list->recordCount = static_cast<std::uint32_t>(recordCount);
    list->longestName = static_cast<std::uint32_t>(longestName);
    list->longestValue = static_cast<std::uint32_t>(longestValue);

    // Second pass: the same entries again, each into its entry and texts.
    AliasEntryOffsets *entry = entriesOf(list);
    auto *const base = reinterpret_cast<unsigned char *>(list);
    std::uint32_t at = headerBytes + list->recordCount * entryBytes;
    std::uint64_t filled = 0;
    const auto store = [&](const Token &token) noexcept {
        const std::uint32_t start = at;
        const std::size_t length = holdsNul ? storedLength(token) : token.length;
        std::memcpy(base + at, token.start, length);
        base[at + length] = '\0';
        at += static_cast<std::uint32_t>(length + 1);
        return start;
    };
    alias_text::forEachEntry(text, textSize, [&](const Token &name, const Token &value) noexcept {
        if (filled == recordCount) {
            return;
        }
        entry->name = store(name);
        entry->value = store(value);
        ++entry;
        ++filled;
    });

    if (!inOrder) {
        // Moving 8-byte entries, never the texts; strcmp orders as the
        // search does: unsigned bytes, a name before the longer names that
        // begin with it.
        AliasEntryOffsets *const first = entriesOf(list);
        std::sort(first, first + list->recordCount, [list](const AliasEntryOffsets &a, const AliasEntryOffsets &b) {
            return std::strcmp(textAt(list, a.name), textAt(list, b.name)) < 0;
        });
    }
    return list;
}

AliasList *loadAliasListAt(const char *path, std::optional<platform::FileIdentity> *identity,
                           std::size_t prefixBytes) noexcept {
    platform::InputFile file = platform::InputFile::open(path);
    if (!file || !file.seekToEnd()) {
        return nullptr;
    }
    const std::optional<std::uint64_t> size = file.position();
    if (!size || !file.seekToStart() || *size > largestSize || *size > largestAliasListFile) {
        return nullptr;
    }
    const auto textSize = static_cast<std::size_t>(*size);
    const HeapBuffer text(textSize);
    if (!text) {
        return nullptr;
    }
    // One read of the whole file; an empty file fails here, as no item arrives.
    if (!file.readItem(text.bytes(), textSize)) {
        return nullptr;
    }
    if (identity != nullptr) {
        *identity = file.identity();
    }
    file.close();
    return buildAliasList(text.bytes(), textSize, prefixBytes);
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
    AliasList *loaded = loadAliasListAt(path, nullptr);
    if (loaded == nullptr) {
        return aliasNotLoaded;
    }
    *list = loaded;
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
    if (key == nullptr) {
        *value = nullptr;
        return aliasNotFound;
    }
    // Halving: the window holds `remaining` entries from `first` on, and its
    // probe is the entry at index remaining / 2 within it.
    const AliasEntryOffsets *const entries = entriesOf(list);
    std::uint32_t first = 0;
    std::uint32_t remaining = list->recordCount;
    while (remaining != 0) {
        const std::uint32_t probe = first + remaining / 2;
        // strcmp orders as the sort did: unsigned bytes, shorter names first.
        const int order = std::strcmp(key, textAt(list, entries[probe].name));
        if (order == 0) {
            *value = textAt(list, entries[probe].value);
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
