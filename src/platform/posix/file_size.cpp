// What the library asks about a file by its path, without opening it.
#include <sys/stat.h>
#include <time.h>

#include <cerrno>

#include "platform/common/file_faults.hpp"
#include "platform/platform.hpp"
#include "platform/posix/file_status.hpp"

namespace corvid::platform {

const bool hostKnowsFileIdentity = true;

std::optional<std::uint64_t> fileSize(const char *path) noexcept {
    if (faults::deliverFileFault(faults::FileFault::sizeQueryFails, faults::fileFaultArmedFor(path))) {
        return std::nullopt;
    }
    struct stat status {};
    if (stat(path, &status) != 0) {
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode) || status.st_size < 0) {
        errno = ENOENT; // anything but a regular file counts as no file
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

std::optional<FileIdentity> fileIdentity(const char *path) noexcept {
    if (faults::deliverFileFault(faults::FileFault::sizeQueryFails, faults::fileFaultArmedFor(path))) {
        return std::nullopt;
    }
    struct stat status {};
    if (stat(path, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
        return std::nullopt;
    }
    return identityOf(status);
}

std::int64_t fileClockNowNs() noexcept {
    // Linux stamps files from the coarse clock; elsewhere the plain one is
    // the closest the host offers.
#if defined(CLOCK_REALTIME_COARSE)
    constexpr clockid_t fileClock = CLOCK_REALTIME_COARSE;
#else
    constexpr clockid_t fileClock = CLOCK_REALTIME;
#endif
    timespec now{};
    clock_gettime(fileClock, &now);
    return nanosecondsOf(now);
}

} // namespace corvid::platform
