#include "output_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "tool_host.hpp"

namespace corvid::tool {
namespace {

#if defined(_WIN32)
using FileStatus = struct _stat64;
int statusOf(const std::string &path, FileStatus &status) { return _stat64(path.c_str(), &status); }
int linkStatusOf(const std::string &path, FileStatus &status) { return statusOf(path, status); }
bool isLink(const FileStatus &) { return false; }
#else
using FileStatus = struct stat;
int statusOf(const std::string &path, FileStatus &status) { return ::stat(path.c_str(), &status); }
int linkStatusOf(const std::string &path, FileStatus &status) { return ::lstat(path.c_str(), &status); }
bool isLink(const FileStatus &status) { return S_ISLNK(status.st_mode); }
#endif

bool isRegular(const FileStatus &status) { return (status.st_mode & S_IFMT) == S_IFREG; }

// What a run writing to `path` does: the file it finally fills (a link's
// target), whether that is replaced through a temporary file, and with
// which permissions.
struct Plan {
    OutputFile::Kind kind = OutputFile::Kind::direct;
    std::string finalPath;
    const FileStatus *old = nullptr; // the file replaced, if any
};

#if !defined(_WIN32)
// A new file gets what a plain create would give it under the umask.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Both name one regular file.
bool sameRegularFile(const FileStatus &a, const FileStatus &b) {
    return isRegular(a) && isRegular(b) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
#endif

// Creates a file of its own beside `finalPath`, with the permissions (and,
// where the process may, the owner) the output is to have in the end.
std::FILE *createTemporaryBeside(const std::string &finalPath, const FileStatus *old, std::string &temporaryPath,
                                 int &error) {
    const std::filesystem::path target(finalPath);
    const std::filesystem::path directory = target.has_parent_path() ? target.parent_path() : ".";
    const std::string stem = (directory / ("." + target.filename().string() + ".corvid-")).string();
#if defined(_WIN32)
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = stem + std::to_string(_getpid()) + "-" + std::to_string(attempt);
        const int fd = _open(temporaryPath.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            return _fdopen(fd, "wb");
        }
        if (errno != EEXIST) {
            break;
        }
    }
    (void)old;
    error = errno;
    return nullptr;
#else
    std::string name = stem + "XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    temporaryPath = name;
    if (old != nullptr) {
        // Only a privileged process can give the file away; others keep their own.
        (void)!::fchown(fd, old->st_uid, old->st_gid);
    }
    const mode_t mode = old != nullptr ? (old->st_mode & 07777) : newFileMode();
    std::FILE *file = ::fchmod(fd, mode) == 0 ? ::fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        error = errno;
        ::close(fd);
        ::unlink(name.c_str());
    }
    return file;
#endif
}

int flushToDisk(std::FILE *file) {
#if defined(_WIN32)
    return _commit(_fileno(file)) == 0 ? 0 : errno;
#else
    return ::fsync(fileno(file)) == 0 || errno == EINVAL ? 0 : errno;
#endif
}

int moveIntoPlace(const std::string &from, const std::string &to) {
#if defined(_WIN32)
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : EACCES;
#else
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
#endif
}

} // namespace

OutputFile::OutputFile(Kind kind, std::FILE *file, std::string temporaryPath, std::string finalPath) noexcept
    : kind_(kind), file_(file), temporaryPath_(std::move(temporaryPath)), finalPath_(std::move(finalPath)) {}

std::unique_ptr<OutputFile> OutputFile::open(const std::string *path, std::string &error) {
    if (path == nullptr) {
        useBinaryMode(stdout);
        // The loop hands over whole blocks of up to 256 KiB; a stdio buffer
        // would only copy them once more and report a full disk late.
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        return std::unique_ptr<OutputFile>(new OutputFile(Kind::standardOutput, stdout, {}, {}));
    }
    FileStatus link{};
    FileStatus target{};
    Plan plan;
    plan.finalPath = *path;
    if (linkStatusOf(*path, link) != 0) {
        if (errno != ENOENT) {
            error = systemErrorText(errno);
            return nullptr;
        }
        plan.kind = Kind::creatingNew;
    } else if (!isLink(link)) {
        plan.kind = isRegular(link) ? Kind::replacingOld : Kind::direct;
        plan.old = &link;
    } else if (statusOf(*path, target) == 0 && isRegular(target)) {
        // Replacing the link itself would cut it from its target.
        std::error_code failure;
        plan.finalPath = std::filesystem::canonical(*path, failure).string();
        if (failure) {
            error = failure.message();
            return nullptr;
        }
        plan.kind = Kind::replacingOld;
        plan.old = &target;
    } // else a link to a device, a pipe, or nothing yet: written through directly

    if (plan.kind == Kind::direct) {
        errno = 0;
        std::FILE *file = std::fopen(path->c_str(), "wb");
        if (file == nullptr) {
            error = systemErrorText(errno != 0 ? errno : EACCES);
            return nullptr;
        }
        std::setvbuf(file, nullptr, _IONBF, 0);
        return std::unique_ptr<OutputFile>(new OutputFile(Kind::direct, file, {}, *path));
    }
    std::string temporaryPath;
    int failure = 0;
    std::FILE *file = createTemporaryBeside(plan.finalPath, plan.old, temporaryPath, failure);
    if (file == nullptr) {
        error = "cannot create a temporary file beside it: " + systemErrorText(failure);
        return nullptr;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    return std::unique_ptr<OutputFile>(new OutputFile(plan.kind, file, std::move(temporaryPath), plan.finalPath));
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::write(const char *bytes, std::size_t count) {
    if (count == 0 || failure_ != 0 || file_ == nullptr) {
        return failure_ == 0;
    }
    errno = 0;
    if (std::fwrite(bytes, 1, count, file_) != count) {
        failure_ = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

std::string OutputFile::failureText() const { return systemErrorText(failure_); }

void OutputFile::closeFile() {
    if (file_ != nullptr && file_ != stdout) {
        errno = 0;
        if (std::fclose(file_) != 0 && failure_ == 0) {
            failure_ = errno != 0 ? errno : EIO;
        }
    }
    file_ = nullptr;
}

bool OutputFile::commit() {
    if (file_ == nullptr) {
        return failure_ == 0;
    }
    errno = 0;
    if (failure_ == 0 && (std::fflush(file_) != 0 || std::ferror(file_) != 0)) {
        failure_ = errno != 0 ? errno : EIO;
    }
    // The data reaches the disk before the name does, or a crash right
    // after the rename could leave an empty file where the old one was.
    if (failure_ == 0 && !temporaryPath_.empty()) {
        failure_ = flushToDisk(file_);
    }
    closeFile();
    if (failure_ == 0 && !temporaryPath_.empty()) {
        failure_ = moveIntoPlace(temporaryPath_, finalPath_);
        if (failure_ == 0) {
            temporaryPath_.clear();
        }
    }
    if (failure_ != 0) {
        discard();
    }
    return failure_ == 0;
}

void OutputFile::discard() {
    closeFile();
    if (!temporaryPath_.empty()) {
        std::remove(temporaryPath_.c_str());
        temporaryPath_.clear();
    }
}

bool outputIsStandardInput(const std::string &outputPath) {
#if defined(_WIN32)
    (void)outputPath;
    return false; // no file identity to compare
#else
    FileStatus input{};
    FileStatus output{};
    return ::fstat(STDIN_FILENO, &input) == 0 && statusOf(outputPath, output) == 0 && sameRegularFile(input, output);
#endif
}

bool outputIsInput(const std::string &outputPath, const std::string &inputPath) {
    FileStatus input{};
    FileStatus output{};
    if (statusOf(inputPath, input) != 0 || statusOf(outputPath, output) != 0 || !isRegular(output)) {
        return false;
    }
    std::error_code error;
    return std::filesystem::equivalent(inputPath, outputPath, error);
}

} // namespace corvid::tool
