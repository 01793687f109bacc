// What an open and close cost: in a process that has opened the same
// conversion before (steady state), and as the first open of a fresh
// process, which pays for loading data, modules and caches.
#pragma once

#include <string>

#include "harness.hpp"
#include "open_subjects.hpp"

namespace corvid::bench {

// Seconds for one open and close, the median over the harness's samples.
double steadyOpenAndClose(const OpenSubject &subject, const HarnessSettings &settings);

// In a probe process: times its first open and close and prints the seconds.
int runFirstOpenProbe(const OpenSubject &subject);

// Starts `processes` probe processes of `self` and returns their median.
double firstOpenAndClose(const std::string &self, const OpenSubject &subject, int processes);

} // namespace corvid::bench
