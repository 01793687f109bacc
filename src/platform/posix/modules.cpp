#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/platform.hpp"

namespace corvid::platform {
namespace {

int matchesLoadedName(dl_phdr_info *object, std::size_t /*size*/, void *path) noexcept {
    return object->dlpi_name != nullptr && std::strcmp(object->dlpi_name, static_cast<const char *>(path)) == 0;
}

// Whether the loader holds an object under exactly this name; dlopen finds
// such an object by its name alone, without looking at the file.
bool loadedUnderName(const char *path) noexcept { return dl_iterate_phdr(matchesLoadedName, const_cast<char *>(path)) != 0; }

// True when the loader must not be asked to load `path`: no file is there,
// or something that is not a regular file (a FIFO would block dlopen in
// open(2), a device would be read as a library). Most module paths of a
// search do not exist (every directory is asked for the conversion's own
// module and for the same name with the suffix), and a failing dlopen costs
// about twice this check: the loader takes its lock, opens the file and
// builds an error message on the heap before it gives up. A refusal other
// than "not there" (no permission, say) is left to dlopen to decide.
//
// The loader takes a path, not a descriptor, so a descriptor of our own
// would leave the same window before dlopen's open as a stat does; stat
// never blocks on a FIFO, and takes no descriptor (whose table is shared by
// every thread of the process). A file swapped for a FIFO between the two
// is the one case left to dlopen.
bool noLoadableFile(const char *path) noexcept {
    struct stat status {};
    if (stat(path, &status) != 0) {
        return errno == ENOENT || errno == ENOTDIR;
    }
    return !S_ISREG(status.st_mode);
}

// Paths this process has loaded, with their handles. A module is never
// unloaded (RTLD_NODELETE), and dlopen finds a loaded module by its name
// alone, without looking at the file, returning the same handle: so the
// answer of a later dlopen of the same path is known, and given here without
// the loader's lock or its walk over every loaded object. Entries are
// written once, under `rememberLock`, before `remembered` counts them.
constexpr std::size_t rememberedCapacity = 32;
constexpr std::size_t rememberedPathCapacity = 264;
struct RememberedModule {
    char path[rememberedPathCapacity];
    ModuleHandle handle;
};
RememberedModule rememberedModules[rememberedCapacity];
std::atomic<std::size_t> remembered{0};
std::mutex rememberLock;

ModuleHandle rememberedHandle(const char *path) noexcept {
    const std::size_t count = remembered.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < count; ++i) {
        if (std::strcmp(rememberedModules[i].path, path) == 0) {
            return rememberedModules[i].handle;
        }
    }
    return nullptr;
}

void remember(const char *path, ModuleHandle handle) noexcept {
    const std::size_t length = std::strlen(path);
    if (length >= rememberedPathCapacity) {
        return;
    }
    const std::lock_guard<std::mutex> writer(rememberLock);
    const std::size_t count = remembered.load(std::memory_order_relaxed);
    if (count == rememberedCapacity || rememberedHandle(path) != nullptr) {
        return;
    }
    std::memcpy(rememberedModules[count].path, path, length + 1);
    rememberedModules[count].handle = handle;
    remembered.store(count + 1, std::memory_order_release);
}

} // namespace

ModuleHandle loadModule(const char *path) noexcept {
    if (ModuleHandle handle = rememberedHandle(path)) {
        return handle;
    }
    // The loader expands "$ORIGIN" and the like in a path, so the file
    // system sees another path than this one: such a path goes to dlopen as
    // it is. A module loaded before under this path stays found even if its
    // file has gone since, as it does for dlopen.
    const bool shortcutApplies = std::strchr(path, '$') == nullptr && !loadedUnderName(path);
    if (shortcutApplies && noLoadableFile(path)) {
        errno = ENOENT; // anything but a regular file counts as no file
        return nullptr;
    }
    // RTLD_NODELETE: the library never unloads a module, and says so to the loader.
    ModuleHandle handle = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle != nullptr && std::strchr(path, '$') == nullptr) {
        remember(path, handle);
    }
    return handle;
}

ExportedFunction findExport(ModuleHandle module, const char *name) noexcept {
    return reinterpret_cast<ExportedFunction>(dlsym(module, name));
}

} // namespace corvid::platform
