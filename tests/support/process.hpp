// Runs a program as a child process and collects what it prints.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvid::test {

struct ProcessResult {
    int exitCode = -1;
    std::string output; // standard output
};

// The child gets this process's environment with `changes` applied: a
// variable mapped to nothing is removed, others are set.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

ProcessResult runProcess(const std::string &program, const std::vector<std::string> &arguments,
                         const EnvironmentChanges &changes = {});

} // namespace corvid::test
