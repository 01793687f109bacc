#include <sys/stat.h>

#include "platform/common/file_faults.hpp"
#include "platform/platform.hpp"

namespace corvid::platform {

std::optional<std::uint64_t> fileSize(const char *path) noexcept {
    if (faults::deliverFileFault(faults::FileFault::sizeQueryFails, faults::fileFaultArmedFor(path))) {
        return std::nullopt;
    }
    struct stat status {};
    if (stat(path, &status) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

} // namespace corvid::platform
