#include <windows.h>

#include "platform/common/file_faults.hpp"
#include "platform/platform.hpp"

namespace corvid::platform {

std::optional<std::uint64_t> fileSize(const char *path) noexcept {
    if (faults::deliverFileFault(faults::FileFault::sizeQueryFails, faults::fileFaultArmedFor(path))) {
        return std::nullopt;
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) {
        return std::nullopt;
    }
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

} // namespace corvid::platform
