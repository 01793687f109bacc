// A stat record turned into the platform's FileIdentity.
#pragma once

#include <sys/stat.h>

#include "platform/platform.hpp"

namespace corvid::platform {

inline std::int64_t nanosecondsOf(const timespec &time) noexcept {
    // Widened before multiplying, so the product is 64-bit whatever time_t is: 2 s and 5 ns give
    // 2'000'000'005.
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

inline FileIdentity identityOf(const struct stat &status) noexcept {
    // Callers refuse a negative st_size first; this cast would make it huge.
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size), nanosecondsOf(status.st_mtim), nanosecondsOf(status.st_ctim)};
}

} // namespace corvid::platform
