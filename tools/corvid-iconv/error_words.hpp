// Words for the error numbers that iconvError reports, for messages.
#pragma once

#include <cstdint>
#include <string>

namespace corvid::tool {

// "no converter for this pair" for 36 and so on; "error N" for a number
// the library does not define.
std::string errorWords(std::int32_t errorNumber);

} // namespace corvid::tool
