// The file-fault seam shared by the host's file functions.
#pragma once

#include "platform/fault_injection.hpp"

namespace corvid::platform::faults {

// True when `path` matches the armed fault's path part (any fault kind).
bool fileFaultArmedFor(const char *path) noexcept;

// True, and counted, when `fault` is armed and the file matched it.
bool deliverFileFault(FileFault fault, bool fileMatched) noexcept;

} // namespace corvid::platform::faults
