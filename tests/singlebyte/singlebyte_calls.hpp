// One exec call of the single-byte module on buffers the test lays out:
// the input at a chosen offset from a 64-byte boundary, ending where its
// heap block ends, and an output room of exactly the given size, so that
// the sanitizers see a read or write one byte outside; or both against
// inaccessible pages, which catch the masked vector accesses that
// AddressSanitizer does not see.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "corvid/converter.h"
#include "singlebyte_direct.hpp"
#include "singlebyte_exec.hpp"
#include "singlebyte_tables.hpp"

namespace corvid::singlebyte_test {

using Bytes = std::vector<std::uint8_t>;

// Everything a caller can see after a call, the room past what was
// written included: it must be as the call found it. (The direct
// conversions may use that room as scratch, as the UTF-8 module does: for
// them `room` holds what was written.)
struct CallResult {
    std::int32_t result = 0;
    std::int32_t error = 0; // the descriptor's field, which a successful call leaves alone
    std::size_t consumed = 0;
    std::size_t written = 0;
    bool pointersFollowCounts = true; // each pointer moved as far as its count dropped
    Bytes room;                       // the whole output room after the call

    bool operator==(const CallResult &) const = default;
};

void PrintTo(const CallResult &call, std::ostream *os);

struct Layout {
    std::size_t inputOffset = 0;
    std::size_t outputOffset = 0;
};

// A descriptor of `codeset` whose exec is `exec`, as the module's init
// builds them: one to or from UCS-2, or with `direct`, one to or from UTF-8.
class Descriptor {
  public:
    Descriptor(const bundled::SingleByteCodeset &codeset, ConverterExecOperation operation, bool direct = false);
    ConversionDescriptor *get() { return direct_ ? &directDescriptor_.base : &descriptor_.base; }
    ConverterExecOperation exec() { return get()->header.exec; }
    bool direct() const { return direct_; }

  private:
    bool direct_;
    bundled::SingleByteDescriptor descriptor_;
    bundled::DirectDescriptor directDescriptor_;
};

// The error field holds this before each call.
constexpr std::int32_t untouchedError = 0x5A5A;

CallResult callExec(Descriptor &descriptor, const Bytes &input, std::size_t room, Layout layout = {});

// The same call with its input ending at an inaccessible page and its room
// ending at another (or both starting right after one, with `inFront`).
// False when the host gives no page protection.
bool callExecAtGuards(Descriptor &descriptor, const Bytes &input, std::size_t room, bool inFront, CallResult &call);

// The same call with input and output in one buffer of `bufferSize`
// bytes, the input copied to `inputAt` and the room starting at
// `outputAt`: in place, or overlapping either way. `room` in the result is
// the whole buffer after the call.
CallResult callExecInOneBuffer(Descriptor &descriptor, const Bytes &input, std::size_t inputAt, std::size_t outputAt,
                               std::size_t room, std::size_t bufferSize);

std::string hex(const Bytes &bytes, std::size_t from, std::size_t to);

} // namespace corvid::singlebyte_test
