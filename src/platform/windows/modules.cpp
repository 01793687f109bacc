#include <windows.h>

#include "platform/platform.hpp"

namespace corvid::platform {

ModuleHandle loadModule(const char *path) noexcept { return LoadLibraryA(path); }

ExportedFunction findExport(ModuleHandle module, const char *name) noexcept {
    return reinterpret_cast<ExportedFunction>(GetProcAddress(static_cast<HMODULE>(module), name));
}

} // namespace corvid::platform
