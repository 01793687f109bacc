// Alias lists: parsing "iconv.lst" text into one block of sorted fixed-width
// records, and searching it by halving.
#include "discovery/alias_list.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "discovery/alias_record_sort.hpp"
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

// The first white-space byte in [from, end), or end. Tokens make up most of
// a list and every load walks them twice, so on x86-64 (where SSE2 is always
// there) sixteen bytes are classified at a time; the loop never reads
// behind `end`, as the text buffer holds exactly the file.
const unsigned char *findWhiteSpace(const unsigned char *from, const unsigned char *end) noexcept {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i tab = _mm_set1_epi8(0x09);
    const __m128i four = _mm_set1_epi8(4);
    while (end - from >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        // 0x09 to 0x0D are the bytes whose distance from 0x09, as unsigned, is at most 4.
        const __m128i distance = _mm_sub_epi8(bytes, tab);
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(distance, four), distance);
        const __m128i white = _mm_or_si128(control, _mm_cmpeq_epi8(bytes, space));
        const auto found = static_cast<unsigned>(_mm_movemask_epi8(white));
        if (found != 0) {
            return from + std::countr_zero(found);
        }
        from += 16;
    }
#endif
    while (from != end && !isWhiteSpace(*from)) {
        ++from;
    }
    return from;
}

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
            const void *commentEnd = std::memchr(cursor_, lineEnd, static_cast<std::size_t>(end_ - cursor_));
            if (commentEnd == nullptr) {
                return false;
            }
            cursor_ = static_cast<const unsigned char *>(commentEnd);
        }
        return *cursor_ != ';';
    }

    // Takes the token at the cursor and consumes the white-space byte behind it.
    Token takeToken() noexcept {
        Token token;
        token.start = cursor_;
        cursor_ = findWhiteSpace(cursor_, end_);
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

// Both passes over the text, into a new block whose records are still in
// file order.
AliasList *parseAliasList(const unsigned char *text, std::uint64_t size) noexcept {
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
    // A token's NUL bytes end its stored text early. The name slot is
    // zero-filled behind the name, so that the sort can read names eight
    // bytes at a time without meeting bytes that were never written; the
    // bytes behind the value's NUL are left as they come from the heap and
    // mean nothing.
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
        std::memset(record + name.length, 0, valueOffset - static_cast<std::size_t>(name.length));
        std::memcpy(record + valueOffset, value.start, static_cast<std::size_t>(value.length));
        record[valueOffset + value.length] = '\0';
    });

    return list;
}

} // namespace

AliasList *buildAliasList(const unsigned char *text, std::uint64_t size) noexcept {
    AliasList *list = parseAliasList(text, size);
    if (list != nullptr) {
        sortAliasRecords(list);
    }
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

    AliasList *built = parseAliasList(text.bytes(), textSize);
    if (built == nullptr) {
        return aliasNotLoaded;
    }
    // The text is spent once both passes are done: the sort may work in it.
    sortAliasRecords(built, text.bytes(), textSize);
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
