// InputFile over POSIX descriptors.
//
// Every open reads a table file or an alias list, so these calls are a
// large part of what an open costs. A C stream would add a 4 KiB buffer from
// the heap and a copy through it; a descriptor reads straight into the
// caller's memory. The fstat that proves the file regular also gives its
// size, so the seeks only move a position: an alias list is open, fstat,
// read and close, and a table file the same.
//
// Only regular files are read. A FIFO would block the open, and a device
// (a terminal, /dev/stdin behind a symlink) would hand the library bytes
// that belong to someone else; both count as no file, as a missing one does.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>

#include "platform/common/file_faults.hpp"
#include "platform/platform.hpp"
#include "platform/posix/file_status.hpp"

namespace corvid::platform {
namespace {

// Some hosts refuse a read(2) of more than INT_MAX bytes; larger items are
// read in pieces of this size.
constexpr std::size_t largestRead = std::size_t{1} << 30;
constexpr std::uint64_t largestOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

// Reads up to `bytes` bytes at the position; true when all of them arrived.
bool readAtPosition(int descriptor, std::uint64_t &position, std::uint64_t &descriptorAt,
                    void *destination, std::size_t bytes) noexcept {
    if (position != descriptorAt) {
        if (position > largestOffset || lseek(descriptor, static_cast<off_t>(position), SEEK_SET) < 0) {
            return false;
        }
        descriptorAt = position;
    }
    auto *out = static_cast<unsigned char *>(destination);
    std::size_t arrived = 0;
    while (arrived < bytes) {
        const std::size_t piece = bytes - arrived < largestRead ? bytes - arrived : largestRead;
        const ssize_t got = ::read(descriptor, out + arrived, piece);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break; // the end of the file, or an error (errno tells which)
        }
        arrived += static_cast<std::size_t>(got);
    }
    position += arrived;
    descriptorAt += arrived;
    return arrived == bytes;
}

} // namespace

InputFile InputFile::open(const char *path) noexcept {
    State state;
    state.faulty = faults::fileFaultArmedFor(path);
    if (faults::deliverFileFault(faults::FileFault::openFails, state.faulty)) {
        return {};
    }
    // Close-on-exec: a file the library holds for a moment must not leak into
    // a program that another thread starts meanwhile. Non-blocking: opening a
    // FIFO must not wait for a writer before fstat can refuse it.
    do {
        state.descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (state.descriptor < 0 && errno == EINTR);
    if (state.descriptor < 0) {
        return {};
    }
    struct stat status {};
    if (fstat(state.descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
        ::close(state.descriptor);
        errno = ENOENT; // what a missing file would have left
        return {};
    }
    state.opened = identityOf(status);
    return InputFile(state);
}

bool InputFile::readItem(void *destination, std::size_t bytes) noexcept {
    if (bytes == 0) {
        return false; // an item of no bytes is never read
    }
    if (faults::deliverFileFault(faults::FileFault::readError, state_.faulty)) {
        return false;
    }
    if (faults::deliverFileFault(faults::FileFault::shortRead, state_.faulty)) {
        readAtPosition(state_.descriptor, state_.position, state_.descriptorAt, destination, bytes - 1);
        return false;
    }
    return readAtPosition(state_.descriptor, state_.position, state_.descriptorAt, destination, bytes);
}

bool InputFile::seekToEnd() noexcept {
    if (faults::deliverFileFault(faults::FileFault::seekFails, state_.faulty)) {
        return false;
    }
    state_.position = state_.opened.size;
    return true;
}

bool InputFile::seekToStart() noexcept {
    if (faults::deliverFileFault(faults::FileFault::seekFails, state_.faulty)) {
        return false;
    }
    state_.position = 0;
    return true;
}

std::optional<std::uint64_t> InputFile::position() noexcept {
    if (faults::deliverFileFault(faults::FileFault::positionFails, state_.faulty)) {
        return std::nullopt;
    }
    return state_.position;
}

std::optional<FileIdentity> InputFile::identity() const noexcept {
    if (!state_.isOpen()) {
        return std::nullopt;
    }
    return state_.opened;
}

void InputFile::close() noexcept {
    if (state_.descriptor >= 0) {
        ::close(state_.descriptor); // not retried: the descriptor is released even when close reports EINTR
        state_.descriptor = -1;
    }
}

} // namespace corvid::platform
