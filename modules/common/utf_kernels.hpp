// The vector kernels between UTF-8 and 16-bit units that the UTF-8 module
// (UTF-8 and UCS-2) and the Unicode module (UTF-8 and UTF-16LE, UCS-2) both
// run: one home for the rules, compiled into each module. Each set lives in
// a file whose functions carry their instruction set as a target attribute,
// so the rest of a module stays baseline; each module's kernel choice
// reaches them only after asking the CPU.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/cpu_features.hpp"
#include "module_support.hpp"

namespace corvid::bundled {

// Converts a prefix of the call's input, advancing its pointers and
// lowering its room: only characters that the plain step would convert
// without an error, and only as many as fit. It may stop anywhere between
// two characters (a fast path that converts nothing is valid), and it may
// write anything into the room past what it converts. Units are
// little-endian.
using UtfFastPath = void (*)(ExecArguments &call) noexcept;

inline void noFastPath(ExecArguments &) noexcept {}

// A fast path runs its loop on local pointers (stores through call.out
// could reach `call` as far as the compiler knows): the call then reads on
// from `in` and writes on at `out`.
inline void advanceCall(ExecArguments &call, const std::uint8_t *in, std::uint8_t *out) noexcept {
    call.in = in;
    call.outSpace -= static_cast<std::size_t>(out - call.out);
    call.out = out;
}

// One kernel set in the four directions: UCS-2 refuses what UTF-16 writes
// as a surrogate pair (UTF-8 above U+FFFF, a surrogate unit), so its paths
// stop before such a character; the UTF-16 paths convert pairs and stop
// only before a lone or reversed surrogate.
struct UtfKernels {
    UtfFastPath utf8ToUcs2 = noFastPath;
    UtfFastPath ucs2ToUtf8 = noFastPath;
    UtfFastPath utf8ToUtf16 = noFastPath;
    UtfFastPath utf16ToUtf8 = noFastPath;
};

#if defined(__x86_64__)
namespace x86 {

// AVX2: 32 bytes of UTF-8, or 16 UCS-2 characters, a step.
void decodeAvx2(ExecArguments &call) noexcept;
void encodeAvx2(ExecArguments &call) noexcept;

// AVX-512BW with VBMI's byte permutes and VBMI2's compress: 64 bytes of
// UTF-8, or 32 units, a step, validated and converted in one pass.
void utf8ToUcs2Avx512(ExecArguments &call) noexcept;
void ucs2ToUtf8Avx512(ExecArguments &call) noexcept;
void utf8ToUtf16Avx512(ExecArguments &call) noexcept;
void utf16ToUtf8Avx512(ExecArguments &call) noexcept;

// What each kernel set needs of the CPU.
inline constexpr std::uint32_t avx2KernelNeeds =
    kernels::CpuFeature::avx2 | kernels::CpuFeature::bmi2 | kernels::CpuFeature::popcnt;
inline constexpr std::uint32_t avx512KernelNeeds = kernels::CpuFeature::avx512bw | kernels::CpuFeature::avx512vl |
                                                   kernels::CpuFeature::avx512vbmi | kernels::CpuFeature::avx512vbmi2 |
                                                   kernels::CpuFeature::bmi2 | kernels::CpuFeature::popcnt;

// Both kernel sets; AVX2's UCS-2 paths serve UTF-16 too, leaving each
// surrogate pair to the per-character loop.
inline constexpr UtfKernels avx2Kernels{decodeAvx2, encodeAvx2, decodeAvx2, encodeAvx2};
inline constexpr UtfKernels avx512Kernels{utf8ToUcs2Avx512, ucs2ToUtf8Avx512, utf8ToUtf16Avx512,
                                          utf16ToUtf8Avx512};

} // namespace x86
#endif

} // namespace corvid::bundled
