// The command line of corvid-iconv, in the habits of iconv(1).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvid::tool {

enum class ToolMode { convert, list, listSearchPath, explain, help, version };

struct ToolOptions {
    ToolMode mode = ToolMode::convert;
    std::optional<std::string> fromCode;
    std::optional<std::string> toCode;
    bool skipInvalid = false;              // -c
    std::optional<std::string> outputPath; // -o; standard output without it
    std::vector<std::string> inputs;       // "-" is standard input; none: standard input
};

struct ParsedCommandLine {
    std::optional<ToolOptions> options; // nothing: `error` says why
    std::string error;
};

// `arguments` without the program name.
ParsedCommandLine parseCommandLine(std::span<const char *const> arguments);

// What --help prints.
std::string usageText();

} // namespace corvid::tool
