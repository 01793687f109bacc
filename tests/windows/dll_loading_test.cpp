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
#include "loaded_library.hpp"
#include "support/locale_tree.hpp"
#include "support/table_bytes.hpp"

namespace corvid::test {
namespace {

// A search directory whose table file upper-cases a to z for lower -> upper.
std::string upperCasingLocale(const LocaleTree &tree) {
    TableSpec upperCasing;
    upperCasing.map = upperCasingMap();
    tree.write(joinPath({"locale", "iconvTab", "LOWER_UPPER"}), tableBytes(upperCasing));
    return tree.directory("locale").string();
}

// "ok 0 ABC 0" after converting "abc", or "fail ERR" when the open fails.
std::string openAndConvert(const LoadedLibrary &library) { return library.openAndConvert("upper", "lower", "abc"); }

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
