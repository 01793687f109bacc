// Reading the entries of alias-list text, by the list's rules.
//
// Every line follows them on its own: tokens are runs of bytes other than
// white space (0x09 to 0x0D and 0x20; a NUL is a token byte). A token that
// begins with "#" makes the rest of its line a comment; one that begins with
// ";" ends the whole list. The other tokens of a line pair up in order, name
// then value, and a name left without a value at the end of its line (or of
// the list) is dropped. Only a line feed ends a line: a carriage return is
// white space like a blank.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvid::alias_text {

constexpr unsigned char lineFeed = 0x0A;
constexpr unsigned char carriageReturn = 0x0D;

// Fixed byte classes: the host's locale must not change how a list reads.
constexpr bool isWhiteSpace(unsigned char byte) noexcept { return (byte >= 0x09 && byte <= 0x0D) || byte == 0x20; }

constexpr bool beginsNoEntry(unsigned char byte) noexcept { return isWhiteSpace(byte) || byte == '#' || byte == ';'; }

// The first white-space byte in [from, end), or end. Tokens make up most of
// a list and every load reads them twice, so on x86-64 (where SSE2 is always
// there) sixteen bytes are classified at a time; the loop never reads
// behind `end`, as the text buffer holds exactly the file.
inline const unsigned char *findWhiteSpace(const unsigned char *from, const unsigned char *end) noexcept {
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
    std::size_t length = 0;
};

enum class LineOutcome { listGoesOn, listEnds };

// Any line [from, lineEnd), which holds no line feed, by the rules above.
template <typename OnEntry>
LineOutcome readLine(const unsigned char *from, const unsigned char *lineEnd, const unsigned char *end,
                     OnEntry &onEntry) noexcept {
    Token name;
    bool nameWaits = false;
    for (;;) {
        while (from != lineEnd && isWhiteSpace(*from)) {
            ++from;
        }
        if (from == lineEnd || *from == '#') {
            return LineOutcome::listGoesOn;
        }
        if (*from == ';') {
            return LineOutcome::listEnds;
        }
        // The token ends at white space at the latest where its line does.
        const unsigned char *tokenEnd = findWhiteSpace(from, end);
        const Token token{from, static_cast<std::size_t>(tokenEnd - from)};
        if (nameWaits) {
            onEntry(name, token);
        } else {
            name = token;
        }
        nameWaits = !nameWaits;
        from = tokenEnd;
    }
}

// Calls onEntry(name, value) for each entry of the `size` bytes at `text`,
// in file order. Both passes of a load run this same reading over the same
// bytes, so they meet the same entries.
//
// Nearly every line of a generated list is a name, one blank, a value and a
// line feed. Such a line is taken in one step: the two token ends, found
// sixteen bytes at a time, and a few single bytes that prove the shape.
// Any other line (a comment, a blank line, a third token, a name alone) is
// read by the general rules, from its start to the line feed.
template <typename OnEntry> void forEachEntry(const unsigned char *text, std::size_t size, OnEntry onEntry) noexcept {
    if (size == 0) {
        return;
    }
    const unsigned char *const end = text + size;
    const unsigned char *line = text;
    while (line != end) {
        if (!beginsNoEntry(*line)) {
            const unsigned char *nameEnd = findWhiteSpace(line, end);
            const unsigned char *value = nameEnd + 1;
            if (nameEnd != end && *nameEnd != lineFeed && value != end && !beginsNoEntry(*value)) {
                const unsigned char *valueEnd = findWhiteSpace(value, end);
                const Token name{line, static_cast<std::size_t>(nameEnd - line)};
                const Token entryValue{value, static_cast<std::size_t>(valueEnd - value)};
                if (valueEnd == end) {
                    onEntry(name, entryValue);
                    return;
                }
                if (*valueEnd == lineFeed) {
                    onEntry(name, entryValue);
                    line = valueEnd + 1;
                    continue;
                }
                if (*valueEnd == carriageReturn && end - valueEnd >= 2 && valueEnd[1] == lineFeed) {
                    onEntry(name, entryValue);
                    line = valueEnd + 2;
                    continue;
                }
            }
        }
        const void *feed = std::memchr(line, lineFeed, static_cast<std::size_t>(end - line));
        const unsigned char *lineEnd = feed != nullptr ? static_cast<const unsigned char *>(feed) : end;
        if (readLine(line, lineEnd, end, onEntry) == LineOutcome::listEnds || lineEnd == end) {
            return;
        }
        line = lineEnd + 1;
    }
}

} // namespace corvid::alias_text
