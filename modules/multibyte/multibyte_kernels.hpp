// The vector kernels of the multi-byte family's fast path and the choice
// among them. A kernel takes the plain characters at the start of the
// input a vector at a time and stops at the first it cannot take whole
// (anything the scalar fast path would stop at, and also characters it
// leaves to that path), or where fewer than 64 bytes of input or of output
// room are left; the scalar fast path and then the per-character loop go
// on from there, so a kernel changes no result, only the speed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/kernel_choice.hpp"
#include "multibyte_tables.hpp"

namespace corvid::bundled::multibyte {

// Advances `in` and `out` over what it converted. Null: no such kernel.
using DirectKernel = void (*)(const MultiByteCodeset &codeset, const std::uint8_t *&in, const std::uint8_t *inEnd,
                              std::uint8_t *&out, const std::uint8_t *outEnd) noexcept;

struct MultiByteKernels {
    bool direct = false;               // the fast path at all ("plain": the per-character loop alone)
    DirectKernel decodeToUtf8 = nullptr;    // a two-byte codeset read into UTF-8
    DirectKernel decodeToUtf16le = nullptr; // or into UTF-16LE and UCS-2
    DirectKernel encodeFromUtf8 = nullptr;
    DirectKernel encodeFromUtf16le = nullptr; // and from UTF-16LE and UCS-2
};

// Whether a kernel may take this codeset: its lead rows laid out for the vectors.
inline bool vectorsTake(const MultiByteCodeset &codeset) noexcept {
    return codeset.direct != nullptr && codeset.direct->leadRows != nullptr;
}

namespace x86 {
void decodeToUtf8Vbmi2(const MultiByteCodeset &codeset, const std::uint8_t *&in, const std::uint8_t *inEnd,
                       std::uint8_t *&out, const std::uint8_t *outEnd) noexcept;
void decodeToUtf16leVbmi2(const MultiByteCodeset &codeset, const std::uint8_t *&in, const std::uint8_t *inEnd,
                          std::uint8_t *&out, const std::uint8_t *outEnd) noexcept;
void encodeFromUtf8Vbmi2(const MultiByteCodeset &codeset, const std::uint8_t *&in, const std::uint8_t *inEnd,
                         std::uint8_t *&out, const std::uint8_t *outEnd) noexcept;
void encodeFromUtf16leVbmi2(const MultiByteCodeset &codeset, const std::uint8_t *&in, const std::uint8_t *inEnd,
                            std::uint8_t *&out, const std::uint8_t *outEnd) noexcept;
} // namespace x86

// The entry this process runs (CORVID_KERNEL may name another), and every
// entry this CPU runs, for the tests.
const kernels::KernelEntry<MultiByteKernels> &chosenMultiByteKernels() noexcept;
kernels::KernelList<MultiByteKernels> multiByteKernelsThatRun() noexcept;

} // namespace corvid::bundled::multibyte
