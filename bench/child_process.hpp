// Starting other processes: this program again (with LOCPATH set before the
// library loads, or for a first open in a fresh process) and strace.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvid::bench {

struct ChildResult {
    int exitCode = -1; // the exit status, or 128 + the signal that ended it
    std::string output;
};

using EnvironmentChanges = std::vector<std::pair<std::string, std::string>>;

// Runs `arguments` (arguments[0] a path) with the environment of this process
// plus `changes`; captures standard output when asked, else shares it.
ChildResult runChild(const std::vector<std::string> &arguments, const EnvironmentChanges &changes, bool captureOutput);

// The path of this program's executable.
std::string ownExecutable(const char *argv0);

// The full path of `program` along PATH, if it is there.
std::optional<std::string> findOnPath(const std::string &program);

} // namespace corvid::bench
