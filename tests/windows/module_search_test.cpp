// Windows as its users meet it: converter modules are loaded only from the
// file the search built (never a same-named DLL elsewhere on the loader's
// search order) and find their own DLLs beside them; --explain says why
// Windows refused a module; the build tree's corvid-iconv.exe and a DLL
// built with a default directory that names its drive work from any
// current drive; every shipped binary carries the project version.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "loaded_library.hpp"
#include "support/locale_tree.hpp"
#include "support/process.hpp"
#include "support/table_bytes.hpp"

namespace corvid::test {
namespace {

namespace fs = std::filesystem;

// The build writes its paths without a drive ("/work/build/..."); Windows
// takes such a path on the current drive, which these tests change. They
// are made full paths once, while the current drive is the build's own.
std::string fullPath(const char *built) {
    static const fs::path buildDirectory = fs::current_path();
    return fs::absolute(buildDirectory / fs::path(built).make_preferred()).string();
}

// (copy_options::overwrite_existing does not replace a file with this
// toolchain's library: the old file is removed first.)
void copyFile(const std::string &from, const fs::path &to) {
    fs::create_directories(to.parent_path());
    fs::remove(to);
    fs::copy_file(from, to);
}

std::string systemDrive() {
    char buffer[MAX_PATH];
    const UINT length = GetWindowsDirectoryA(buffer, sizeof buffer);
    return length >= 2 ? std::string(buffer, 2) + "\\" : "C:\\";
}

// A file removed when the test ends, with the folders made for it, even
// outside any temporary folder.
class PlacedFile {
public:
    PlacedFile(const std::string &from, fs::path to) : path_(std::move(to)) {
        for (fs::path folder = path_.parent_path(); !fs::exists(folder); folder = folder.parent_path()) {
            firstMadeFolder_ = folder;
        }
        copyFile(from, path_);
    }
    ~PlacedFile() {
        std::error_code ignored;
        fs::remove_all(firstMadeFolder_.empty() ? path_ : firstMadeFolder_, ignored);
    }
    PlacedFile(const PlacedFile &) = delete;
    PlacedFile &operator=(const PlacedFile &) = delete;

private:
    fs::path path_;
    fs::path firstMadeFolder_;
};

// ---- Planted DLLs ---------------------------------------------------------------

// Where Windows' own search for a DLL named by a relative path would look
// besides the current directory.
enum class PlantedIn { pathDirectory, programFolder };

struct PlantingCase {
    const char *name;
    PlantedIn place;
};

void PrintTo(const PlantingCase &row, std::ostream *os) { *os << row.name; }

class PlantedModule : public ::testing::TestWithParam<PlantingCase> {};

// LOCPATH=loc names loc\iconv\ASCII_UPPER relative to the current
// directory. A DLL at loc\iconv\ASCII_UPPER.dll under a PATH directory or the
// program's folder answers the same relative name in the loader's search
// order; the library must not load it, and must load the real module once it
// is where the search path says.
TEST_P(PlantedModule, IsNotLoadedFromTheLoadersSearchOrder) {
    const std::string example = fullPath(CORVID_EXAMPLE_MODULE);
    LocaleTree tree;
    const fs::path work = tree.directory("work");
    fs::create_directories(work / "loc" / "iconv");
    const fs::path relativeModule = fs::path("loc") / "iconv" / "ASCII_UPPER.dll";

    std::optional<PlacedFile> planted;
    std::optional<ScopedVariable> path;
    if (GetParam().place == PlantedIn::pathDirectory) {
        const fs::path plantedRoot = tree.directory("planted");
        planted.emplace(example, plantedRoot / relativeModule);
        char old[32768];
        const DWORD length = GetEnvironmentVariableA("PATH", old, sizeof old);
        path.emplace("PATH", plantedRoot.string() + ";" + std::string(old, length < sizeof old ? length : 0));
    } else {
        char program[MAX_PATH * 2];
        const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
        ASSERT_GT(length, 0u);
        planted.emplace(example, fs::path(std::string(program, length)).parent_path() / relativeModule);
    }

    const ScopedCurrentDirectory current(work.string());
    ASSERT_TRUE(current.changed());
    const ScopedVariable locpath("LOCPATH", std::string("loc"));
    const LoadedLibrary library(fullPath(CORVID_DLL_PATH).c_str());
    ASSERT_NE(library.module(), nullptr);
    EXPECT_EQ(library.openAndConvert("UPPER", "ASCII", "abc"), "fail " + std::to_string(ICONV_EINVAL));

    copyFile(example, work / "loc" / "iconv" / "ASCII_UPPER");
    EXPECT_EQ(library.openAndConvert("UPPER", "ASCII", "abc"), "ok 0 ABC 0");
}

INSTANTIATE_TEST_SUITE_P(Places, PlantedModule,
                         ::testing::Values(PlantingCase{"PathDirectory", PlantedIn::pathDirectory},
                                           PlantingCase{"ProgramFolder", PlantedIn::programFolder}),
                         [](const auto &row) { return std::string(row.param.name); });

// ---- A module's own DLLs ----------------------------------------------------------

struct DependencyCase {
    const char *name;
    bool relativeLocpath; // LOCPATH=..\loc from a sibling folder, or the full path
};

void PrintTo(const DependencyCase &row, std::ostream *os) { *os << row.name; }

class ModuleDependency : public ::testing::TestWithParam<DependencyCase> {};

TEST_P(ModuleDependency, IsFoundBesideTheModule) {
    LocaleTree tree;
    const fs::path iconv = tree.directory("loc") / "iconv";
    copyFile(fullPath(CORVID_DEPENDENT_MODULE), iconv / "ASCII_UPPER");
    copyFile(fullPath(CORVID_DEPENDENCY_HELPER), iconv / "corvid_dependency_helper.dll");
    const ScopedCurrentDirectory current(tree.directory("elsewhere").string());
    ASSERT_TRUE(current.changed());
    const ScopedVariable locpath("LOCPATH", GetParam().relativeLocpath ? std::string("..\\loc")
                                                                        : (tree.root() / "loc").string());
    const LoadedLibrary library(fullPath(CORVID_DLL_PATH).c_str());
    ASSERT_NE(library.module(), nullptr);
    EXPECT_EQ(library.openAndConvert("UPPER", "ASCII", "abc"), "ok 0 ABC 0");
}

INSTANTIATE_TEST_SUITE_P(Locpaths, ModuleDependency,
                         ::testing::Values(DependencyCase{"FullLocpath", false},
                                           DependencyCase{"RelativeLocpath", true}),
                         [](const auto &row) { return std::string(row.param.name); });

// ---- corvid-iconv.exe ----------------------------------------------------------

struct RefusalCase {
    const char *name;
    bool dependentModuleWithoutHelper; // otherwise a text file named as the module
    unsigned windowsError;
};

void PrintTo(const RefusalCase &row, std::ostream *os) { *os << row.name; }

class ExplainedRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ExplainedRefusal, NamesTheWindowsError) {
    LocaleTree tree;
    const fs::path module = tree.directory("loc") / "iconv" / "ASCII_UPPER";
    if (GetParam().dependentModuleWithoutHelper) {
        copyFile(fullPath(CORVID_DEPENDENT_MODULE), module);
    } else {
        tree.write("loc\\iconv\\ASCII_UPPER", "not a DLL");
    }
    const ProcessResult result = runProcess(fullPath(CORVID_TOOL), {"--explain", "-f", "ASCII", "-t", "UPPER"},
                                            {{"LOCPATH", (tree.root() / "loc").string()}});
    EXPECT_EQ(result.exitCode, 1) << result.output;
    const std::string expected = "module " + module.string() + ": there, but it cannot be loaded (Windows error " +
                                 std::to_string(GetParam().windowsError) + ": ";
    EXPECT_NE(result.output.find(expected), std::string::npos) << "no \"" << expected << "\" in:\n" << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, ExplainedRefusal,
    ::testing::Values(RefusalCase{"NotADll", false, ERROR_BAD_EXE_FORMAT},
                      RefusalCase{"DependencyMissing", true, ERROR_MOD_NOT_FOUND}),
    [](const auto &row) { return std::string(row.param.name); });

// The build tree's tool uses the build's locale data, wherever the current
// directory is: the drive root of the Windows folder, or a temporary folder.
// It starts itself again with LOCPATH set, with the same arguments (a blank
// in a file name included).
TEST(WindowsTool, FindsTheBundledLocaleFromAnyCurrentDrive) {
    LocaleTree tree;
    const fs::path input = tree.write("latin 1.txt", "caf\xe9");
    const std::string tool = fullPath(CORVID_TOOL);
    for (const std::string &directory : {systemDrive(), tree.rootText()}) {
        const ScopedCurrentDirectory current(directory);
        ASSERT_TRUE(current.changed()) << directory;
        const ProcessResult result =
            runProcess(tool, {"-f", "ISO8859-1", "-t", "UTF-8", input.string()}, {{"LOCPATH", std::nullopt}});
        EXPECT_EQ(result.exitCode, 0) << directory;
        EXPECT_EQ(result.output, "caf\xc3\xa9") << directory;
    }
}

// ---- A default directory with its drive ---------------------------------------------

// A DLL configured with -DCORVID_DEFAULT_LOCALE_DIR=C:\...\locale finds its
// data there with no LOCPATH, whichever drive is current. (The built-in
// "\corvid\locale" is on the current drive: under Wine, Z:\corvid\locale is
// the host's /corvid/locale, so no test relies on what is there.)
TEST(WindowsDefaultDirectory, WithADriveIsFoundFromAnyCurrentDrive) {
    const fs::path locale = CORVID_FIXED_DEFAULT_DIR;
    ASSERT_TRUE(locale.has_root_name()) << locale;
    TableSpec upperCasing;
    upperCasing.map = upperCasingMap();
    fs::create_directories(locale / "iconvTab");
    {
        std::ofstream(locale / "iconvTab" / "LOWER_UPPER", std::ios::binary) << tableBytes(upperCasing);
    }
    const std::string dll = fullPath(CORVID_FIXED_DEFAULT_DLL);
    LocaleTree tree;
    const ScopedVariable locpath("LOCPATH", std::nullopt);
    for (const std::string &directory : {fs::current_path().string(), systemDrive(), tree.rootText()}) {
        const ScopedCurrentDirectory current(directory);
        ASSERT_TRUE(current.changed()) << directory;
        const LoadedLibrary library(dll.c_str());
        ASSERT_NE(library.module(), nullptr) << directory;
        EXPECT_EQ(library.openAndConvert("UPPER", "LOWER", "abc"), "ok 0 ABC 0") << directory;
    }
    std::error_code ignored;
    fs::remove_all(locale.parent_path(), ignored);
}

// The built-in default, "\corvid\locale", is the folder at the root of the
// current drive: a program whose current directory is on the Windows drive
// finds data put there. (Only that drive is asked: what the other drives
// hold is not the test's.)
TEST(WindowsDefaultDirectory, BuiltInIsOnTheCurrentDrive) {
    const fs::path root = fs::path(systemDrive()) / "corvid";
    if (fs::exists(root)) {
        GTEST_SKIP() << root << " exists already; the test writes and removes it";
    }
    TableSpec upperCasing;
    upperCasing.map = upperCasingMap();
    fs::create_directories(root / "locale" / "iconvTab");
    {
        std::ofstream(root / "locale" / "iconvTab" / "LOWER_UPPER", std::ios::binary) << tableBytes(upperCasing);
    }
    const std::string dll = fullPath(CORVID_DLL_PATH);
    {
        LocaleTree tree;
        const fs::path sameDrive = fs::path(systemDrive()).root_name() == tree.root().root_name()
                                       ? tree.root()
                                       : fs::path(systemDrive());
        const ScopedVariable locpath("LOCPATH", std::nullopt);
        const ScopedCurrentDirectory current(sameDrive.string());
        ASSERT_TRUE(current.changed()) << sameDrive;
        const LoadedLibrary library(dll.c_str());
        ASSERT_NE(library.module(), nullptr);
        EXPECT_EQ(library.openAndConvert("UPPER", "LOWER", "abc"), "ok 0 ABC 0") << sameDrive;
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

// ---- Version resources --------------------------------------------------------------

std::string versionString(const std::vector<char> &info, const char *name) {
    char *value = nullptr;
    UINT length = 0;
    const std::string query = std::string("\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void **>(&value), &length) || length == 0) {
        return "(none)";
    }
    return std::string(value, length - 1); // without the NUL
}

TEST(WindowsVersionResource, CarriesTheProjectVersion) {
    for (const char *built : {CORVID_DLL_PATH, CORVID_TOOL, CORVID_SINGLEBYTE_MODULE}) {
        const std::string file = fullPath(built);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
        ASSERT_GT(size, 0u) << file << ": no version resource";
        std::vector<char> info(size);
        ASSERT_TRUE(GetFileVersionInfoA(file.c_str(), 0, size, info.data())) << file;
        EXPECT_EQ(versionString(info, "FileVersion"), CORVID_PROJECT_VERSION) << file;
        EXPECT_EQ(versionString(info, "ProductVersion"), CORVID_PROJECT_VERSION) << file;
        EXPECT_EQ(versionString(info, "OriginalFilename"), fs::path(file).filename().string()) << file;
        VS_FIXEDFILEINFO *fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void **>(&fixed), &length)) << file;
        const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                    std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                    std::to_string(HIWORD(fixed->dwFileVersionLS));
        EXPECT_EQ(numbers, CORVID_PROJECT_VERSION) << file;
    }
}

} // namespace
} // namespace corvid::test
