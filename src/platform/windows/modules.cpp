#include <windows.h>

#include <cstring>
#include <string_view>

#include "platform/platform.hpp"

namespace corvid::platform {
namespace {

// LoadLibraryA appends ".dll" by itself to a file name without an extension,
// so "...\iconv\LATIN1_UCS-2" would load LATIN1_UCS-2.dll and a module file
// kept without a suffix could never load. A trailing "." is Windows' own way
// to say "exactly this name": with it the first attempt loads the path as
// given and only the loader's second attempt adds ".dll", as on POSIX hosts.
bool lastComponentHasExtension(std::string_view path) noexcept {
    const std::size_t nameStart = path.find_last_of("\\/:");
    const std::string_view name = nameStart == std::string_view::npos ? path : path.substr(nameStart + 1);
    return name.find('.') != std::string_view::npos;
}

// Longer paths fail in LoadLibraryA anyway (MAX_PATH); they are passed on
// unchanged rather than cut.
constexpr std::size_t exactNameCapacity = 2 * MAX_PATH;

HMODULE loadExactly(const char *path) noexcept {
    const std::string_view text(path);
    if (text.empty() || lastComponentHasExtension(text) || text.size() + 2 > exactNameCapacity) {
        return LoadLibraryA(path);
    }
    char exactName[exactNameCapacity];
    std::memcpy(exactName, text.data(), text.size());
    exactName[text.size()] = '.';
    exactName[text.size() + 1] = '\0';
    return LoadLibraryA(exactName);
}

} // namespace

ModuleHandle loadModule(const char *path) noexcept {
    // A library shows no dialogs: a file that is no DLL, or a DLL whose own
    // imports are missing, just fails to load. The mode is this thread's only,
    // and restored at once.
    DWORD previousMode = 0;
    const bool modeSet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode) != 0;
    const HMODULE module = loadExactly(path);
    if (modeSet) {
        SetThreadErrorMode(previousMode, nullptr);
    }
    return module;
}

ExportedFunction findExport(ModuleHandle module, const char *name) noexcept {
    return reinterpret_cast<ExportedFunction>(GetProcAddress(static_cast<HMODULE>(module), name));
}

} // namespace corvid::platform
