// One exec call of a UTF-8 conversion (the UTF-8 module's, or the
// Unicode module's) on buffers the test lays out: an input
// copied to a chosen offset from a 64-byte boundary, ending where its heap
// block ends, and an output room of exactly the given size, so that the
// sanitizers see a read or write one byte outside.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "corvid/converter.h"
#include "utf8_texts.hpp"

namespace corvid::utf8_test {

// Everything a caller can see after a call.
struct CallResult {
    std::int32_t result = 0;
    std::int32_t error = 0; // the descriptor's field, which a successful call leaves alone
    std::size_t consumed = 0;
    std::size_t written = 0;
    Bytes output; // the bytes written
    bool pointersFollowCounts = true; // each pointer moved as far as its count dropped

    bool operator==(const CallResult &) const = default;
};

void PrintTo(const CallResult &call, std::ostream *os);

struct Layout {
    std::size_t inputOffset = 0;
    std::size_t outputOffset = 0;
};

// The error field holds this before each call.
constexpr std::int32_t untouchedError = 0x5A5A;

// What a call runs: an exec operation on a bare descriptor, or, for a
// family whose descriptors carry more than the header, a fresh descriptor
// for each call, whose own exec runs.
struct CallSubject {
    using Fresh = std::function<std::shared_ptr<ConversionDescriptor>()>;
    ConverterExecOperation exec = nullptr;
    Fresh fresh;

    CallSubject(ConverterExecOperation operation) : exec(operation) {}
    CallSubject(Fresh maker) : fresh(std::move(maker)) {}
};

CallResult callExec(const CallSubject &exec, const Bytes &input, std::size_t room, Layout layout = {});

// The call with input and output in one buffer of `bufferSize` bytes: the
// input copied to `inputAt`, the room from `outputAt` to the end. What the
// whole buffer holds after the call goes to `buffer`.
CallResult callExecInOneBuffer(const CallSubject &exec, const Bytes &input, std::size_t inputAt,
                               std::size_t outputAt, std::size_t bufferSize, Bytes &buffer);

// The same call, its input ending at an inaccessible page and its room
// ending at another (or starting right after one, with `inFront`): a fault
// for one byte read or written outside, in any build. False when the host
// gives no page protection.
bool callExecAtGuards(const CallSubject &exec, const Bytes &input, std::size_t room, bool inFront,
                      CallResult &call);

} // namespace corvid::utf8_test
