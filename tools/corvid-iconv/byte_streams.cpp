/*
 * Reads the tool's input through C stdio, from a named file or standard input, and keeps the errno
 * of a failed read until failureText() puts it into words.
 */
#include "byte_streams.hpp"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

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
#if !defined(_WIN32)
    // A directory opens here (though not on Windows) but gives nothing to read.
    struct stat status {};
    if (fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(file);
        error = systemErrorText(EISDIR);
        return nullptr;
    }
#endif
    return std::unique_ptr<FileSource>(new FileSource(file, true));
}

FileSource::~FileSource() {
    // Standard input was not opened here, so it stays open for the rest of the process.
    if (owned_) {
        std::fclose(file_);
    }
}

std::size_t FileSource::read(char *buffer, std::size_t capacity) {
    errno = 0;
    const std::size_t got = std::fread(buffer, 1, capacity, file_);
    // A short count may simply be the end of the input, so ferror decides. EIO stands in when
    // errno stayed 0, because failed() takes a zero failure_ for success.
    if (got < capacity && std::ferror(file_) != 0) {
        failure_ = errno != 0 ? errno : EIO;
    }
    return got;
}

std::string FileSource::failureText() const { return systemErrorText(failure_); }

} // namespace corvid::tool
