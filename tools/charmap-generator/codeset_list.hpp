// data/codesets.txt: the codesets named by hand, with their spellings and
// where each spelling comes from (the file's header explains the format).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace charmapgen {

struct ListedSpelling {
    std::string name;   // upper-case
    std::string source; // "iana", "windows", "common"
    bool inTableList = false;
};

struct ListedCodeset {
    std::string canonical;   // upper-case
    std::string charmapFile; // empty for the UTF-8 codeset
    bool tables = false;
    bool utf8 = false;
    std::vector<ListedSpelling> spellings;
};

// Throws std::runtime_error with the file and line on a malformed line.
std::vector<ListedCodeset> readCodesetList(const std::filesystem::path &path);

std::string upperCased(std::string text);

} // namespace charmapgen
