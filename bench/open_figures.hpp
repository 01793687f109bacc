// The cost of an open and close, measured in a process whose LOCPATH names
// one locale directory: the steady state (the same open repeated), the
// first open of a fresh process, and opens on eight threads at once beside
// one thread, for this library and glibc's iconv_open side by side.
#pragma once

#include <filesystem>
#include <string>

#include "harness.hpp"

namespace corvid::bench {

// A small locale directory holding only what the measured opens need: the
// bundled table, both bundled modules, a module alias list of the three
// entries they use, and the bundled ucs.als. Written into `root`.
void writeTinyLocale(const std::filesystem::path &root, const std::string &bundled);

struct OpenRunSettings {
    HarnessSettings harness;
    int firstOpenProcesses = 15;
    double threadSeconds = 0.3; // per measurement of the thread rates
    int threads = 8;
};

// In a child process started with LOCPATH set to the locale called `label`:
// prints its figures. `self` is this program, for the first-open probes.
int runOpenFigures(const std::string &self, const std::string &label, const OpenRunSettings &settings);

} // namespace corvid::bench
