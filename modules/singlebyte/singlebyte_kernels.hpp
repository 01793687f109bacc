// The single-byte module's bulk kernels: each converts a prefix of its n
// characters in which every character converts, and returns the prefix's
// length. A kernel stops at the first character it cannot vouch for (or
// a little before it, at the start of its block) and writes nothing for
// or past that character; the plain loops (singlebyte_plain.hpp) take over
// from there and decide. A kernel that returns early is slower, never
// wrong.
//
// Which kernel runs is chosen once per process (singlebyte_kernel_choice.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "corvid/converter.h"
#include "kernels/kernel_choice.hpp"
#include "singlebyte_direct.hpp"
#include "singlebyte_tables.hpp"

namespace corvid::bundled {

// Codeset bytes -> UCS-2: n bytes from `in`, 2 * n bytes of room at `out`.
using DecodeKernel = std::size_t (*)(const SingleByteCodeset &codeset, const std::uint8_t *in, std::uint8_t *out,
                                     std::size_t n) noexcept;
// UCS-2 -> codeset bytes: n characters (2 * n bytes) from `in`, n bytes of room at `out`.
using EncodeKernel = DecodeKernel;

// Nothing at all: the plain loops convert everything. The reference the
// other kernels are held against.
std::size_t decodeNothing(const SingleByteCodeset &codeset, const std::uint8_t *in, std::uint8_t *out,
                          std::size_t n) noexcept;
std::size_t encodeNothing(const SingleByteCodeset &codeset, const std::uint8_t *in, std::uint8_t *out,
                          std::size_t n) noexcept;

// Eight characters a step through the scalar tables, with no branch but
// one test per step; for little-endian hosts, where a 64-bit word holds
// four UCS-2 characters in order.
std::size_t decodeBlocks(const SingleByteCodeset &codeset, const std::uint8_t *in, std::uint8_t *out,
                         std::size_t n) noexcept;
std::size_t encodeBlocks(const SingleByteCodeset &codeset, const std::uint8_t *in, std::uint8_t *out,
                         std::size_t n) noexcept;

#if defined(__x86_64__)
namespace x86 {
// AVX-512BW: 32 characters a step through word permutes (vpermi2w) over
// tables held in registers; masked loads and stores for the tail.
std::size_t decodeAvx512bw(const SingleByteCodeset &codeset, const std::uint8_t *in, std::uint8_t *out,
                           std::size_t n) noexcept;
std::size_t encodeAvx512bw(const SingleByteCodeset &codeset, const std::uint8_t *in, std::uint8_t *out,
                           std::size_t n) noexcept;

// AVX-512VBMI, decoding codesets that keep ASCII: 64 bytes a step through
// byte permutes (vpermi2b) over the low and high halves of the table's
// upper half; other codesets go to decodeAvx512bw.
std::size_t decodeAvx512vbmi(const SingleByteCodeset &codeset, const std::uint8_t *in, std::uint8_t *out,
                             std::size_t n) noexcept;

// AVX2, decoding: 16 bytes a step widened at once, the bytes the codeset
// does not read as the character of the same number patched in from its
// table; steps with many such bytes go to the portable blocks.
std::size_t decodeAvx2(const SingleByteCodeset &codeset, const std::uint8_t *in, std::uint8_t *out,
                       std::size_t n) noexcept;

// AVX2, encoding: 32 characters a step through byte shuffles (vpshufb)
// over telescoped rows built at each call; the portable blocks take short
// calls and the tail.
std::size_t encodeAvx2(const SingleByteCodeset &codeset, const std::uint8_t *in, std::uint8_t *out,
                       std::size_t n) noexcept;
} // namespace x86
#endif

// A kernel pair and the exec operations built on it: one entry of the
// list in singlebyte_kernel_choice.cpp.
struct SingleByteKernels {
    DecodeKernel decode = nullptr;
    EncodeKernel encode = nullptr;
    ConverterExecOperation decodeExec = nullptr; // codeset -> UCS-2
    ConverterExecOperation encodeExec = nullptr; // UCS-2 -> codeset
    DirectFastPath toUtf8 = nullptr;
    DirectFastPath fromUtf8 = nullptr;
    ConverterExecOperation toUtf8Exec = nullptr;   // codeset -> UTF-8
    ConverterExecOperation fromUtf8Exec = nullptr; // UTF-8 -> codeset
};

// What this process's descriptors run: chosen once, from the list and the
// CORVID_KERNEL setting (kernels/kernel_choice.hpp).
const kernels::KernelEntry<SingleByteKernels> &chosenSingleByteKernels() noexcept;

// Every entry of the list this CPU runs, best first, "plain"
// (decodeNothing and encodeNothing) last; for the tests and benchmarks.
kernels::KernelList<SingleByteKernels> singleByteKernelsThatRun() noexcept;

} // namespace corvid::bundled
