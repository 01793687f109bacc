#include <cstdio>

#include "platform/common/file_faults.hpp"
#include "platform/platform.hpp"

namespace corvid::platform {
namespace {
std::FILE *stream(void *handle) noexcept { return static_cast<std::FILE *>(handle); }
} // namespace

InputFile InputFile::open(const char *path) noexcept {
    const bool faulty = faults::fileFaultArmedFor(path);
    if (faults::deliverFileFault(faults::FileFault::openFails, faulty)) {
        return {};
    }
    std::FILE *file = std::fopen(path, "rb");
    return file != nullptr ? InputFile(file, faulty) : InputFile();
}

InputFile &InputFile::operator=(InputFile &&other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        faulty_ = other.faulty_;
        other.handle_ = nullptr;
    }
    return *this;
}

bool InputFile::readItem(void *destination, std::size_t bytes) noexcept {
    if (bytes == 0) {
        return false; // an item of no bytes is never read
    }
    if (faults::deliverFileFault(faults::FileFault::readError, faulty_)) {
        return false;
    }
    if (faults::deliverFileFault(faults::FileFault::shortRead, faulty_)) {
        std::fread(destination, bytes - 1, 1, stream(handle_));
        return false;
    }
    return std::fread(destination, bytes, 1, stream(handle_)) == 1;
}

bool InputFile::seekToEnd() noexcept {
    return !faults::deliverFileFault(faults::FileFault::seekFails, faulty_) &&
           std::fseek(stream(handle_), 0, SEEK_END) == 0;
}

bool InputFile::seekToStart() noexcept {
    return !faults::deliverFileFault(faults::FileFault::seekFails, faulty_) &&
           std::fseek(stream(handle_), 0, SEEK_SET) == 0;
}

std::optional<std::uint64_t> InputFile::position() noexcept {
    if (faults::deliverFileFault(faults::FileFault::positionFails, faulty_)) {
        return std::nullopt;
    }
    const long at = std::ftell(stream(handle_));
    if (at < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(at);
}

void InputFile::close() noexcept {
    if (handle_ != nullptr) {
        std::fclose(stream(handle_));
        handle_ = nullptr;
    }
}

} // namespace corvid::platform
