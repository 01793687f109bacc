// Runs the built corvid-iconv as a child process with its standard streams
// on files, so a test sees its output bytes, its messages and its status.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvid::test {

struct ToolInvocation {
    std::vector<std::string> arguments;
    std::optional<std::string> locpath;                  // nothing: LOCPATH (any letter case) unset
    std::optional<std::filesystem::path> standardInput;  // nothing: /dev/null
    std::optional<std::filesystem::path> standardOutput; // nothing: captured
    std::map<std::string, std::string> extraEnvironment;
    std::filesystem::path program;                       // empty: the built tool
};

struct ToolRun {
    int exitCode = -1;
    std::string output; // standard output, when captured
    std::string errors; // standard error
};

ToolRun runTool(const ToolInvocation &invocation);

// The built tool.
std::filesystem::path toolExecutable();

// The whole content of a file, and a file written with `bytes`.
std::string readFileBytes(const std::filesystem::path &path);
void writeFileBytes(const std::filesystem::path &path, const std::string &bytes);

} // namespace corvid::test
