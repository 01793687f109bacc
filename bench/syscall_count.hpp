// The system calls of one open and one close, counted by strace: a probe
// process marks the calls it makes with writes to descriptor -1, which fail
// harmlessly and stand out in the trace, and the trace is cut at them.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "open_subjects.hpp"

namespace corvid::bench {

struct PhaseCalls {
    int total = 0;
    std::map<std::string, int> byName;
};

struct SyscallCounts {
    PhaseCalls firstOpen, firstClose, steadyOpen, steadyClose;
};

// In the probe process: first open, first close, another open and close,
// each between markers.
int runSyscallProbe(const OpenSubject &subject);

// Runs the probe of `self` under `strace`, writing the trace into
// `scratch`; nothing when the trace cannot be taken.
std::optional<SyscallCounts> countSyscalls(const std::string &strace, const std::string &self,
                                           const OpenSubject &subject, const std::filesystem::path &scratch);

// "openat 3, read 1, ..." in order of frequency.
std::string describe(const PhaseCalls &calls);

} // namespace corvid::bench
