#include <windows.h>

#include <cstring>
#include <string_view>

#include "platform/platform.hpp"

namespace corvid::platform {
namespace {

// Room for a full path of MAX_PATH characters, its trailing "." and the NUL;
// a longer one is refused (LoadLibraryExA would refuse it as well).
constexpr DWORD fullPathCapacity = MAX_PATH + 2;

// LoadLibrary appends ".dll" by itself to a file name without an extension,
// so "...\iconv\LATIN1_UCS-2" would load LATIN1_UCS-2.dll and a module file
// kept without a suffix could never load. A trailing "." is Windows' own way
// to say "exactly this name": with it the first attempt loads the path as
// given and only the loader's second attempt adds ".dll", as on POSIX hosts.
bool lastComponentHasExtension(std::string_view path) noexcept {
    const std::size_t nameStart = path.find_last_of("\\/:");
    const std::string_view name = nameStart == std::string_view::npos ? path : path.substr(nameStart + 1);
    return name.find('.') != std::string_view::npos;
}

// The module is named by its full path, made against the current directory
// (and drive) exactly as the alias lists and tables of the same directory
// are opened, so that the loader's search order (the program's folder, the
// system folders, PATH) never takes part: a relative name would let a
// same-named DLL anywhere on that search be loaded in its place. The full
// path is made before the "." is appended, because GetFullPathNameA drops
// a trailing dot.
DWORD fullModulePath(const char *path, char (&fullPath)[fullPathCapacity]) noexcept {
    const DWORD length = GetFullPathNameA(path, fullPathCapacity, fullPath, nullptr);
    if (length == 0) {
        return GetLastError();
    }
    if (length >= fullPathCapacity - 1) { // no room left for the "."
        return ERROR_FILENAME_EXCED_RANGE;
    }
    if (!lastComponentHasExtension(std::string_view(fullPath, length))) {
        fullPath[length] = '.';
        fullPath[length + 1] = '\0';
    }
    return ERROR_SUCCESS;
}

void reportFailure(const char *path, DWORD code) noexcept {
    if (!moduleLoadFailureListened()) {
        return;
    }
    char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                  text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) {
        --length;
    }
    reportModuleLoadFailure({path, static_cast<std::uint32_t>(code), std::string_view(text, length)});
}

} // namespace

ModuleHandle loadModule(const char *path) noexcept {
    char fullPath[fullPathCapacity];
    if (const DWORD failure = fullModulePath(path, fullPath); failure != ERROR_SUCCESS) {
        reportFailure(path, failure);
        return nullptr;
    }
    // A library shows no dialogs: a file that is no DLL, or a DLL whose own
    // imports are missing, just fails to load. The mode is this thread's only,
    // and restored at once.
    DWORD previousMode = 0;
    const bool modeSet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode) != 0;
    // With a full path, LOAD_WITH_ALTERED_SEARCH_PATH makes the loader look
    // for the module's own DLLs in the module's folder first, instead of the
    // program's: a module ships its dependencies beside itself. (The
    // LOAD_LIBRARY_SEARCH_* flags would also drop PATH from that search, but
    // Windows 7 has them only with an update.)
    const HMODULE module = LoadLibraryExA(fullPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD loadError = module == nullptr ? GetLastError() : ERROR_SUCCESS;
    if (modeSet) {
        SetThreadErrorMode(previousMode, nullptr);
    }
    if (module == nullptr) {
        reportFailure(path, loadError);
    }
    return module;
}

ExportedFunction findExport(ModuleHandle module, const char *name) noexcept {
    return reinterpret_cast<ExportedFunction>(GetProcAddress(static_cast<HMODULE>(module), name));
}

} // namespace corvid::platform
