// InputFile over C streams, for hosts without POSIX descriptors (Windows).
#include <windows.h>
#include <io.h>

#include <cerrno>
#include <cstdio>

#include "platform/common/file_faults.hpp"
#include "platform/platform.hpp"

namespace corvid::platform {
namespace {
std::FILE *stream(void *handle) noexcept { return static_cast<std::FILE *>(handle); }

// Only files on a disk are read: a console, a pipe or a device would block
// or hand over bytes that belong to someone else.
bool isDiskFile(std::FILE *file) noexcept {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    return GetFileInformationByHandle(handle, &information) != 0 &&
           (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
} // namespace

InputFile InputFile::open(const char *path) noexcept {
    State state;
    state.faulty = faults::fileFaultArmedFor(path);
    if (faults::deliverFileFault(faults::FileFault::openFails, state.faulty)) {
        return {};
    }
    state.stream = std::fopen(path, "rb");
    if (state.stream != nullptr && !isDiskFile(stream(state.stream))) {
        std::fclose(stream(state.stream));
        state.stream = nullptr;
        errno = ENOENT; // what a missing file would have left
    }
    return state.stream != nullptr ? InputFile(state) : InputFile();
}

bool InputFile::readItem(void *destination, std::size_t bytes) noexcept {
    if (bytes == 0) {
        return false; // an item of no bytes is never read
    }
    if (faults::deliverFileFault(faults::FileFault::readError, state_.faulty)) {
        return false;
    }
    if (faults::deliverFileFault(faults::FileFault::shortRead, state_.faulty)) {
        std::fread(destination, bytes - 1, 1, stream(state_.stream));
        return false;
    }
    return std::fread(destination, bytes, 1, stream(state_.stream)) == 1;
}

bool InputFile::seekToEnd() noexcept {
    return !faults::deliverFileFault(faults::FileFault::seekFails, state_.faulty) &&
           std::fseek(stream(state_.stream), 0, SEEK_END) == 0;
}

bool InputFile::seekToStart() noexcept {
    return !faults::deliverFileFault(faults::FileFault::seekFails, state_.faulty) &&
           std::fseek(stream(state_.stream), 0, SEEK_SET) == 0;
}

std::optional<std::uint64_t> InputFile::position() noexcept {
    if (faults::deliverFileFault(faults::FileFault::positionFails, state_.faulty)) {
        return std::nullopt;
    }
    const long at = std::ftell(stream(state_.stream));
    if (at < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(at);
}

std::optional<FileIdentity> InputFile::identity() const noexcept { return std::nullopt; }

void InputFile::close() noexcept {
    if (state_.stream != nullptr) {
        std::fclose(stream(state_.stream));
        state_.stream = nullptr;
    }
}

} // namespace corvid::platform
