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


template <Utf8FastPath fastPath>
std::int32_t CORVID_CALL decodeExec(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
                                    std::uint32_t *outbytesleft) {
    ExecArguments call{};
    if (std::int32_t result = 0; !beginExec(cd, inbuf, inbytesleft, outbuf, outbytesleft, call, result)) {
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
    ExecArguments call{};
    if (std::int32_t result = 0; !beginExec(cd, inbuf, inbytesleft, outbuf, outbytesleft, call, result)) {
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
