#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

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

// True when no file can be at `path`. Most module paths of a search do not
// exist (every directory is asked for the conversion's own module and for
// the same name with the suffix), and a failing dlopen costs about twice a
// failing stat: the loader takes its lock, opens the file and builds an
// error message on the heap before it gives up. Only "not there" answers
// count; any other refusal is left to dlopen to decide.
bool certainlyAbsent(const char *path) noexcept {
    struct stat status {};
    return stat(path, &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

} // namespace

ModuleHandle loadModule(const char *path) noexcept {
    // The loader expands "$ORIGIN" and the like in a path, so the file
    // system sees another path than this one: such a path goes to dlopen as
    // it is. A module loaded before under this path stays found even if its
    // file has gone since, as it does for dlopen.
    const bool shortcutApplies = std::strchr(path, '$') == nullptr && !loadedUnderName(path);
    if (shortcutApplies && certainlyAbsent(path)) {
        return nullptr;
    }
    // RTLD_NODELETE: the library never unloads a module, and says so to the loader.
    return dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

ExportedFunction findExport(ModuleHandle module, const char *name) noexcept {
    return reinterpret_cast<ExportedFunction>(dlsym(module, name));
}

} // namespace corvid::platform
