// A hand-made conversion descriptor whose exec and close do nothing but
// record their arguments and leave chosen numbers in the thread's errno and
// in the descriptor's error field, so that a test sees exactly what the
// entry points carry between the two.
#pragma once

#include <cstdint>

#include "corvid/converter.h"

namespace corvid::test {

struct RecordingDescriptor {
    ConversionDescriptor base; // first, as in every converter object

    // What exec and close do when called.
    std::int32_t execResult = 0;
    std::int32_t execRecordsError = 0;   // stored in base.header.error
    std::int32_t execSetsErrno = 0;      // stored in the thread's errno
    std::int32_t closeResult = 0;
    bool closeSetsErrno = false;
    std::int32_t closeErrno = 0;
    std::int32_t closeRecordsError = 0;  // stored in base.header.error, which nobody should read

    // What they saw.
    int execCalls = 0;
    int closeCalls = 0;
    ConversionDescriptor *seenDescriptor = nullptr;
    char **seenInbuf = nullptr;
    std::uint32_t *seenInbytesleft = nullptr;
    char **seenOutbuf = nullptr;
    std::uint32_t *seenOutbytesleft = nullptr;

    RecordingDescriptor() noexcept;

    ConversionDescriptor *handle() noexcept { return &base; }
};

} // namespace corvid::test
