// The byte loops behind the table converters, and the choice of the loop
// a descriptor runs.
//
// A kernel does only the bytes; convertByTableUsing and
// convertByTableWithMarkersUsing do the rest of a conversion call (counts,
// pointers, error numbers), so every kernel yields exactly the results of
// the plain loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "converters/table_converter.hpp"
#include "kernels/kernel_choice.hpp"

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

// Whether a table maps every ASCII byte to itself and, converting with its
// markers, no marker in force is an ASCII byte: then a block of ASCII
// converts to itself, and the keepingAscii loops below may skip its
// lookup. Asked once, when the descriptor is built.
bool keepsAscii(const TableImage &table, bool withMarkers) noexcept;

// One entry of the table kernels' list: the loops of one instruction set,
// each also for tables that keep ASCII, and the exec operations that run
// them.
struct TableKernels {
    PlainTableKernel plain = nullptr;
    MarkedTableKernel marked = nullptr;
    PlainTableKernel plainKeepingAscii = nullptr;   // only for tables that keep ASCII
    MarkedTableKernel markedKeepingAscii = nullptr; // likewise
    ConverterExecOperation plainExec = nullptr;
    ConverterExecOperation markedExec = nullptr;
    ConverterExecOperation plainKeepingAsciiExec = nullptr;
    ConverterExecOperation markedKeepingAsciiExec = nullptr;

    // The exec for a descriptor of `table`.
    ConverterExecOperation execFor(const TableImage &table, bool withMarkers) const noexcept {
        if (keepsAscii(table, withMarkers)) {
            return withMarkers ? markedKeepingAsciiExec : plainKeepingAsciiExec;
        }
        return withMarkers ? markedExec : plainExec;
    }
};

// What this process's table descriptors run: chosen once, from the list
// in table_kernel_choice.cpp and the CORVID_KERNEL setting of the
// environment the library was loaded with (kernels/kernel_choice.hpp).
const kernels::KernelEntry<TableKernels> &chosenTableKernels() noexcept;

// Every entry of the list this CPU can run, best first, "plain" last: for
// the tests and benchmarks, which hold each against the plain loops.
kernels::KernelList<TableKernels> tableKernelsThatRun() noexcept;

// One table conversion call around a kernel.
std::int32_t convertByTableUsing(PlainTableKernel kernel, ConversionDescriptor *cd, char **inbuf,
                                 std::uint32_t *inbytesleft, char **outbuf, std::uint32_t *outbytesleft) noexcept;
std::int32_t convertByTableWithMarkersUsing(MarkedTableKernel kernel, ConversionDescriptor *cd, char **inbuf,
                                            std::uint32_t *inbytesleft, char **outbuf,
                                            std::uint32_t *outbytesleft) noexcept;

} // namespace corvid
