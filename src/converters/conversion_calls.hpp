// The bodies of iConv and iconvClose, shared with the converters that drive
// inner conversions (the chain through UCS-2), so that every inner call saves,
// reports and restores the thread's error number exactly as an outer call does.
#pragma once

#include <cstdint>

#include "corvid/converter.h"
#include "corvid/iconv.h"

namespace corvid {

inline ConversionDescriptor *failedHandle() noexcept { return ICONV_INVALID_HANDLE; }

// A handle that iConv and iconvClose accept: neither null nor -1.
inline bool isUsableHandle(const ConversionDescriptor *cd) noexcept {
    return cd != nullptr && cd != failedHandle();
}

std::int32_t runConversion(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
                           std::uint32_t *outbytesleft) noexcept;

std::int32_t closeConversion(ConversionDescriptor *cd) noexcept;

} // namespace corvid
