#include <cstdio>

#include "platform/platform.hpp"

namespace corvid::platform {
namespace {
std::FILE *stream(void *handle) noexcept { return static_cast<std::FILE *>(handle); }
} // namespace

InputFile InputFile::open(const char *path) noexcept { return InputFile(std::fopen(path, "rb")); }

InputFile &InputFile::operator=(InputFile &&other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

bool InputFile::readItem(void *destination, std::size_t bytes) noexcept {
    return bytes != 0 && std::fread(destination, bytes, 1, stream(handle_)) == 1;
}

bool InputFile::seekToEnd() noexcept { return std::fseek(stream(handle_), 0, SEEK_END) == 0; }
bool InputFile::seekToStart() noexcept { return std::fseek(stream(handle_), 0, SEEK_SET) == 0; }

std::optional<std::uint64_t> InputFile::position() noexcept {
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
