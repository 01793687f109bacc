// The one-line messages for a conversion that did not go through.
#pragma once

#include <cstdint>
#include <string>

#include "byte_streams.hpp"
#include "stream_conversion.hpp"

namespace corvid::tool {

// E.g. "input.txt: cannot convert byte 0xff at offset 65536".
std::string describeFailure(const StreamResult &result, const std::string &inputName, const std::string &outputName,
                            const ByteSource &source, const ByteSink &sink);

// The summary after -c left bytes out.
std::string describeSkipped(std::uint64_t skippedBytes);

} // namespace corvid::tool
