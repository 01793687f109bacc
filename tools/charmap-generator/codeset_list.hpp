// data/codesets.txt: the codesets named by hand, with their spellings and
// where each spelling comes from (the file's header explains the format).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace charmapgen {

// The host a spelling is meant for ("WCHAR_T" names a different codeset
// on each); a spelling without a host flag is for both.
enum class Host { any, posix, windows };

struct ListedSpelling {
    std::string name;   // upper-case
    std::string source; // "iana", "windows", "common"
    bool inTableList = false;
    Host host = Host::any;
};

struct ListedCodeset {
    std::string canonical;   // upper-case
    std::string charmapFile; // charmap=: a single-byte charmap, or with module= the family's multi-byte charmap
    bool tables = false;
    std::string family;      // module=FAMILY: converts it to and from UCS-2; empty for a single-byte charmap
    std::string pairsFamily; // pairs=FAMILY: converts it directly to and from the family's other codesets
    std::string directFamily; // direct=FAMILY: its own module converts it directly to and from FAMILY's pairs codesets
    // sets=NAME,...: graphic sets the family's module reads and writes it
    // through, each a charmap of that name or a set glibc_iso2022_sets knows.
    std::vector<std::string> moduleSets;
    bool composes = false;    // "composes": glibc reads a letter and a following combining mark as one character
    bool longestMatch = false; // "longest": sequences of several characters, taken longest first both ways
    std::vector<ListedSpelling> spellings;
};

// Throws std::runtime_error with the file and line on a malformed line.
std::vector<ListedCodeset> readCodesetList(const std::filesystem::path &path);

std::string upperCased(std::string text);

} // namespace charmapgen
