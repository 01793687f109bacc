// The byte loops behind the table converters, and the one place that picks
// which loop a descriptor runs.
//
// A kernel does only the bytes; convertByTableUsing and
// convertByTableWithMarkersUsing do the rest of a conversion call (counts,
// pointers, error numbers), so every kernel yields exactly the results of
// the plain loop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "converters/table_converter.hpp"

namespace corvid {

// Writes out[i] = map[in[i]] for i < n. `out` may equal `in`.
using PlainTableKernel = void (*)(const std::uint8_t *map, const std::uint8_t *in, std::uint8_t *out,
                                  std::size_t n) noexcept;

struct MarkedRun {
    std::size_t converted;     // bytes converted before the first invalid one (or n)
    std::uint32_t substituted; // output bytes replaced by substituteByte
};

// Converts up to n bytes with the markers of `table`; stops before the first
// byte whose map value is the invalid marker while invalidFlag is set, and
// writes no output byte from there on. `out` may equal `in`.
using MarkedTableKernel = MarkedRun (*)(const TableImage &table, const std::uint8_t *in, std::uint8_t *out,
                                        std::size_t n) noexcept;

// The plain loops every host has; the reference for any faster kernel.
void translatePlain(const std::uint8_t *map, const std::uint8_t *in, std::uint8_t *out, std::size_t n) noexcept;
MarkedRun translateMarked(const TableImage &table, const std::uint8_t *in, std::uint8_t *out, std::size_t n) noexcept;

// The best kernels for the CPU the process runs on, chosen once per process.
PlainTableKernel plainTableKernel() noexcept;
MarkedTableKernel markedTableKernel() noexcept;

// The exec operations that run the chosen kernels; a descriptor takes one
// when it is built.
ConverterExecOperation selectPlainTableExec() noexcept;
ConverterExecOperation selectMarkedTableExec() noexcept;

// Every kernel this CPU can run, best first and the plain loop last; the
// first entry is the one chosen above. For tests and benchmarks, which hold
// each kernel against the plain loop.
template <class Kernel>
struct NamedTableKernel {
    const char *name = nullptr;
    Kernel kernel = nullptr;
};

inline constexpr std::size_t maxTableKernels = 4;

template <class Kernel>
struct TableKernelList {
    std::array<NamedTableKernel<Kernel>, maxTableKernels> entries{};
    std::size_t count = 0;

    const NamedTableKernel<Kernel> *begin() const noexcept { return entries.data(); }
    const NamedTableKernel<Kernel> *end() const noexcept { return entries.data() + count; }
};

TableKernelList<PlainTableKernel> availablePlainTableKernels() noexcept;
TableKernelList<MarkedTableKernel> availableMarkedTableKernels() noexcept;

// One table conversion call around a kernel.
std::int32_t convertByTableUsing(PlainTableKernel kernel, ConversionDescriptor *cd, char **inbuf,
                                 std::uint32_t *inbytesleft, char **outbuf, std::uint32_t *outbytesleft) noexcept;
std::int32_t convertByTableWithMarkersUsing(MarkedTableKernel kernel, ConversionDescriptor *cd, char **inbuf,
                                            std::uint32_t *inbytesleft, char **outbuf,
                                            std::uint32_t *outbytesleft) noexcept;

} // namespace corvid
