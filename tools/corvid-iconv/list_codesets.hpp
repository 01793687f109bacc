// -l: every codeset the search path's directories describe, one a line,
// with every name it answers to, as other iconvs list them.
#pragma once

#include <cstdio>

namespace corvid::tool {

// Prints the lines of each search directory's codesets.lst (written by the
// generator that builds a locale directory), each line once, in search
// order. A directory without one adds nothing: `-l --explain` shows what
// it holds.
void listCodesets(std::FILE *out);

} // namespace corvid::tool
