#include <dlfcn.h>

#include "platform/platform.hpp"

namespace corvid::platform {

ModuleHandle loadModule(const char *path) noexcept {
    // RTLD_NODELETE: the library never unloads a module, and says so to the loader.
    return dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

ExportedFunction findExport(ModuleHandle module, const char *name) noexcept {
    return reinterpret_cast<ExportedFunction>(dlsym(module, name));
}

} // namespace corvid::platform
