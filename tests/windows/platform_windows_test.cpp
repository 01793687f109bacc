// The Windows platform layer (src/platform/windows/) against the real Win32
// calls: file sizes by path, module loading and export lookup, and the
// process lock.
#include <windows.h>

#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "support/locale_tree.hpp"

namespace corvid::test {
namespace {

struct FileSizeCase {
    const char *name;
    std::size_t bytes;
};

void PrintTo(const FileSizeCase &row, std::ostream *os) { *os << row.name; }

class WindowsFileSize : public ::testing::TestWithParam<FileSizeCase> {};

TEST_P(WindowsFileSize, IsTheNumberOfBytesWritten) {
    LocaleTree tree;
    const auto path = tree.write("uconvTab\\ucs.als", std::string(GetParam().bytes, 'x'));
    EXPECT_EQ(platform::fileSize(path.string().c_str()), std::optional<std::uint64_t>(GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowsFileSize,
                         ::testing::Values(FileSizeCase{"Empty", 0}, FileSizeCase{"OneByte", 1},
                                           FileSizeCase{"TableFile", 288},
                                           FileSizeCase{"PastOneCluster", 70000}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(WindowsFileSize, IsNothingForAMissingFile) {
    LocaleTree tree;
    const std::string missing = joinPath({tree.rootText(), "uconvTab", "ucs.als"});
    EXPECT_EQ(platform::fileSize(missing.c_str()), std::nullopt);
}

TEST(WindowsModules, LoadsADllAndFindsItsExportsByName) {
    const platform::ModuleHandle module = platform::loadModule(CORVID_DLL_PATH);
    ASSERT_NE(module, nullptr) << CORVID_DLL_PATH;
    EXPECT_NE(platform::findExport(module, "iconvOpen"), nullptr);
    EXPECT_EQ(platform::findExport(module, "instantiate"), nullptr);
    EXPECT_EQ(platform::findExport(module, ""), nullptr);
    FreeLibrary(static_cast<HMODULE>(module));
}

TEST(WindowsModules, RefusesMissingFilesAndFilesThatAreNoDll) {
    LocaleTree tree;
    const auto text = tree.write("iconv\\TEXT_FILE", "blah");
    const auto truncated = tree.write("iconv\\TRUNCATED_DLL.dll", "MZ\x90");
    const std::string missing = joinPath({tree.rootText(), "iconv", "MISSING"});
    // Windows shows no error box for these: the load just fails.
    EXPECT_EQ(platform::loadModule(text.string().c_str()), nullptr);
    EXPECT_EQ(platform::loadModule(truncated.string().c_str()), nullptr);
    EXPECT_EQ(platform::loadModule(missing.c_str()), nullptr);
}

// LoadLibraryA on its own would append ".dll" to a name without extension;
// the platform layer loads exactly the name given, so that the module
// loader's two attempts are "the path" and then "the path with .dll".
TEST(WindowsModules, LoadsExactlyTheNameGiven) {
    LocaleTree tree;
    const auto folder = tree.directory("iconv");
    ASSERT_TRUE(CopyFileA(CORVID_DLL_PATH, (folder / "ONLY_SUFFIXED.dll").string().c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(CORVID_DLL_PATH, (folder / "NO_SUFFIX").string().c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(CORVID_DLL_PATH, (folder / "OTHER.SUFFIX").string().c_str(), FALSE));

    EXPECT_EQ(platform::loadModule((folder / "ONLY_SUFFIXED").string().c_str()), nullptr);
    std::vector<HMODULE> loaded;
    for (const char *name : {"ONLY_SUFFIXED.dll", "NO_SUFFIX", "OTHER.SUFFIX"}) {
        const auto module = static_cast<HMODULE>(platform::loadModule((folder / name).string().c_str()));
        EXPECT_NE(module, nullptr) << name;
        if (module != nullptr) {
            EXPECT_NE(platform::findExport(module, "iConv"), nullptr) << name;
            loaded.push_back(module);
        }
    }
    // Unloaded again (the library never does this) so that the tree can go.
    for (const HMODULE module : loaded) {
        FreeLibrary(module);
    }
}

// The folders above the module may hold dots; only the file name counts.
TEST(WindowsModules, DotsInFolderNamesDoNotCountAsAnExtension) {
    LocaleTree tree;
    const auto folder = tree.directory("locale.d\\iconv");
    ASSERT_TRUE(CopyFileA(CORVID_DLL_PATH, (folder / "NAME.dll").string().c_str(), FALSE));
    EXPECT_EQ(platform::loadModule((folder / "NAME").string().c_str()), nullptr);
}

TEST(WindowsSerialisation, RunsOneWorkAtATime) {
    struct Shared {
        long inside = 0;
        long mostInside = 0;
        long total = 0;
    } shared;
    constexpr int threadCount = 8;
    constexpr int roundsPerThread = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&shared] {
            for (int round = 0; round < roundsPerThread; ++round) {
                platform::runSerialised(
                    [](void *context) {
                        auto &state = *static_cast<Shared *>(context);
                        const long now = ++state.inside;
                        if (now > state.mostInside) {
                            state.mostInside = now;
                        }
                        // Widen the window in which a second thread could enter.
                        const long before = state.total;
                        SwitchToThread();
                        state.total = before + 1;
                        --state.inside;
                    },
                    &shared);
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(shared.mostInside, 1);
    EXPECT_EQ(shared.total, threadCount * roundsPerThread);
}

} // namespace
} // namespace corvid::test
