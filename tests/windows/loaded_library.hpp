// A Windows test's own copy of a DLL of the library, loaded with LoadLibraryA
// as an application loads it, and the process state such tests change for
// their duration (a variable, the current directory).
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "corvid/iconv.h"
#include "support/locale_tree.hpp"

namespace corvid::test {

using OpenFunction = decltype(&iconvOpen);
using ConvertFunction = decltype(&iConv);
using CloseFunction = decltype(&iconvClose);
using ErrorFunction = decltype(&iconvError);

// GetProcAddress's FARPROC is a generic code address; going through
// void (*)() is the cast that -Wcast-function-type accepts.
template <typename Function> Function entry(HMODULE module, const char *name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// One load of a private copy of `dll`, in a folder of its own and under a
// name no other test loads, so that it attaches afresh and takes a new copy
// of the environment whatever else this process loaded before; unloaded
// again at the end of the test.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const char *dll = CORVID_DLL_PATH) {
        const std::string copy = (folder_.root() / "corvidiconv-fresh.dll").string();
        if (CopyFileA(dll, copy.c_str(), TRUE)) {
            module_ = LoadLibraryA(copy.c_str());
        }
    }
    ~LoadedLibrary() {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }
    LoadedLibrary(const LoadedLibrary &) = delete;
    LoadedLibrary &operator=(const LoadedLibrary &) = delete;

    HMODULE module() const { return module_; }
    OpenFunction open() const { return entry<OpenFunction>(module_, "iconvOpen"); }
    ConvertFunction convert() const { return entry<ConvertFunction>(module_, "iConv"); }
    CloseFunction close() const { return entry<CloseFunction>(module_, "iconvClose"); }
    ErrorFunction error() const { return entry<ErrorFunction>(module_, "iconvError"); }

    // "ok RESULT OUTPUT CLOSED" after converting `input` from `from` to
    // `to`, or "fail ERROR" when the open fails.
    std::string openAndConvert(const char *to, const char *from, const std::string &input) const {
        IconvHandle cd = open()(to, from);
        if (cd == ICONV_INVALID_HANDLE) {
            return "fail " + std::to_string(error()());
        }
        std::string in = input;
        std::string output(64, '\0');
        char *inPointer = in.data();
        char *outPointer = output.data();
        auto inLeft = static_cast<std::uint32_t>(in.size());
        auto outLeft = static_cast<std::uint32_t>(output.size());
        const std::int32_t result = convert()(cd, &inPointer, &inLeft, &outPointer, &outLeft);
        const std::int32_t closed = close()(cd);
        return "ok " + std::to_string(result) + " " + output.substr(0, output.size() - outLeft) + " " +
               std::to_string(closed);
    }

private:
    LocaleTree folder_; // removed only after the destructor has unloaded the copy
    HMODULE module_ = nullptr;
};

// Sets (or removes) one variable of this process for the test's duration.
class ScopedVariable {
public:
    ScopedVariable(const char *name, const std::optional<std::string> &value) : name_(name) {
        char buffer[32768];
        const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
        if (length > 0 && length < sizeof buffer) {
            saved_ = std::string(buffer, length);
        }
        set(value);
    }
    ~ScopedVariable() { set(saved_); }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

    void set(const std::optional<std::string> &value) const {
        SetEnvironmentVariableA(name_, value ? value->c_str() : nullptr);
    }

private:
    const char *name_;
    std::optional<std::string> saved_;
};

// Makes `directory` the current directory (and so its drive the current
// drive) for the test's duration.
class ScopedCurrentDirectory {
public:
    explicit ScopedCurrentDirectory(const std::string &directory) {
        char buffer[MAX_PATH * 2];
        const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
        saved_.assign(buffer, length < sizeof buffer ? length : 0);
        changed_ = SetCurrentDirectoryA(directory.c_str()) != 0;
    }
    ~ScopedCurrentDirectory() { SetCurrentDirectoryA(saved_.c_str()); }
    ScopedCurrentDirectory(const ScopedCurrentDirectory &) = delete;
    ScopedCurrentDirectory &operator=(const ScopedCurrentDirectory &) = delete;

    bool changed() const { return changed_; }

private:
    std::string saved_;
    bool changed_ = false;
};

} // namespace corvid::test
