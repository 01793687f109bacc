// -l: what the search path offers, directory by directory.
#pragma once

#include <cstdio>

namespace corvid::tool {

// Walks the search path as the library sees it and prints, for each
// directory, its modules and module aliases, then its tables and table
// aliases: the order in which an open tries them.
void listSearchPath(std::FILE *out);

} // namespace corvid::tool
