// Runs corvid_probe (the executable that CTest names in CORVID_PROBE) with a
// script of library calls and a LOCPATH of the test's choosing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace corvid::test {

struct ProbeRun {
    int exitCode = -1;
    std::vector<std::string> lines;
};

// `locpath` nothing: LOCPATH unset in the child.
ProbeRun runProbe(const std::vector<std::string> &commands, const std::optional<std::string> &locpath,
                  EnvironmentChanges extra = {});

} // namespace corvid::test
