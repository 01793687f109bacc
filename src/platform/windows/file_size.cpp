#include <windows.h>

#include <cerrno>

#include "platform/common/file_faults.hpp"
#include "platform/platform.hpp"

namespace corvid::platform {

// Windows gives no cheap identity by path (a file number needs an open
// handle), so nothing is cached by identity there.
const bool hostKnowsFileIdentity = false;

std::optional<FileIdentity> fileIdentity(const char * /*path*/) noexcept { return std::nullopt; }

std::int64_t fileClockNowNs() noexcept { return 0; }

std::optional<std::uint64_t> fileSize(const char *path) noexcept {
    if (faults::deliverFileFault(faults::FileFault::sizeQueryFails, faults::fileFaultArmedFor(path))) {
        return std::nullopt;
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) {
        return std::nullopt;
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        errno = ENOENT; // anything but a file counts as no file
        return std::nullopt;
    }
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

} // namespace corvid::platform
