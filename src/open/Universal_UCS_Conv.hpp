// The Universal UCS converter: any two codesets through UCS-2, by chaining a
// conversion to UCS-2 and one from it, both opened through openConversion.
#pragma once

#include "corvid/converter.h"

namespace corvid {

// The one process-wide core; its header is written afresh at every call.
ConverterCore *universalCore() noexcept;

} // namespace corvid
