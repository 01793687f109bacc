// The kernels under test as GoogleTest parameters: every kernel this CPU
// can run except the plain loops, which are the reference they are held
// against.
#pragma once

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converters/table_kernels.hpp"

namespace corvid {

template <class Kernel>
void PrintTo(const NamedTableKernel<Kernel> &kernel, std::ostream *os) {
    *os << kernel.name;
}

namespace test {

template <class Kernel>
std::vector<NamedTableKernel<Kernel>> kernelsUnderTest(const TableKernelList<Kernel> &list) {
    std::vector<NamedTableKernel<Kernel>> kernels;
    for (const NamedTableKernel<Kernel> &entry : list) {
        if (std::strcmp(entry.name, "plain") != 0) {
            kernels.push_back(entry);
        }
    }
    return kernels;
}

template <class Kernel>
std::string kernelName(const ::testing::TestParamInfo<NamedTableKernel<Kernel>> &info) {
    return info.param.name;
}

} // namespace test
} // namespace corvid
