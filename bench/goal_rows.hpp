// The conversions of real text, prose (mostly ASCII) and random, at 64 KiB
// and 1 MiB: each against memcpy or glibc, as ratios in one run. Needs the
// bundled locale directory.
#pragma once

#include "harness.hpp"

namespace corvid::bench {

// The CPU's instruction sets the kernels may use, the CORVID_KERNEL setting
// and the CPUs the process may run on, in one line each.
void printMachineForKernels();

void measureRealText(const HarnessSettings &settings);

} // namespace corvid::bench
