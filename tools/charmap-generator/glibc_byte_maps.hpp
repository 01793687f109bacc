// Single-byte codesets that glibc converts and for which the system has no
// charmap (the IBM EBCDIC sets with the euro sign and their relatives):
// their charmaps are built here from what the build machine's iconv(3)
// reads each byte as.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "byte_map.hpp"
#include "charmap.hpp"

namespace charmapgen {

// The names listed in `path` (one a line, "#" comments), each as a charmap
// whose file name and code_set_name are that name. A name glibc does not
// convert is passed over with a note, and so is one of which some byte
// reads as several characters or begins a longer sequence, or no byte
// alone reads as anything. Throws std::runtime_error when the list cannot
// be read.
std::vector<Charmap> charmapsFromGlibc(const std::filesystem::path &path, std::vector<std::string> &notes);

// Writing, glibc takes some characters no byte reads as (a presentation
// form as its base letter, say) and, where two bytes read as one
// character, not always the first: the writing half of `map` becomes what
// glibc's iconv writes each UCS-2 character of `name` as.
void takeGlibcEncodings(const std::string &name, ByteMap &map);

} // namespace charmapgen
