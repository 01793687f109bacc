// The open sequence: two codeset names in, a conversion descriptor (or -1
// with the thread's error number set) out.
#pragma once

#include "corvid/converter.h"

namespace corvid {

// Opens the conversion from `fromcode` to `tocode`. On success the thread's
// error number is what it was at entry.
ConversionDescriptor *openConversion(const char *tocode, const char *fromcode) noexcept;

} // namespace corvid
