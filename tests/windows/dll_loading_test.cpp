// corvidiconv.dll as a Windows application meets it: loaded at run time with
// LoadLibraryA, its four entry points found by their plain names, and the
// environment copy taken when the DLL is attached to the process (not when
// the process starts, and not at the first open).
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "corvid/iconv.h"
#include "support/locale_tree.hpp"
#include "support/table_bytes.hpp"

namespace corvid::test {
namespace {

using OpenFunction = decltype(&iconvOpen);
using ConvertFunction = decltype(&iConv);
using CloseFunction = decltype(&iconvClose);
using ErrorFunction = decltype(&iconvError);

// GetProcAddress's FARPROC is a generic code address; going through
// void (*)() is the cast that -Wcast-function-type accepts.
template <typename Function> Function entry(HMODULE module, const char *name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// One load of a private copy of the DLL, in a folder of its own and under a
// name no other test loads, so that it attaches afresh and takes a new copy
// of the environment whatever else this process loaded before; unloaded
// again at the end of the test.
class LoadedLibrary {
public:
    LoadedLibrary() {
        const std::string copy = (folder_.root() / "corvidiconv-fresh.dll").string();
        if (CopyFileA(CORVID_DLL_PATH, copy.c_str(), TRUE)) {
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

// A search directory whose table file upper-cases a to z for lower -> upper.
std::string upperCasingLocale(const LocaleTree &tree) {
    TableSpec upperCasing;
    upperCasing.map = upperCasingMap();
    tree.write(joinPath({"locale", "iconvTab", "LOWER_UPPER"}), tableBytes(upperCasing));
    return tree.directory("locale").string();
}

// "ok ABC" after converting "abc", or "fail ERR" when the open fails.
std::string openAndConvert(const LoadedLibrary &library) {
    IconvHandle cd = library.open()("upper", "lower");
    if (cd == ICONV_INVALID_HANDLE) {
        return "fail " + std::to_string(library.error()());
    }
    char input[3] = {'a', 'b', 'c'};
    char output[3] = {};
    char *in = input;
    char *out = output;
    std::uint32_t inLeft = sizeof input;
    std::uint32_t outLeft = sizeof output;
    const std::int32_t result = library.convert()(cd, &in, &inLeft, &out, &outLeft);
    const std::int32_t closed = library.close()(cd);
    return "ok " + std::to_string(result) + " " + std::string(output, sizeof output - outLeft) + " " +
           std::to_string(closed);
}

TEST(WindowsDll, EntryPointsAreFoundByTheirPlainNamesOnly) {
    const LoadedLibrary library;
    ASSERT_NE(library.module(), nullptr) << "cannot load a copy of " << CORVID_DLL_PATH << ", error "
                                         << GetLastError();
    for (const char *name : {"iconvOpen", "iConv", "iconvClose", "iconvError"}) {
        EXPECT_NE(GetProcAddress(library.module(), name), nullptr) << name;
    }
    // Decorations a __stdcall or a C++ export would carry, and an internal name.
    for (const char *name : {"_iconvOpen", "iconvOpen@8", "_iconvOpen@8", "iconvopen", "_iConv@20",
                             "openConversion", "instantiate"}) {
        EXPECT_EQ(GetProcAddress(library.module(), name), nullptr) << name;
    }
}

TEST(WindowsDll, ReportsThroughTheApplicationsErrno) {
    const LoadedLibrary library;
    ASSERT_NE(library.module(), nullptr);
    errno = 0;
    char *in = nullptr;
    std::uint32_t left = 0;
    EXPECT_EQ(library.convert()(nullptr, &in, &left, &in, &left), -1);
    EXPECT_EQ(library.error()(), ICONV_EBADF);
    // The DLL and the application share msvcrt.dll, so its errno is ours.
    EXPECT_EQ(errno, ICONV_EBADF);
    errno = 7;
    EXPECT_EQ(library.close()(ICONV_INVALID_HANDLE), -1);
    EXPECT_EQ(library.error()(), ICONV_EBADF);
    errno = 5;
    EXPECT_EQ(library.error()(), 5);
}

TEST(WindowsDll, ErrorNumberIsPerThread) {
    const LoadedLibrary library;
    ASSERT_NE(library.module(), nullptr);
    errno = 0;
    std::int32_t seenInThread = -1;
    std::thread failing([&] {
        EXPECT_EQ(library.close()(nullptr), -1);
        seenInThread = library.error()();
    });
    failing.join();
    EXPECT_EQ(seenInThread, ICONV_EBADF);
    EXPECT_EQ(library.error()(), 0);
}

TEST(WindowsDll, UsesTheLocpathOfTheMomentItWasLoaded) {
    LocaleTree tree;
    const std::string locale = upperCasingLocale(tree);
    const ScopedVariable locpath("LOCPATH", locale);
    const LoadedLibrary library;
    ASSERT_NE(library.module(), nullptr);
    // Gone from the process now; the DLL's copy still has it.
    locpath.set(std::nullopt);
    EXPECT_EQ(openAndConvert(library), "ok 0 ABC 0");
}

TEST(WindowsDll, DoesNotSeeALocpathSetAfterItWasLoaded) {
    LocaleTree tree;
    const std::string locale = upperCasingLocale(tree);
    const ScopedVariable locpath("LOCPATH", std::nullopt);
    const LoadedLibrary library;
    ASSERT_NE(library.module(), nullptr);
    locpath.set(locale);
    EXPECT_EQ(openAndConvert(library), "fail " + std::to_string(ICONV_EINVAL));
}

TEST(WindowsDll, FindsLocpathWrittenInAnyLetterCase) {
    LocaleTree tree;
    const std::string locale = upperCasingLocale(tree);
    const ScopedVariable upper("LOCPATH", std::nullopt);
    // Windows keeps the case a variable was created with.
    const ScopedVariable mixed("LocPath", locale);
    const LoadedLibrary library;
    ASSERT_NE(library.module(), nullptr);
    EXPECT_EQ(openAndConvert(library), "ok 0 ABC 0");
}

} // namespace
} // namespace corvid::test
