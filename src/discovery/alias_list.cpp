// Alias lists: "iconv.lst" text read into one block, its names and values
// terminated where they stand and found through sorted entries behind it,
// and searching it by halving.
#include "discovery/alias_list.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "discovery/alias_entry_reader.hpp"
#include "discovery/compact_alias_list.hpp"
#include "platform/platform.hpp"

namespace corvid {
namespace {

constexpr std::size_t pathCapacity = 1024;
constexpr std::uint32_t headerBytes = sizeof(AliasList);
constexpr std::uint32_t entryBytes = sizeof(AliasEntryOffsets);
constexpr std::uint64_t largestWord = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t largestSize = std::numeric_limits<std::size_t>::max();

using alias_text::Token;

const AliasEntryOffsets *entriesOf(const AliasList *list) noexcept {
    return reinterpret_cast<const AliasEntryOffsets *>(reinterpret_cast<const unsigned char *>(list) +
                                                       list->headerSize);
}

const char *textAt(const AliasList *list, std::uint32_t offset) noexcept {
    return reinterpret_cast<const char *>(list) + offset;
}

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

namespace {

// The text region: the file's bytes and one more, for the NUL that ends a
// value standing at the very end, rounded up so that the entries behind it
// are aligned.
std::uint64_t textRegionFor(std::uint64_t size) noexcept { return (size + 1 + 3) / 4 * 4; }

// The most entries a text can hold: each takes a name, a blank and a value,
// and a white-space byte before the next one.
std::uint64_t mostEntriesFor(std::uint64_t size) noexcept { return (size + 1) / 4 + 1; }

// A heap block for a list of a text of `size` bytes, room for the most
// entries included, or null.
unsigned char *allocateForText(std::uint64_t size, std::size_t prefixBytes) noexcept {
    const std::optional<std::uint32_t> room = aliasBlockSize(mostEntriesFor(size), textRegionFor(size));
    if (!room || *room > largestSize - prefixBytes) {
        return nullptr;
    }
    return static_cast<unsigned char *>(platform::allocate(prefixBytes + *room));
}

// The list over a text that already stands in its block, at byte 28 of the
// list: one reading of the entries, which NUL-terminates each name and value
// where it stands and writes their offsets behind the text; then the block
// gives back the room for entries the text did not hold.
AliasList *parseInPlace(unsigned char *heapBlock, std::size_t prefixBytes, std::size_t size) noexcept {
    auto *list = reinterpret_cast<AliasList *>(heapBlock + prefixBytes);
    unsigned char *const text = heapBlock + prefixBytes + headerBytes;
    text[size] = '\0';
    const auto textRegion = static_cast<std::uint32_t>(textRegionFor(size));
    auto *const entries = reinterpret_cast<AliasEntryOffsets *>(text + textRegion);

    // Whether the names already ascend, as in the generated lists, is seen
    // on the way; a NUL byte anywhere leaves that question to the sort,
    // which compares the stored names.
    const bool holdsNul = size != 0 && std::memchr(text, '\0', size) != nullptr;
    bool inOrder = !holdsNul;
    std::uint32_t count = 0;
    std::uint64_t longestName = 0;
    std::uint64_t longestValue = 0;
    Token previousName;
    // The byte behind a value may still be read by the reader (it looks for
    // the white space after a token), so its NUL waits for the next entry;
    // the byte behind a name lies behind the reader once its value is found.
    unsigned char *valueEndWaiting = nullptr;
    alias_text::forEachEntry(text, size, [&](const Token &name, const Token &value) noexcept {
        inOrder = inOrder && (count == 0 || tokensAscend(previousName, name));
        previousName = name;
        longestName = std::max<std::uint64_t>(longestName, name.length);
        longestValue = std::max<std::uint64_t>(longestValue, value.length);
        if (valueEndWaiting != nullptr) {
            *valueEndWaiting = '\0';
        }
        text[name.start - text + name.length] = '\0';
        valueEndWaiting = text + (value.start - text) + value.length;
        const auto at = [&](const unsigned char *start) {
            return static_cast<std::uint32_t>(headerBytes + static_cast<std::size_t>(start - text));
        };
        entries[count++] = {at(name.start), at(value.start)};
    });
    if (valueEndWaiting != nullptr) {
        *valueEndWaiting = '\0';
    }

    const std::uint32_t blockSize = headerBytes + textRegion + count * entryBytes;
    list->reserved = 0;
    list->blockSize = blockSize;
    list->entrySize = entryBytes;
    list->headerSize = headerBytes + textRegion;
    list->recordCount = count;
    list->longestName = static_cast<std::uint32_t>(longestName);
    list->longestValue = static_cast<std::uint32_t>(longestValue);
    if (!inOrder) {
        // Moving 8-byte entries, never the texts; strcmp orders as the
        // search does: unsigned bytes, a name before the longer names that
        // begin with it.
        std::sort(entries, entries + count, [list](const AliasEntryOffsets &a, const AliasEntryOffsets &b) {
            return std::strcmp(textAt(list, a.name), textAt(list, b.name)) < 0;
        });
    }
    auto *const kept = static_cast<unsigned char *>(platform::shrink(heapBlock, prefixBytes + blockSize));
    return reinterpret_cast<AliasList *>(kept + prefixBytes);
}

} // namespace

AliasList *buildAliasList(const unsigned char *text, std::uint64_t size, std::size_t prefixBytes) noexcept {
    if (size > largestSize || (text == nullptr && size != 0)) {
        return nullptr;
    }
    unsigned char *const heapBlock = allocateForText(size, prefixBytes);
    if (heapBlock == nullptr) {
        return nullptr;
    }
    if (size != 0) {
        std::memcpy(heapBlock + prefixBytes + headerBytes, text, static_cast<std::size_t>(size));
    }
    return parseInPlace(heapBlock, prefixBytes, static_cast<std::size_t>(size));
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
    unsigned char *const heapBlock = allocateForText(*size, prefixBytes);
    if (heapBlock == nullptr) {
        return nullptr;
    }
    // One read of the whole file, straight into its place in the list; an
    // empty file fails here, as no item arrives.
    const auto textSize = static_cast<std::size_t>(*size);
    if (!file.readItem(heapBlock + prefixBytes + headerBytes, textSize)) {
        platform::release(heapBlock);
        return nullptr;
    }
    if (identity != nullptr) {
        *identity = file.identity();
    }
    file.close();
    return parseInPlace(heapBlock, prefixBytes, textSize);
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
    if (isCompactAliasList(list)) {
        return lookupCompactAlias(key, value, list);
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
