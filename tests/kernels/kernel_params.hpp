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

// One loop of one entry of the table kernels' list.
template <class Kernel>
struct NamedTableKernel {
    const char *name = nullptr;
    Kernel kernel = nullptr;
};

template <class Kernel>
void PrintTo(const NamedTableKernel<Kernel> &kernel, std::ostream *os) {
    *os << kernel.name;
}

// The loop `loop` of every entry this CPU runs except "plain".
template <class Kernel>
std::vector<NamedTableKernel<Kernel>> kernelsUnderTest(Kernel TableKernels::*loop) {
    std::vector<NamedTableKernel<Kernel>> underTest;
    for (const kernels::KernelEntry<TableKernels> &entry : tableKernelsThatRun()) {
        if (entry.name != kernels::plainKernelName) {
            underTest.push_back({entry.name, entry.kernels.*loop});
        }
    }
    return underTest;
}

template <class Kernel>
std::string kernelName(const ::testing::TestParamInfo<NamedTableKernel<Kernel>> &info) {
    return info.param.name;
}

} // namespace test
} // namespace corvid
