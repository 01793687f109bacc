// The plain per-character loops of the UTF-8 module, one step at a time:
// the rules every call follows. A fast path may convert a prefix of plainly
// valid text before a step; whatever it leaves, these steps convert, and
// they alone decide every error and the order in which errors win.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "corvid/converter.h"
#include "module_support.hpp"
#include "utf8_rules.hpp"

namespace corvid::bundled {

// Eight bytes at a time while no byte has its top bit set.
inline std::size_t asciiRun(const std::uint8_t *in, std::size_t limit) noexcept {
    std::size_t run = 0;
    while (run + 8 <= limit) {
        std::uint64_t block;
        std::memcpy(&block, in + run, sizeof block);
        if ((block & UINT64_C(0x8080808080808080)) != 0) {
            break;
        }
        run += 8;
    }
    while (run < limit && in[run] < 0x80) {
        ++run;
    }
    return run;
}

// UTF-8 to UCS-2: a run of ASCII, then one character, or the error that
// stops the call (0 when it converted, or the input ended after the run).
inline std::int32_t decodeStep(ExecArguments &call) noexcept {
    const std::size_t run = asciiRun(call.in, std::min<std::size_t>(call.inEnd - call.in, call.outSpace / 2));
    for (std::size_t i = 0; i < run; ++i) {
        call.out[2 * i] = call.in[i];
        call.out[2 * i + 1] = 0;
    }
    call.in += run;
    call.out += 2 * run;
    call.outSpace -= 2 * run;
    if (call.in == call.inEnd) {
        return 0;
    }
    const Utf8Read read = readUtf8(call.in, static_cast<std::size_t>(call.inEnd - call.in));
    // The order of the three refusals is glibc's, which reads UTF-8 and
    // writes UCS-2 in two steps: a malformed sequence is EILSEQ wherever
    // it stands, a full output is E2BIG before a well-formed character
    // above U+FFFF is found to have no UCS-2 form (EILSEQ).
    if (read.status != Utf8Read::wellFormed) {
        return read.status == Utf8Read::incomplete ? CORVID_EINVAL : CORVID_EILSEQ;
    }
    const std::uint32_t character = read.character;
    const int length = read.length;
    if (call.outSpace < 2) {
        return CORVID_E2BIG;
    }
    if (character > 0xFFFF) {
        return CORVID_EILSEQ;
    }
    call.out[0] = static_cast<std::uint8_t>(character & 0xFF);
    call.out[1] = static_cast<std::uint8_t>(character >> 8);
    call.in += length;
    call.out += 2;
    call.outSpace -= 2;
    return 0;
}

// UCS-2 to UTF-8: one character, or the error that stops the call. The
// caller sees to it that two input bytes are there.
inline std::int32_t encodeStep(ExecArguments &call) noexcept {
    const auto unit = static_cast<std::uint32_t>(call.in[0] | call.in[1] << 8);
    if (unit < 0x80) {
        if (call.outSpace == 0) {
            return CORVID_E2BIG;
        }
        *call.out++ = static_cast<std::uint8_t>(unit);
        --call.outSpace;
        call.in += 2;
        return 0;
    }
    if (isSurrogate(unit)) {
        return CORVID_EILSEQ;
    }
    const std::size_t length = unit < 0x800 ? 2 : 3;
    if (call.outSpace < length) {
        return CORVID_E2BIG;
    }
    if (length == 2) {
        call.out[0] = static_cast<std::uint8_t>(0xC0 | unit >> 6);
        call.out[1] = static_cast<std::uint8_t>(0x80 | (unit & 0x3F));
    } else {
        call.out[0] = static_cast<std::uint8_t>(0xE0 | unit >> 12);
        call.out[1] = static_cast<std::uint8_t>(0x80 | (unit >> 6 & 0x3F));
        call.out[2] = static_cast<std::uint8_t>(0x80 | (unit & 0x3F));
    }
    call.in += 2;
    call.out += length;
    call.outSpace -= length;
    return 0;
}

} // namespace corvid::bundled
