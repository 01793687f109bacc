#include "byte_streams.hpp"

#include <cerrno>
#include <cstring>

#include "tool_host.hpp"

namespace corvid::tool {

std::string systemErrorText(int errorNumber) { return std::strerror(errorNumber); }

std::unique_ptr<FileSource> FileSource::open(const std::string &path, std::string &error) {
    if (path == "-") {
        useBinaryMode(stdin);
        return std::unique_ptr<FileSource>(new FileSource(stdin, false));
    }
    errno = 0;
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = systemErrorText(errno != 0 ? errno : ENOENT);
        return nullptr;
    }
    return std::unique_ptr<FileSource>(new FileSource(file, true));
}

FileSource::~FileSource() {
    if (owned_) {
        std::fclose(file_);
    }
}

std::size_t FileSource::read(char *buffer, std::size_t capacity) {
    errno = 0;
    const std::size_t got = std::fread(buffer, 1, capacity, file_);
    if (got < capacity && std::ferror(file_) != 0) {
        failure_ = errno != 0 ? errno : EIO;
    }
    return got;
}

std::string FileSource::failureText() const { return systemErrorText(failure_); }

std::unique_ptr<FileSink> FileSink::open(const std::string *path, std::string &error) {
    std::FILE *file = stdout;
    if (path != nullptr) {
        errno = 0;
        file = std::fopen(path->c_str(), "wb");
        if (file == nullptr) {
            error = systemErrorText(errno != 0 ? errno : EACCES);
            return nullptr;
        }
    } else {
        useBinaryMode(stdout);
    }
    // The loop hands over whole blocks of up to 256 KiB; a stdio buffer
    // would only copy them once more and report a full disk late, at the
    // final flush instead of at the write that met it.
    std::setvbuf(file, nullptr, _IONBF, 0);
    return std::unique_ptr<FileSink>(new FileSink(file, path != nullptr));
}

FileSink::~FileSink() {
    if (owned_ && file_ != nullptr) {
        std::fclose(file_);
    }
}

bool FileSink::write(const char *bytes, std::size_t count) {
    if (count == 0 || failure_ != 0) {
        return failure_ == 0;
    }
    errno = 0;
    if (std::fwrite(bytes, 1, count, file_) != count) {
        failure_ = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

bool FileSink::finish() {
    if (failure_ != 0) {
        return false;
    }
    errno = 0;
    const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    if (!flushed) {
        failure_ = errno != 0 ? errno : EIO;
    }
    if (owned_) {
        errno = 0;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (!closed && failure_ == 0) {
            failure_ = errno != 0 ? errno : EIO;
        }
    }
    return failure_ == 0;
}

std::string FileSink::failureText() const { return systemErrorText(failure_); }

} // namespace corvid::tool
