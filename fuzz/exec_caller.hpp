// A caller of one converter exec operation, as a program converting a
// stream calls it: the text arrives in pieces, each call gets the rest of
// the current piece in a heap block of exactly its size and an output room
// of exactly `room` bytes (so AddressSanitizer sees one byte read or written
// outside), a character cut by a piece's end is carried into the next
// piece (EINVAL), a full output is emptied and the call repeated (E2BIG),
// and a refused character is stepped over (EILSEQ) to go on. Every call is
// recorded, so that two exec operations that must agree -- a fast path and
// the plain per-character loop -- can be compared call by call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "corvid/converter.h"
#include "fuzz_check.hpp"

namespace corvid::fuzz {

struct CallRecord {
    std::int32_t result = 0;
    std::int32_t error = 0; // the descriptor's field after the call
    std::uint32_t consumed = 0;
    std::uint32_t written = 0;
    std::vector<std::uint8_t> output; // the bytes written

    bool operator==(const CallRecord &) const = default;
};

// The field holds this before each call: a successful call leaves it alone.
inline constexpr std::int32_t untouchedError = 0x5A5A;

struct CallerPlan {
    std::span<const std::uint8_t> text;
    std::span<const std::size_t> pieceEnds; // ascending; the text's end is always the last
    std::size_t room = 0;
    std::size_t unit = 1; // the bytes one character takes at least: what a refused one skips
};

inline std::vector<CallRecord> runCaller(ConverterExecOperation exec, ConversionDescriptor *cd,
                                         const CallerPlan &plan) {
    std::vector<CallRecord> calls;
    const std::size_t size = plan.text.size();
    std::size_t offset = 0;
    std::size_t piece = 0;
    // Each call consumes, skips or moves to the next piece; the bound only
    // keeps a broken exec from looping.
    const std::size_t callLimit = 4 * size + plan.pieceEnds.size() + 16;
    while (offset < size && calls.size() < callLimit) {
        while (piece < plan.pieceEnds.size() && plan.pieceEnds[piece] <= offset) {
            ++piece;
        }
        const std::size_t end = piece < plan.pieceEnds.size() ? plan.pieceEnds[piece] : size;
        std::vector<std::uint8_t> in(plan.text.begin() + static_cast<std::ptrdiff_t>(offset),
                                     plan.text.begin() + static_cast<std::ptrdiff_t>(end));
        std::vector<std::uint8_t> out(plan.room);
        char *inPointer = reinterpret_cast<char *>(in.data());
        char *outPointer = reinterpret_cast<char *>(out.data());
        auto inLeft = static_cast<std::uint32_t>(in.size());
        auto outLeft = static_cast<std::uint32_t>(out.size());
        cd->header.error = untouchedError;
        CallRecord call;
        call.result = exec(cd, &inPointer, &inLeft, &outPointer, &outLeft);
        call.error = cd->header.error;
        call.consumed = static_cast<std::uint32_t>(in.size()) - inLeft;
        call.written = static_cast<std::uint32_t>(out.size()) - outLeft;
        fuzzCheck(inPointer == reinterpret_cast<char *>(in.data()) + call.consumed &&
                      outPointer == reinterpret_cast<char *>(out.data()) + call.written,
                  "each pointer moves as far as its count drops");
        fuzzCheck(call.consumed <= in.size() && call.written <= out.size(), "counts stay within the call");
        call.output.assign(out.begin(), out.begin() + call.written);
        calls.push_back(call);
        offset += call.consumed;
        if (call.result != -1) {
            fuzzCheck(call.error == untouchedError, "a successful call leaves the error field alone");
            fuzzCheck(call.consumed == in.size(), "a successful call converts all it was given");
            continue;
        }
        if (call.error == CORVID_E2BIG) {
            if (call.consumed == 0) {
                offset += plan.unit; // not even one character fits: go past it
            }
        } else if (call.error == CORVID_EINVAL && end < size) {
            ++piece; // the rest of a character follows in the next piece
        } else if (call.error == CORVID_EILSEQ) {
            offset += plan.unit;
        } else {
            break; // incomplete at the very end, or another error: the caller stops
        }
    }
    return calls;
}

// Where a fuzz input asks the text to be cut: each byte of `cuts` names a
// point as a fraction of the text.
inline std::vector<std::size_t> pieceEndsFrom(std::span<const std::uint8_t> cuts, std::size_t textSize) {
    std::vector<std::size_t> ends;
    for (const std::uint8_t cut : cuts) {
        ends.push_back(textSize * cut / 256);
    }
    std::sort(ends.begin(), ends.end());
    ends.push_back(textSize);
    return ends;
}

} // namespace corvid::fuzz
