#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
// The loader takes a path, not a descriptor, so the file is looked at
// through a descriptor of its own just before: a file swapped for a FIFO in
// between is the one case this leaves to dlopen.
bool noLoadableFile(const char *path) noexcept {
    int descriptor = -1;
    do {
        descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        return errno == ENOENT || errno == ENOTDIR;
    }
    struct stat status {};
    const bool regular = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    ::close(descriptor);
    return !regular;
}

} // namespace

ModuleHandle loadModule(const char *path) noexcept {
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
    return dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

ExportedFunction findExport(ModuleHandle module, const char *name) noexcept {
    return reinterpret_cast<ExportedFunction>(dlsym(module, name));
}

} // namespace corvid::platform
