// Compact alias lists: one streaming pass that proves the generated shape
// and writes front-coded names, and the lookup over them.
#include "discovery/compact_alias_list.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <utility>

#include "discovery/alias_entry_reader.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvid {
namespace {

// The pieces the text is read in: large enough that the reads cost little
// more than one read of the whole, small enough that the same few pages of
// the heap take every piece.
constexpr std::size_t pieceBytes = std::size_t{32} << 10;
constexpr std::uint32_t headerBytes = sizeof(AliasList);
constexpr std::size_t valueBytesMost = 4096;
constexpr unsigned char blank = 0x20;

// Behind the list's header: where the other parts lie, as offsets from the
// list's start. The front-coded entries follow these words; each is the
// length it shares with the name before it, the length of the rest, the
// rest, and the number of its value. Entry k * compactRestartEvery shares
// nothing and begins at restart k. Each value is NUL-terminated.
struct CompactParts {
    std::uint32_t restartCount;
    std::uint32_t restartsAt; // restartCount 32-bit offsets of the restart entries
    std::uint32_t valuesAt;   // valueCount 32-bit offsets of the values
    std::uint32_t valueCount;
};
constexpr std::uint32_t entriesAt = headerBytes + sizeof(CompactParts);
static_assert(entriesAt % 4 == 0);

const unsigned char *bytesOf(const AliasList *list) noexcept { return reinterpret_cast<const unsigned char *>(list); }

const CompactParts &partsOf(const AliasList *list) noexcept {
    return *reinterpret_cast<const CompactParts *>(bytesOf(list) + headerBytes);
}

std::uint32_t wordAt(const AliasList *list, std::uint32_t offset, std::uint32_t index) noexcept {
    std::uint32_t word = 0;
    std::memcpy(&word, bytesOf(list) + offset + std::size_t{index} * 4, sizeof word);
    return word;
}

// strcmp's order for tokens without NUL bytes: unsigned bytes, a name
// before the longer names that begin with it.
int compareTokens(const unsigned char *a, std::size_t aLength, const unsigned char *b, std::size_t bLength) noexcept {
    const int order = std::memcmp(a, b, std::min(aLength, bLength));
    if (order != 0) {
        return order;
    }
    return aLength < bLength ? -1 : (aLength > bLength ? 1 : 0);
}

// How many leading bytes `name` shares with `previous` (of which `limit`
// are compared); `name` may be read up to `textEnd`, `previous` has 16
// bytes of room behind `limit`.
std::size_t sharedPrefix(const unsigned char *previous, const unsigned char *name, std::size_t limit,
                         const unsigned char *textEnd) noexcept {
    std::size_t shared = 0;
#if defined(__SSE2__)
    while (shared < limit && textEnd - (name + shared) >= 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(previous + shared));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(name + shared));
        const auto differ = static_cast<unsigned>(~_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))) & 0xFFFFu;
        if (differ != 0) {
            return std::min(limit, shared + static_cast<std::size_t>(std::countr_zero(differ)));
        }
        shared += 16;
    }
    shared = std::min(shared, limit);
#endif
    while (shared < limit && previous[shared] == name[shared]) {
        ++shared;
    }
    return shared;
}

// Tokens are copied and compared sixteen bytes at a time where the text
// has that many bytes behind the token; the copies may write that many
// bytes behind their end.
constexpr std::size_t tokenSlack = 32;

// Bytes that begin no name or value of the fast reading: those up to 0x20
// (white space, or what ends a token there), "#" (a comment) and ";" (the
// list's end).
constexpr std::array<bool, 256> noTokenOpeners = [] {
    std::array<bool, 256> table{};
    for (int byte = 0; byte <= 0x20; ++byte) {
        table[static_cast<std::size_t>(byte)] = true;
    }
    table['#'] = true;
    table[';'] = true;
    return table;
}();
[[gnu::always_inline]] inline bool opensNoToken(unsigned char byte) noexcept { return noTokenOpeners[byte]; }

[[gnu::always_inline]] inline void copyToken(unsigned char *to, const unsigned char *from, std::size_t length, const unsigned char *textEnd) noexcept {
#if defined(__SSE2__)
    if (static_cast<std::size_t>(textEnd - from) >= length + tokenSlack) {
        for (std::size_t done = 0; done < length; done += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + done),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + done)));
        }
        return;
    }
#endif
    std::memcpy(to, from, length);
}

// Whether the `length` bytes at `kept` (with sixteen readable bytes) and
// at `token` are the same, for the common short token; false sends the
// caller to the full comparison.
[[gnu::always_inline]] inline bool sameShortToken(const unsigned char *kept, const unsigned char *token, std::size_t length,
                    const unsigned char *textEnd) noexcept {
#if defined(__SSE2__)
    if (length <= 16 && textEnd - token >= 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kept));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(token));
        const auto equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
        const unsigned wanted = (1u << length) - 1u;
        return (equal & wanted) == wanted;
    }
#endif
    (void)kept;
    (void)token;
    (void)length;
    (void)textEnd;
    return false;
}

// The pass over the text, piece by piece: each accepted entry is written
// into the block at once; the first line out of shape ends the pass.
class CompactWriter {
public:
    CompactWriter(unsigned char *list, std::size_t entriesBound) noexcept
        : list_(list), out_(list + entriesAt),
          restarts_(list + (entriesAt + entriesBound + 3) / 4 * 4) {}

    enum class Line { taken, needsMore, refused };

    // Reads the line at `line` within [line, end); `final` when no text
    // follows `end`. On `taken`, `line` moves behind it.
    [[gnu::always_inline]] Line takeLine(const unsigned char *&line, const unsigned char *end, bool final) noexcept {
        const unsigned char first = *line;
        if (first == alias_text::lineFeed) {
            ++line;
            return Line::taken;
        }
        if (first == '#') {
            const void *feed = std::memchr(line, alias_text::lineFeed, static_cast<std::size_t>(end - line));
            if (feed == nullptr) {
                if (!final) {
                    return Line::needsMore;
                }
                line = end;
                return Line::taken;
            }
            line = static_cast<const unsigned char *>(feed) + 1;
            return Line::taken;
        }
        if (alias_text::beginsNoEntry(first)) {
            return Line::refused;
        }
        const unsigned char *nameEnd = alias_text::findWhiteSpace(line, end);
        if (nameEnd == end || nameEnd + 1 == end) {
            return final ? Line::refused : Line::needsMore;
        }
        const unsigned char *value = nameEnd + 1;
        if (*nameEnd != blank || alias_text::beginsNoEntry(*value)) {
            return Line::refused;
        }
        const unsigned char *valueEnd = alias_text::findWhiteSpace(value, end);
        if (valueEnd == end) {
            if (!final) {
                return Line::needsMore;
            }
        } else if (*valueEnd != alias_text::lineFeed) {
            return Line::refused;
        }
        if (!takeEntry(line, static_cast<std::size_t>(nameEnd - line), value,
                       static_cast<std::size_t>(valueEnd - value), end)) {
            return Line::refused;
        }
        line = valueEnd == end ? end : valueEnd + 1;
        return Line::taken;
    }

    // The common lines, "NAME VALUE" and a line feed within 64 bytes, one
    // after the other while `shortLineRoom` bytes stand behind each: both
    // ends from one classification, the name's shared length from one
    // comparison with the name before, the value compared with the last
    // one. Stops at the first line of another kind (the caller reads it by
    // takeLine) and before the last bytes of the piece; false when a line
    // proves the text out of order or with too many values.
    static constexpr std::ptrdiff_t shortLineRoom = 128;

    bool takeShortLines(const unsigned char *&line, const unsigned char *end) noexcept {
#if defined(__SSE2__)
        const unsigned char *previous = previous_.data(); // 64 readable bytes
        std::size_t previousLength = previousLength_;
        unsigned char *out = out_;
        std::uint32_t count = count_;
        std::size_t longestName = longestName_;
        std::size_t longestValue = longestValue_;
        unsigned char *const list = list_;
        unsigned char *const restarts = restarts_;
        // The last value, kept in registers: the stores of the entries could
        // otherwise be any byte of this writer, and every use would load it again.
        auto lastValue = static_cast<unsigned char>(lastValue_);
        std::size_t lastValueLength = lastValue_ < valueCount_ ? valueLength_[lastValue_] : compactTokenLongest + 1;
        __m128i lastValueBytes =
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(valueBytes_.data() + (lastValue_ < valueCount_ ? valueStart_[lastValue_] : 0)));
        std::uint32_t untilRestart = (compactRestartEvery - count % compactRestartEvery) % compactRestartEvery;
        const __m128i controlTop = _mm_set1_epi8(0x20);
        bool fits = true; // false: out of order, or too many values
        while (end - line >= shortLineRoom) {
            const __m128i q0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line));
            const __m128i q1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + 16));
            // Bytes up to 0x20: the blank and the line feed among them; any
            // other such byte sends the line to the general reading.
            const auto low = [&](__m128i q) {
                return static_cast<std::uint64_t>(
                    static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(q, controlTop), q))));
            };
            std::uint64_t stops = low(q0) | low(q1) << 16;
            if ((stops & (stops - 1)) == 0) {
                const __m128i q2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + 32));
                const __m128i q3 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + 48));
                stops |= low(q2) << 32 | low(q3) << 48;
            }
            const std::uint64_t afterName = stops & (stops - 1);
            if (afterName == 0) {
                break;
            }
            const auto nameLength = static_cast<std::size_t>(std::countr_zero(stops));
            const auto valueEnd = static_cast<std::size_t>(std::countr_zero(afterName));
            // A line that begins with a stop, or a value that does, is caught by its first byte.
            if (line[nameLength] != blank || line[valueEnd] != alias_text::lineFeed ||
                (opensNoToken(line[0]) | opensNoToken(line[nameLength + 1]))) {
                break;
            }
            // The shared length, from the first 32 bytes and, when they all
            // agree, the next 32.
            const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(previous));
            const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(previous + 16));
            std::uint32_t differ = ~(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(q0, p0))) |
                                     static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(q1, p1))) << 16);
            std::size_t shared = 0;
            if (differ == 0) {
                const __m128i q2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + 32));
                const __m128i q3 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + 48));
                const __m128i p2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(previous + 32));
                const __m128i p3 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(previous + 48));
                differ = ~(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(q2, p2))) |
                           static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(q3, p3))) << 16);
                shared = 32;
            }
            shared += differ == 0 ? 32 : static_cast<std::size_t>(std::countr_zero(differ));
            // Names hold bytes above 0x20 only, and a byte up to 0x20 stands
            // behind each (the blank here, and behind the name before), so the
            // first difference decides the order; none within the shorter
            // name and its end means the same name twice. Before the first
            // entry the name before is empty.
            if (shared > std::min(nameLength, previousLength) || line[shared] <= previous[shared]) {
                fits = false;
                break;
            }
            const unsigned char *value = line + nameLength + 1;
            const std::size_t valueLength = valueEnd - nameLength - 1;
            const __m128i valueBytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(value));
            const auto valueSame = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(valueBytes, lastValueBytes)));
            const unsigned valueMask = (1u << (valueLength & 15)) - 1u;
            if (valueLength != lastValueLength || valueLength > 15 || (valueSame & valueMask) != valueMask) {
                const std::optional<unsigned char> interned = internValue(value, valueLength, end);
                if (!interned) {
                    fits = false;
                    break;
                }
                lastValue = *interned;
                lastValueLength = valueLength;
                lastValueBytes = valueBytes;
                if (valueLength > 15) {
                    lastValueLength = compactTokenLongest + 1; // compared by internValue each time
                }
            }
            const unsigned char valueId = lastValue;
            std::size_t written = shared;
            if (untilRestart == 0) {
                const auto at = static_cast<std::uint32_t>(out - list);
                std::memcpy(restarts + std::size_t{count / compactRestartEvery} * 4, &at, sizeof at);
                written = 0;
                untilRestart = compactRestartEvery;
            }
            --untilRestart;
            const std::size_t rest = nameLength - written;
            out[0] = static_cast<unsigned char>(written);
            out[1] = static_cast<unsigned char>(rest);
            // The rest is below 64 bytes, and 64 bytes behind it are readable.
            for (std::size_t done = 0; done < rest; done += 16) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 + done),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + written + done)));
            }
            out[2 + rest] = valueId;
            out += 3 + rest;
            ++count;
            longestName = std::max(longestName, nameLength);
            longestValue = std::max(longestValue, valueLength);
            previous = line;
            previousLength = nameLength;
            line += valueEnd + 1;
        }
        if (previous != previous_.data()) {
            std::memcpy(previous_.data(), previous, previousLength);
            previous_[previousLength] = blank;
        }
        previousLength_ = previousLength;
        lastValue_ = lastValue;
        out_ = out;
        count_ = count;
        longestName_ = longestName;
        longestValue_ = longestValue;
        return fits;
#else
        (void)line;
        (void)end;
        return true;
#endif
    }

    // Puts the restarts and the values behind the entries and fills the
    // header; the list's size in bytes.
    std::uint32_t finish(std::uint64_t textSize) noexcept {
        const auto restartsAt = static_cast<std::uint32_t>((out_ - list_ + 3) / 4 * 4);
        const std::uint32_t restartCount = (count_ + compactRestartEvery - 1) / compactRestartEvery;
        std::memmove(list_ + restartsAt, restarts_, std::size_t{restartCount} * 4);
        const std::uint32_t valuesAt = restartsAt + restartCount * 4;
        std::uint32_t valueText = valuesAt + valueCount_ * 4;
        for (std::uint32_t id = 0; id < valueCount_; ++id) {
            std::memcpy(list_ + valuesAt + std::size_t{id} * 4, &valueText, sizeof valueText);
            std::memcpy(list_ + valueText, valueBytes_.data() + valueStart_[id], valueLength_[id]);
            list_[valueText + valueLength_[id]] = '\0';
            valueText += valueLength_[id] + 1;
        }
        const CompactParts parts{restartCount, restartsAt, valuesAt, valueCount_};
        std::memcpy(list_ + headerBytes, &parts, sizeof parts);
        // The general form's size, so that the cache treats both alike.
        const std::uint64_t generalSize = headerBytes + (textSize + 1 + 3) / 4 * 4 + std::uint64_t{count_} * 8;
        const AliasList header{0,
                               static_cast<std::uint32_t>(generalSize),
                               0, // no entries of offsets: the compact form
                               entriesAt,
                               count_,
                               static_cast<std::uint32_t>(longestName_),
                               static_cast<std::uint32_t>(longestValue_)};
        std::memcpy(list_, &header, sizeof header);
        return valueText;
    }

private:
    [[gnu::always_inline]] bool takeEntry(const unsigned char *name, std::size_t nameLength, const unsigned char *value,
                   std::size_t valueLength, const unsigned char *textEnd) noexcept {
        if (nameLength > compactTokenLongest || valueLength > compactTokenLongest) {
            return false;
        }
        // The fast reading orders names by bytes above 0x20 only.
        for (std::size_t at = 0; at < nameLength; ++at) {
            if (name[at] <= blank) {
                return false;
            }
        }
        const std::size_t limit = std::min(nameLength, previousLength_);
        const std::size_t shared = sharedPrefix(previous_.data(), name, limit, textEnd);
        if (count_ != 0) {
            const bool ascends = shared < limit ? name[shared] > previous_[shared] : nameLength > previousLength_;
            if (!ascends) {
                return false; // out of order, or a name twice: the general form decides
            }
        }
        const std::optional<unsigned char> valueId = internValue(value, valueLength, textEnd);
        if (!valueId) {
            return false;
        }
        copyToken(previous_.data() + shared, name + shared, nameLength - shared, textEnd);
        previous_[nameLength] = blank;
        previousLength_ = nameLength;
        emit(name, nameLength, shared, *valueId, textEnd);
        longestName_ = std::max(longestName_, nameLength);
        longestValue_ = std::max(longestValue_, valueLength);
        return true;
    }

    // Writes the entry: a restart shares nothing with the name before.
    [[gnu::always_inline]] void emit(const unsigned char *name, std::size_t nameLength, std::size_t shared,
                                     unsigned char valueId, const unsigned char *textEnd) noexcept {
        std::size_t written = shared;
        if (count_ % compactRestartEvery == 0) {
            const auto at = static_cast<std::uint32_t>(out_ - list_);
            std::memcpy(restarts_ + std::size_t{count_ / compactRestartEvery} * 4, &at, sizeof at);
            written = 0;
        }
        out_[0] = static_cast<unsigned char>(written);
        out_[1] = static_cast<unsigned char>(nameLength - written);
        copyToken(out_ + 2, name + written, nameLength - written, textEnd);
        out_[2 + nameLength - written] = valueId;
        out_ += 3 + nameLength - written;
        ++count_;
    }

    // The number of the value, given it for the first time; nothing when
    // there would be too many.
    [[gnu::always_inline]] std::optional<unsigned char> internValue(const unsigned char *value, std::size_t length,
                                                                   const unsigned char *textEnd) noexcept {
        const auto same = [&](std::uint32_t id) {
            return valueLength_[id] == length && std::memcmp(valueBytes_.data() + valueStart_[id], value, length) == 0;
        };
        if (lastValue_ < valueCount_ && valueLength_[lastValue_] == length &&
            sameShortToken(valueBytes_.data() + valueStart_[lastValue_], value, length, textEnd)) {
            return static_cast<unsigned char>(lastValue_);
        }
        if (lastValue_ < valueCount_ && same(lastValue_)) {
            return static_cast<unsigned char>(lastValue_);
        }
        for (std::uint32_t id = 0; id < valueCount_; ++id) {
            if (same(id)) {
                lastValue_ = id;
                return static_cast<unsigned char>(id);
            }
        }
        if (valueCount_ == compactValuesMost || valueBytesUsed_ + length > valueBytesMost) {
            return std::nullopt;
        }
        valueStart_[valueCount_] = static_cast<std::uint16_t>(valueBytesUsed_);
        valueLength_[valueCount_] = static_cast<std::uint16_t>(length);
        std::memcpy(valueBytes_.data() + valueBytesUsed_, value, length);
        valueBytesUsed_ += length;
        lastValue_ = valueCount_;
        return static_cast<unsigned char>(valueCount_++);
    }

    unsigned char *list_;
    unsigned char *out_;      // where the next entry goes
    unsigned char *restarts_; // where the restarts wait, behind the room for entries
    std::uint32_t count_ = 0;
    std::size_t longestName_ = 0;
    std::size_t longestValue_ = 0;
    std::array<unsigned char, compactTokenLongest + 16> previous_{};
    std::size_t previousLength_ = 0;
    std::array<unsigned char, valueBytesMost + 16> valueBytes_{};
    std::array<std::uint16_t, compactValuesMost> valueStart_{};
    std::array<std::uint16_t, compactValuesMost> valueLength_{};
    std::uint32_t valueCount_ = 0;
    std::uint32_t lastValue_ = compactValuesMost;
    std::size_t valueBytesUsed_ = 0;
};

// Frees a heap block unless it was handed on.
struct BlockGuard {
    void *block;
    ~BlockGuard() { platform::release(block); }
    void *handOn() noexcept { return std::exchange(block, nullptr); }
};

// The compact list of a text of `size` bytes that readPiece(destination,
// bytes) delivers in order, or null.
// The compact list of a text of `size` bytes that readPiece(destination,
// bytes) delivers in order; or why there is none.
constexpr CompactLoad otherShape{nullptr, true};

template <typename ReadPiece>
CompactLoad buildCompact(std::uint64_t size, std::size_t prefixBytes, ReadPiece readPiece) noexcept {
    if (size == 0 || size > largestAliasListFile) {
        return otherShape; // the general load gives these their answers
    }
    // Each entry takes a line of at least three bytes and at most one byte
    // more than its line in the entries; restarts and values come behind.
    const std::uint64_t entriesMost = size / 3 + 1;
    const std::uint64_t entriesBound = size + entriesMost + tokenSlack;
    const std::uint64_t restartsBound = (entriesMost / compactRestartEvery + 1) * 4;
    const std::uint64_t valuesBound = compactValuesMost * 4 + valueBytesMost + compactValuesMost;
    const std::uint64_t listBound = entriesAt + entriesBound + 3 + restartsBound + valuesBound;
    BlockGuard piece{platform::allocate(pieceBytes)};
    BlockGuard block{platform::allocate(static_cast<std::size_t>(prefixBytes + listBound))};
    if (piece.block == nullptr || block.block == nullptr) {
        return {}; // no memory: no list, as the general load would find
    }
    auto *const text = static_cast<unsigned char *>(piece.block);
    auto *const list = static_cast<unsigned char *>(block.block) + prefixBytes;
    CompactWriter writer(list, static_cast<std::size_t>(entriesBound));

    std::uint64_t unread = size;
    std::size_t carried = 0; // the start of a line, kept from the last piece
    for (;;) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(pieceBytes - carried, unread));
        if (wanted == 0) {
            return otherShape; // a line longer than a piece
        }
        if (!readPiece(text + carried, wanted)) {
            return {};
        }
        if (std::memchr(text + carried, '\0', wanted) != nullptr) {
            return otherShape;
        }
        unread -= wanted;
        const bool final = unread == 0;
        const unsigned char *const end = text + carried + wanted;
        const unsigned char *line = text;
        while (line != end) {
            if (!writer.takeShortLines(line, end)) {
                return otherShape;
            }
            if (line == end) {
                break;
            }
            const CompactWriter::Line outcome = writer.takeLine(line, end, final);
            if (outcome == CompactWriter::Line::refused) {
                return otherShape;
            }
            if (outcome == CompactWriter::Line::needsMore) {
                break;
            }
        }
        if (final) {
            break;
        }
        carried = static_cast<std::size_t>(end - line);
        std::memmove(text, line, carried);
    }
    const std::uint32_t listBytes = writer.finish(size);
    auto *const kept = static_cast<unsigned char *>(platform::shrink(block.handOn(), prefixBytes + listBytes));
    return {reinterpret_cast<AliasList *>(kept + prefixBytes), false};
}

} // namespace

CompactLoad loadCompactAliasListAt(const char *path, std::optional<platform::FileIdentity> *identity,
                                   std::size_t prefixBytes) noexcept {
    platform::InputFile file = platform::InputFile::open(path);
    if (!file || !file.seekToEnd()) {
        return {};
    }
    const std::optional<std::uint64_t> size = file.position();
    if (!size || !file.seekToStart()) {
        return {};
    }
    const CompactLoad load = buildCompact(*size, prefixBytes, [&file](unsigned char *destination, std::size_t bytes) {
        return file.readItem(destination, bytes);
    });
    if (load.list != nullptr && identity != nullptr) {
        *identity = file.identity();
    }
    return load;
}

AliasList *buildCompactAliasList(const unsigned char *text, std::size_t size) noexcept {
    if (text == nullptr) {
        return nullptr;
    }
    std::size_t given = 0;
    return buildCompact(size, 0, [&](unsigned char *destination, std::size_t bytes) {
        std::memcpy(destination, text + given, bytes);
        given += bytes;
        return true;
    }).list;
}

bool isCompactAliasList(const AliasList *list) noexcept { return list->entrySize == 0; }

int lookupCompactAlias(const char *key, const char **value, const AliasList *list) noexcept {
    *value = nullptr;
    const std::size_t keyLength = std::strlen(key);
    if (keyLength > compactTokenLongest) {
        return aliasNotFound;
    }
    const auto *const wanted = reinterpret_cast<const unsigned char *>(key);
    const CompactParts &parts = partsOf(list);
    // The last restart whose name is not after the key, by halving.
    std::uint32_t low = 0;
    std::uint32_t high = parts.restartCount;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        const unsigned char *entry = bytesOf(list) + wordAt(list, parts.restartsAt, middle);
        if (compareTokens(entry + 2, entry[1], wanted, keyLength) <= 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low == 0) {
        return aliasNotFound;
    }
    const std::uint32_t restart = low - 1;
    const std::uint32_t first = restart * compactRestartEvery;
    const std::uint32_t last = std::min(list->recordCount, first + compactRestartEvery);
    const unsigned char *entry = bytesOf(list) + wordAt(list, parts.restartsAt, restart);
    std::array<unsigned char, compactTokenLongest> name{};
    for (std::uint32_t index = first; index < last; ++index) {
        const std::size_t shared = entry[0];
        const std::size_t rest = entry[1];
        std::memcpy(name.data() + shared, entry + 2, rest);
        const int order = compareTokens(name.data(), shared + rest, wanted, keyLength);
        if (order == 0) {
            *value = reinterpret_cast<const char *>(bytesOf(list) + wordAt(list, parts.valuesAt, entry[2 + rest]));
            return aliasFound;
        }
        if (order > 0) {
            break;
        }
        entry += 3 + rest;
    }
    return aliasNotFound;
}

} // namespace corvid
