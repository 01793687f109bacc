// The POSIX loader asks the file system before it hands a module path to
// dlopen, since most module paths of a search do not exist. What dlopen
// would find without any file must still be found: a module loaded before
// under the same path, even when its file has gone since.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "discovery/converter_modules.hpp"
#include "modules/test_modules.hpp"
#include "support/locale_tree.hpp"

namespace corvid::test {
namespace {

// A path with room for the suffix behind its NUL, exactly sized.
std::unique_ptr<char[]> modulePath(const std::filesystem::path &path) {
    const std::string text = path.string();
    auto buffer = std::make_unique<char[]>(text.size() + 1 + moduleSuffix().size());
    std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
    return buffer;
}

#if !defined(_WIN32) // a Windows module's file cannot be removed while it is loaded

TEST(ModuleFileCheck, ModuleLoadedBeforeIsFoundAfterItsFileWasRemoved) {
    LocaleTree tree;
    const auto file = installTestModule(tree.directory("d"), "direct_core", "M");
    const auto first = modulePath(file);
    ConverterCore *core = findConverterModule(first.get(), callSecondLevelEntry);
    ASSERT_NE(core, nullptr);
    std::filesystem::remove(file);
    const auto again = modulePath(file);
    EXPECT_EQ(findConverterModule(again.get(), callSecondLevelEntry), core);
    EXPECT_STREQ(again.get(), file.c_str()); // found by the path itself, no suffix appended
}

TEST(ModuleFileCheck, ModuleLoadedWithTheSuffixIsFoundAfterItsFileWasRemoved) {
    LocaleTree tree;
    const auto file = installTestModule(tree.directory("d"), "second_level", "M" + std::string(moduleSuffix()));
    const auto withoutSuffix = file.parent_path() / "M";
    const auto first = modulePath(withoutSuffix);
    ConverterCore *core = findConverterModule(first.get(), callSecondLevelEntry);
    ASSERT_NE(core, nullptr);
    std::filesystem::remove(file);
    const auto again = modulePath(withoutSuffix);
    EXPECT_EQ(findConverterModule(again.get(), callSecondLevelEntry), core);
    EXPECT_STREQ(again.get(), file.c_str());
}

#endif

TEST(ModuleFileCheck, PathsWithoutAFileGiveNoModule) {
    LocaleTree tree;
    const auto directory = tree.directory("d");
    tree.write("d/iconv/plain", "not a directory");
    for (const auto &path : {directory / "iconv" / "NONE", directory / "missing" / "iconv" / "NONE",
                             directory / "iconv" / "plain" / "NONE"}) {
        SCOPED_TRACE(path.string());
        const auto buffer = modulePath(path);
        EXPECT_EQ(loadModuleEntry(buffer.get()), nullptr);
        EXPECT_EQ(std::string(buffer.get()), path.string() + std::string(moduleSuffix()));
    }
}

} // namespace
} // namespace corvid::test
