// The line-oriented reading shared by the hand-written data files:
// "#" starts a comment, blank lines are skipped, fields are blank-separated.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace charmapgen {

struct InputLine {
    int number = 0;
    bool indented = false;           // began with a blank
    std::vector<std::string> fields; // never empty
};

// Throws std::runtime_error when the file cannot be read.
std::vector<InputLine> readDataLines(const std::filesystem::path &path);

// "path:line: message", for the errors the generator stops on.
std::string where(const std::filesystem::path &path, const InputLine &line, const std::string &message);

} // namespace charmapgen
