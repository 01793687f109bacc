// The UCS-2 names of data/ucs.als, read by the library's own rules.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace charmapgen {

// The tokens in file order: runs of graphic bytes (0x21..0x7E); "#" where a
// token would begin starts a comment up to the line feed; a NUL ends the text.
std::vector<std::string> readUcs2Tokens(const std::filesystem::path &path);

} // namespace charmapgen
