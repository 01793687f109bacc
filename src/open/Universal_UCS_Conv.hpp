// The Universal UCS converter: any two codesets through UCS-2, by chaining a
// conversion to UCS-2 and one from it, both opened through openConversion.
//
// It lives in open/, beside the open, rather than with the table converter:
// each of its halves is a whole open, so from any lower room it would have to
// call up into this one. Handing it an "open a conversion" operation instead
// would add a pointer that only ever holds openConversion.
#pragma once

#include "corvid/converter.h"

namespace corvid {

// The one process-wide core. Its constant fields are set once, at load; an
// open writes only its `error`, atomically, as other threads open too.
ConverterCore *universalCore() noexcept;

} // namespace corvid
