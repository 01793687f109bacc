// The single-byte module's exec operations, one pair per bulk kernel: the
// kernel converts what it can vouch for, the plain loop the rest, and the
// plain loop's stop decides the call's error.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "corvid/converter.h"
#include "module_support.hpp"
#include "singlebyte_kernels.hpp"
#include "singlebyte_plain.hpp"
#include "singlebyte_tables.hpp"

namespace corvid::bundled {

struct SingleByteDescriptor {
    ConversionDescriptor base; // must be first: the library sees only this
    const SingleByteCodeset *codeset;
    unsigned modifiers; // EncoderModifier bits of the target's modifier; 0 without one
};

inline const SingleByteCodeset &codesetOf(ConversionDescriptor *cd) noexcept {
    return *reinterpret_cast<SingleByteDescriptor *>(cd)->codeset;
}

// How far the plain loop goes after the kernel stops before handing back:
// past the block the kernel could not vouch for.
inline constexpr std::size_t plainStretch = 64;

// The first n characters through `kernel` and `plain` by turns: where the
// kernel stops, the plain loop converts a stretch, or stops for good.
template <class Plain>
std::size_t convertByTurns(const SingleByteCodeset &codeset, DecodeKernel kernel, Plain plain, const std::uint8_t *in,
                           std::size_t inUnit, std::uint8_t *out, std::size_t outUnit, std::size_t n) noexcept {
    std::size_t i = 0;
    for (;;) {
        i += kernel(codeset, in + inUnit * i, out + outUnit * i, n - i);
        const std::size_t end = std::min(n, i + plainStretch);
        const std::size_t reached = plain(codeset, in, out, i, end);
        if (reached < end || reached == n) {
            return reached;
        }
        i = reached;
    }
}

// Codeset bytes -> UCS-2. Converts what both the input and the output space
// allow, so neither bound is tested per byte. Where the room ends, the next
// byte still decides the error, as glibc reports it: EILSEQ when it is
// undefined, E2BIG when it would convert.
template <DecodeKernel kernel>
std::int32_t CORVID_CALL decodeExec(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft,
                                    char **outbuf, std::uint32_t *outbytesleft) {
    ExecArguments call{};
    if (std::int32_t result = 0; !beginExec(cd, inbuf, inbytesleft, outbuf, outbytesleft, call, result)) {
        return result;
    }
    const SingleByteCodeset &codeset = codesetOf(cd);
    const std::size_t n = std::min<std::size_t>(call.inEnd - call.in, call.outSpace / 2);
    const std::size_t i = buffersOverlap(call)
                              ? decodePlain(codeset, call.in, call.out, 0, n)
                              : convertByTurns(codeset, kernel, decodePlain, call.in, 1, call.out, 2, n);
    call.in += i;
    call.out += 2 * i;
    call.outSpace -= 2 * i;
    std::int32_t error = 0;
    if (call.in != call.inEnd) {
        error = codeset.toUcs2[*call.in] == noCharacter ? CORVID_EILSEQ : CORVID_E2BIG;
    }
    return finishExec(cd, call, inbuf, inbytesleft, outbuf, outbytesleft, error);
}

// UCS-2 -> codeset bytes. Where the room ends, a surrogate is still EILSEQ
// (it is no UCS-2 character at all) but a character the codeset lacks is
// E2BIG, as glibc, which reads UCS-2 before it looks for a byte, reports
// them. A lone byte at the end is half a character: the call stops before
// it with EINVAL, so that a caller can add the rest.
template <EncodeKernel kernel>
std::int32_t CORVID_CALL encodeExec(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft,
                                    char **outbuf, std::uint32_t *outbytesleft) {
    ExecArguments call{};
    if (std::int32_t result = 0; !beginExec(cd, inbuf, inbytesleft, outbuf, outbytesleft, call, result)) {
        return result;
    }
    const SingleByteCodeset &codeset = codesetOf(cd);
    const std::size_t units = static_cast<std::size_t>(call.inEnd - call.in) / 2;
    const std::size_t n = std::min<std::size_t>(units, call.outSpace);
    const std::size_t i = buffersOverlap(call)
                              ? encodePlain(codeset, call.in, call.out, 0, n)
                              : convertByTurns(codeset, kernel, encodePlain, call.in, 2, call.out, 1, n);
    call.in += 2 * i;
    call.out += i;
    call.outSpace -= i;
    std::int32_t error = 0;
    if (i < n) {
        error = CORVID_EILSEQ;
    } else if (i < units) {
        const unsigned high = call.in[1];
        error = high >= 0xD8 && high <= 0xDF ? CORVID_EILSEQ : CORVID_E2BIG;
    } else if (call.in != call.inEnd) {
        error = CORVID_EINVAL;
    }
    return finishExec(cd, call, inbuf, inbytesleft, outbuf, outbytesleft, error);
}

} // namespace corvid::bundled
