// The exec operations of the UTF-8 module, built around a fast path: the
// fast path converts what it can of the text as plainly valid, and the
// plain steps (utf8_steps.hpp) take over where it stops, so every call
// ends, and every error is found, exactly as by the plain loop alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corvid/converter.h"
#include "module_support.hpp"
#include "utf8_kernels.hpp"
#include "utf8_steps.hpp"

namespace corvid::bundled {

// Both directions: the fast path, then one plain step where it stops,
// while no error is found and a whole unit of input is left (a byte of
// UTF-8, two of UCS-2). Half a UCS-2 character at the end waits for the
// other byte: EINVAL.
template <Utf8FastPath fastPath, std::int32_t (*step)(ExecArguments &) noexcept, std::ptrdiff_t unitBytes>
std::int32_t fastThenPlainExec(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
                               std::uint32_t *outbytesleft) {
    ExecArguments call{};
    if (std::int32_t result = 0; !beginExec(cd, inbuf, inbytesleft, outbuf, outbytesleft, call, result)) {
        return result;
    }
    const bool fast = !buffersOverlap(call);
    std::int32_t error = 0;
    while (error == 0 && call.inEnd - call.in >= unitBytes) {
        if (fast) {
            fastPath(call);
        }
        if (call.inEnd - call.in < unitBytes) {
            break;
        }
        error = step(call);
    }
    if (error == 0 && call.in != call.inEnd) {
        error = CORVID_EINVAL;
    }
    return finishExec(cd, call, inbuf, inbytesleft, outbuf, outbytesleft, error);
}

template <Utf8FastPath fastPath>
std::int32_t CORVID_CALL decodeExec(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
                                    std::uint32_t *outbytesleft) {
    return fastThenPlainExec<fastPath, decodeStep, 1>(cd, inbuf, inbytesleft, outbuf, outbytesleft);
}

template <Utf8FastPath fastPath>
std::int32_t CORVID_CALL encodeExec(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
                                    std::uint32_t *outbytesleft) {
    return fastThenPlainExec<fastPath, encodeStep, 2>(cd, inbuf, inbytesleft, outbuf, outbytesleft);
}

} // namespace corvid::bundled
