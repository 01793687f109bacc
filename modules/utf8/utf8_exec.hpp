// The exec operations of the UTF-8 module, built around a fast path: the
// fast path converts what it can of the text as plainly valid, and the
// plain steps (utf8_steps.hpp) take over where it stops, so every call
// ends, and every error is found, exactly as by the plain loop alone.
#pragma once

#include <cstdint>

#include "corvid/converter.h"
#include "module_support.hpp"
#include "utf8_kernels.hpp"
#include "utf8_steps.hpp"

namespace corvid::bundled {

inline void noFastPath(ExecArguments &) noexcept {}

// A caller that converts in place, or into its own input, gets what the
// plain loop alone would give it: a fast path reads a block ahead and
// writes past what it converts, which would change what such a call reads.
inline bool buffersOverlap(const ExecArguments &call) noexcept {
    const auto inStart = reinterpret_cast<std::uintptr_t>(call.in);
    const auto inStop = reinterpret_cast<std::uintptr_t>(call.inEnd);
    const auto outStart = reinterpret_cast<std::uintptr_t>(call.out);
    const auto outStop = outStart + call.outSpace;
    return inStart < outStop && outStart < inStop;
}

inline bool beginCall(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
                      std::uint32_t *outbytesleft, ExecArguments &call, std::int32_t &result) noexcept {
    const ExecStart start = startExec(inbuf, inbytesleft, outbuf, outbytesleft, call);
    if (start == ExecStart::invalid) {
        cd->header.error = CORVID_EINVAL;
    }
    result = start == ExecStart::reset ? 0 : -1;
    return start == ExecStart::convert;
}

template <Utf8FastPath fastPath>
std::int32_t CORVID_CALL decodeExec(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
                                    std::uint32_t *outbytesleft) {
    if (cd == nullptr) {
        return -1;
    }
    ExecArguments call{};
    std::int32_t result = 0;
    if (!beginCall(cd, inbuf, inbytesleft, outbuf, outbytesleft, call, result)) {
        return result;
    }
    const bool fast = !buffersOverlap(call);
    std::int32_t error = 0;
    while (error == 0 && call.in < call.inEnd) {
        if (fast) {
            fastPath(call);
        }
        if (call.in == call.inEnd) {
            break;
        }
        error = decodeStep(call);
    }
    return finishExec(cd, call, inbuf, inbytesleft, outbuf, outbytesleft, error);
}

template <Utf8FastPath fastPath>
std::int32_t CORVID_CALL encodeExec(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
                                    std::uint32_t *outbytesleft) {
    if (cd == nullptr) {
        return -1;
    }
    ExecArguments call{};
    std::int32_t result = 0;
    if (!beginCall(cd, inbuf, inbytesleft, outbuf, outbytesleft, call, result)) {
        return result;
    }
    const bool fast = !buffersOverlap(call);
    std::int32_t error = 0;
    while (error == 0 && call.inEnd - call.in >= 2) {
        if (fast) {
            fastPath(call);
        }
        if (call.inEnd - call.in < 2) {
            break;
        }
        error = encodeStep(call);
    }
    if (error == 0 && call.in != call.inEnd) {
        error = CORVID_EINVAL; // half a UCS-2 character: wait for the other byte
    }
    return finishExec(cd, call, inbuf, inbytesleft, outbuf, outbytesleft, error);
}

} // namespace corvid::bundled
