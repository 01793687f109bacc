#include <cerrno>

#include "platform/platform.hpp"

namespace corvid::platform {

// errno is per thread on both hosts; the library writes its own numbers
// (13, 36, 43, 52, 53, 86) into it, and iconvError reads it back.
std::int32_t threadErrorNumber() noexcept { return errno; }
void setThreadErrorNumber(std::int32_t value) noexcept { errno = value; }

} // namespace corvid::platform
