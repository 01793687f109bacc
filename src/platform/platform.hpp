// The only door to the operating system. Everything above src/platform/ is
// host-independent and reaches files, the heap, the environment, dynamic
// loading, the thread's error number and locks through these functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/host_paths.hpp"

namespace corvid::platform {

// ---- Heap ------------------------------------------------------------------
// Null on failure; never throws.
void *allocate(std::size_t bytes) noexcept;
void release(void *block) noexcept;
// Gives back the tail of a block beyond its first `bytes` (never grows it):
// the same block, or a moved copy, or the block unchanged when it cannot.
void *shrink(void *block, std::size_t bytes) noexcept;

// ---- Thread error number -----------------------------------------------------
// The C runtime's per-thread errno: the file and heap functions set it too.
std::int32_t threadErrorNumber() noexcept;
void setThreadErrorNumber(std::int32_t value) noexcept;

// ---- Files -------------------------------------------------------------------
// What tells one version of a file from another: where it lies (device and
// file number), its size, and its modification and status-change times in
// nanoseconds. Any write, rename onto it, or change of mode moves one of them.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t fileNumber = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

// Whether this host can tell file identities (fileIdentity, InputFile::identity).
extern const bool hostKnowsFileIdentity;

// The identity of the regular file at `path` (one stat), or nothing when the
// path names no regular file or the host cannot tell.
std::optional<FileIdentity> fileIdentity(const char *path) noexcept;

// The file system's clock, coarse as the times it stamps on files: a file
// written after this call is stamped with this time or a later one.
std::int64_t fileClockNowNs() noexcept;

// A regular file opened for reading in binary mode ("rb"), without blocking
// and without becoming the controlling terminal; anything else at the path (a
// directory, a FIFO, a device) gives no file, as a missing one does. Closed
// when it goes out of scope, so no path of the library can leave one open.
class InputFile {
public:
    static InputFile open(const char *path) noexcept;

    InputFile() noexcept = default;
    InputFile(InputFile &&other) noexcept : state_(std::exchange(other.state_, State{})) {}
    InputFile &operator=(InputFile &&other) noexcept {
        if (this != &other) {
            close();
            state_ = std::exchange(other.state_, State{});
        }
        return *this;
    }
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;
    ~InputFile() { close(); }

    explicit operator bool() const noexcept { return state_.isOpen(); }

    // Reads one item of `bytes` bytes: true only when the whole item arrived.
    // An item of 0 bytes is never read.
    bool readItem(void *destination, std::size_t bytes) noexcept;
    bool seekToEnd() noexcept;
    bool seekToStart() noexcept;
    // The position in bytes, or nothing when it cannot be taken.
    std::optional<std::uint64_t> position() noexcept;
    // The identity of the open file, as it stood when it was opened; nothing
    // when the host cannot tell.
    std::optional<FileIdentity> identity() const noexcept;
    void close() noexcept;

private:
    struct State {
#if defined(_WIN32)
        void *stream = nullptr; // a C stream: platform/common/input_file.cpp
        bool isOpen() const noexcept { return stream != nullptr; }
#else
        // platform/posix/input_file.cpp. The seeks only move `position`; a
        // read first moves the descriptor there when it stands elsewhere.
        int descriptor = -1;
        FileIdentity opened;             // from the fstat that proved it regular
        std::uint64_t position = 0;      // where the next read begins
        std::uint64_t descriptorAt = 0;  // where the descriptor stands
        bool isOpen() const noexcept { return descriptor >= 0; }
#endif
        bool faulty = false; // opened while a file fault for its path was armed
    };

    explicit InputFile(const State &state) noexcept : state_(state) {}
    State state_;
};

// The size of the regular file at `path`, or nothing when the query fails or
// the path names anything else.
std::optional<std::uint64_t> fileSize(const char *path) noexcept;

// ---- Environment ---------------------------------------------------------------
// The value of a variable in the copy of the environment taken when the
// library was loaded. `upperCaseName` is matched against the entries' names
// upper-cased, so the variable's own letter case does not matter. The view
// stays valid for the life of the process.
std::optional<std::string_view> environmentValue(std::string_view upperCaseName) noexcept;

// True in a process running with raised privileges (setuid, setgid or file
// capabilities), whose environment must not choose the code it loads.
bool processIsPrivileged() noexcept;

// ---- Dynamic modules -------------------------------------------------------------
using ModuleHandle = void *;
using ExportedFunction = void (*)();

// Null when the module cannot be loaded. Modules are never unloaded.
ModuleHandle loadModule(const char *path) noexcept;
// Null when the module exports no such name.
ExportedFunction findExport(ModuleHandle module, const char *name) noexcept;

// Why the host's loader refused a module file that loadModule was given:
// the loader's own error number and its text. The library itself decides
// on success or failure alone; this is for diagnostic tools (--explain).
// Windows reports every refused load (GetLastError and its system message);
// POSIX hosts report none.
struct ModuleLoadFailure {
    std::string_view path;  // as loadModule was given it
    std::uint32_t code = 0; // the host's error number
    std::string_view text;  // the host's message for it, without a line end
};
using ModuleLoadFailureListener = void (*)(const ModuleLoadFailure &failure, void *context) noexcept;
// Process-wide, like the open observer; null removes the listener.
void setModuleLoadFailureListener(ModuleLoadFailureListener listener, void *context) noexcept;
// For the host's loader code: whether anyone listens (so that a message is
// only looked up when it will be read), and the report itself.
bool moduleLoadFailureListened() noexcept;
void reportModuleLoadFailure(const ModuleLoadFailure &failure) noexcept;

// ---- Serialisation -----------------------------------------------------------------
// Runs `work(context)` while holding the process-wide lock; calls from other
// threads wait until it returns.
void runSerialised(void (*work)(void *context), void *context) noexcept;

} // namespace corvid::platform
