// The byte loops behind the table converters, and the one place that picks
// which loop a descriptor runs.
//
// A kernel does only the bytes; convertByTableUsing and
// convertByTableWithMarkersUsing do the rest of a conversion call (counts,
// pointers, error numbers), so every kernel yields exactly the results of
// the plain loop.
#pragma once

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
// byte whose map value is the invalid marker while invalidFlag is set. `out`
// may equal `in`.
using MarkedTableKernel = MarkedRun (*)(const TableImage &table, const std::uint8_t *in, std::uint8_t *out,
                                        std::size_t n) noexcept;

// The plain loops every host has; the reference for any faster kernel.
void translatePlain(const std::uint8_t *map, const std::uint8_t *in, std::uint8_t *out, std::size_t n) noexcept;
MarkedRun translateMarked(const TableImage &table, const std::uint8_t *in, std::uint8_t *out,
                          std::size_t n) noexcept;

// The best kernels for the CPU the process runs on, chosen once per process.
PlainTableKernel plainTableKernel() noexcept;
MarkedTableKernel markedTableKernel() noexcept;

// The exec operations that run the chosen kernels; a descriptor takes one
// when it is built.
ConverterExecOperation selectPlainTableExec() noexcept;
ConverterExecOperation selectMarkedTableExec() noexcept;

// One table conversion call around a kernel.
std::int32_t convertByTableUsing(PlainTableKernel kernel, ConversionDescriptor *cd, char **inbuf,
                                 std::uint32_t *inbytesleft, char **outbuf, std::uint32_t *outbytesleft) noexcept;
std::int32_t convertByTableWithMarkersUsing(MarkedTableKernel kernel, ConversionDescriptor *cd, char **inbuf,
                                            std::uint32_t *inbytesleft, char **outbuf,
                                            std::uint32_t *outbytesleft) noexcept;

} // namespace corvid
