// The kernels under test as GoogleTest parameters: every kernel this CPU
// can run except the plain loops, which are the reference they are held
// against.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converters/table_kernels.hpp"

namespace corvid {
namespace test {

// One loop of one entry of the table kernels' list. A loop for tables
// that keep ASCII is held against the plain loop on such tables only, with
// mostly ASCII input.
template <class Kernel>
struct NamedTableKernel {
    std::string name;
    Kernel kernel = nullptr;
    bool keepsAscii = false;
};

template <class Kernel>
void PrintTo(const NamedTableKernel<Kernel> &kernel, std::ostream *os) {
    *os << kernel.name;
}

// The loops `loop` and `keepingAsciiLoop` of every entry this CPU runs
// except "plain".
template <class Kernel>
std::vector<NamedTableKernel<Kernel>> kernelsUnderTest(Kernel TableKernels::*loop, Kernel TableKernels::*keepingAsciiLoop) {
    std::vector<NamedTableKernel<Kernel>> underTest;
    for (const kernels::KernelEntry<TableKernels> &entry : tableKernelsThatRun()) {
        if (entry.name != kernels::plainKernelName) {
            underTest.push_back({entry.name, entry.kernels.*loop, false});
            underTest.push_back({std::string(entry.name) + "KeepingAscii", entry.kernels.*keepingAsciiLoop, true});
        }
    }
    return underTest;
}

template <class Kernel>
std::string kernelName(const ::testing::TestParamInfo<NamedTableKernel<Kernel>> &info) {
    return info.param.name;
}

// Makes a table keep ASCII as keepsAscii() asks: every ASCII byte maps to
// itself, and neither marker is an ASCII byte.
inline void makeKeepAscii(TableImage &image) {
    for (unsigned byte = 0; byte < 0x80; ++byte) {
        image.byteMap[byte] = static_cast<std::uint8_t>(byte);
    }
    image.invalidMarker |= 0x80;
    image.substituteMarker |= 0x80;
}

// An input byte for a loop under test: mostly ASCII (in runs, as in
// prose) for a loop for tables that keep ASCII, else any.
template <class Random>
std::uint8_t inputByte(Random &random, bool mostlyAscii) {
    const auto byte = static_cast<std::uint8_t>(random() & 0xFF);
    return mostlyAscii && (random() & 7) != 0 ? static_cast<std::uint8_t>(byte & 0x7F) : byte;
}

} // namespace test
} // namespace corvid
