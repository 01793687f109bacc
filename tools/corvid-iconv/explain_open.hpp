// --explain: the open of one pair, step by step, as the library takes it.
#pragma once

#include <cstdio>
#include <string>

namespace corvid::tool {

// Opens the conversion with an observer installed, prints every path the
// open tried, what it found there and which converter it chose, and closes
// the conversion again. True when the open found a converter.
bool explainOpen(const std::string &toCode, const std::string &fromCode, std::FILE *out);

} // namespace corvid::tool
