// The module loader in this process: findConverterModule, loadModuleEntry
// and callSecondLevelEntry against real shared libraries, one tiny fixture
// per entry protocol and per loading fault. Nothing here needs LOCPATH.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "discovery/converter_modules.hpp"
#include "modules/test_modules.hpp"
#include "support/locale_tree.hpp"

namespace corvid::test {
namespace {

// A path in a heap buffer of exactly its length, its NUL and the room for
// the suffix, so that the sanitizers see any write beyond it.
class ModulePathBuffer {
public:
    explicit ModulePathBuffer(const std::filesystem::path &path)
        : text_(path.string()), bytes_(text_.size() + 1 + moduleSuffix().size()),
          buffer_(std::make_unique<char[]>(bytes_)) {
        std::memcpy(buffer_.get(), text_.c_str(), text_.size() + 1);
    }
    char *get() { return buffer_.get(); }
    std::string text() const { return buffer_.get(); }
    const std::string &original() const { return text_; }

private:
    std::string text_;
    std::size_t bytes_;
    std::unique_ptr<char[]> buffer_;
};

// Records how findConverterModule calls its second-level caller.
struct SecondLevelCall {
    int calls = 0;
    void *entryValue = nullptr;
    std::string path;
};
SecondLevelCall lastSecondLevelCall;
ConverterCore sentinelCore{};

ConverterCore *recordingSecondLevelCaller(char *path, void *entryValue) {
    ++lastSecondLevelCall.calls;
    lastSecondLevelCall.entryValue = entryValue;
    lastSecondLevelCall.path = path;
    return &sentinelCore;
}

struct LoadingCase {
    const char *fixture;   // a test_module variant, or a special fixture below
    bool accepted;         // findConverterModule gives a core
    bool entryValue;       // instantiate ran and gave a non-null value
    bool secondLevelAsked; // the caller passed to findConverterModule is called
    std::uint16_t kind;    // of an accepted core
};

constexpr const char *missingFile = "(missing)";
constexpr const char *notALibrary = "(text file)";

const LoadingCase loadingCases[] = {
    {"direct_core", true, true, false, 10},
    {"second_level", true, true, true, 10},
    // A directly returned core needs only the right magic.
    {"direct_kind11", true, true, false, 11},
    // Through a second-level entry, magic and kind must both be right.
    {"second_level_kind11", false, true, true, 0},
    {"second_level_wrong_magic", false, true, true, 0},
    {"second_level_null", false, true, true, 0},
    {"instantiate_null", false, false, true, 0},
    {"no_instantiate", false, false, true, 0},
    {missingFile, false, false, true, 0},
    {notALibrary, false, false, true, 0},
};

void PrintTo(const LoadingCase &c, std::ostream *os) { *os << c.fixture; }

class ModuleLoading : public ::testing::TestWithParam<LoadingCase> {
protected:
    // A fresh copy of the fixture, so that every case loads its own file.
    std::filesystem::path install(const std::string &fileName) {
        const LoadingCase &c = GetParam();
        const auto directory = tree_.directory("d");
        if (c.fixture == missingFile) {
            return directory / "iconv" / fileName;
        }
        if (c.fixture == notALibrary) {
            return tree_.write(joinPath({"d", "iconv", fileName}), "blah");
        }
        return installTestModule(directory, c.fixture, fileName);
    }

    LocaleTree tree_;
};

TEST_P(ModuleLoading, FindConverterModuleAcceptsOnlyAUsableCore) {
    const LoadingCase &c = GetParam();
    ModulePathBuffer path(install("M"));
    ConverterCore *core = findConverterModule(path.get(), callSecondLevelEntry);
    ASSERT_EQ(core != nullptr, c.accepted);
    if (core != nullptr) {
        EXPECT_EQ(core->header.magic, CORVID_CONVERTER_MAGIC);
        EXPECT_EQ(core->header.kind, c.kind);
        EXPECT_NE(core->header.init, nullptr);
    }
}

TEST_P(ModuleLoading, SecondLevelCallerIsAskedUnlessTheEntryValueIsACore) {
    const LoadingCase &c = GetParam();
    ModulePathBuffer path(install("M"));
    lastSecondLevelCall = {};
    ConverterCore *core = findConverterModule(path.get(), recordingSecondLevelCaller);
    EXPECT_EQ(lastSecondLevelCall.calls, c.secondLevelAsked ? 1 : 0);
    if (c.secondLevelAsked) {
        // Whatever the caller gives is the result, and it sees the path and the entry value.
        EXPECT_EQ(core, &sentinelCore);
        EXPECT_EQ(lastSecondLevelCall.entryValue != nullptr, c.entryValue);
        EXPECT_EQ(lastSecondLevelCall.path, path.text());
    } else {
        EXPECT_NE(core, nullptr);
        EXPECT_NE(core, &sentinelCore);
    }
}

TEST_P(ModuleLoading, WithoutSecondLevelCallerOnlyADirectCoreIsFound) {
    const LoadingCase &c = GetParam();
    ModulePathBuffer path(install("M"));
    ConverterCore *core = findConverterModule(path.get(), nullptr);
    EXPECT_EQ(core != nullptr, c.accepted && !c.secondLevelAsked);
}

TEST_P(ModuleLoading, FoundOnlyWithTheSuffixOnTheSecondAttempt) {
    const LoadingCase &c = GetParam();
    ModulePathBuffer path(install("M" + std::string(moduleSuffix())).parent_path() / "M");
    ConverterCore *core = findConverterModule(path.get(), callSecondLevelEntry);
    EXPECT_EQ(core != nullptr, c.accepted);
    EXPECT_EQ(path.text(), path.original() + std::string(moduleSuffix()));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ModuleLoading, ::testing::ValuesIn(loadingCases),
                         [](const ::testing::TestParamInfo<LoadingCase> &c) { return testNameOf(c.param.fixture); });

TEST(ModuleLoadingEdges, NullPathGivesNull) {
    lastSecondLevelCall = {};
    EXPECT_EQ(findConverterModule(nullptr, callSecondLevelEntry), nullptr);
    EXPECT_EQ(findConverterModule(nullptr, nullptr), nullptr);
    EXPECT_EQ(findConverterModule(nullptr, recordingSecondLevelCaller), nullptr);
    EXPECT_EQ(lastSecondLevelCall.calls, 0);
}

TEST(ModuleLoadingEdges, CallSecondLevelEntryWithNullGivesNull) {
    char path[] = "unused";
    EXPECT_EQ(callSecondLevelEntry(path, nullptr), nullptr);
    EXPECT_EQ(callSecondLevelEntry(nullptr, nullptr), nullptr);
}

TEST(ModuleLoadingEdges, DirectCoreIsUsedWhereItLives) {
    LocaleTree tree;
    ModulePathBuffer path(installTestModule(tree.directory("d"), "direct_core", "M"));
    void *entryValue = loadModuleEntry(path.get());
    ASSERT_NE(entryValue, nullptr);
    EXPECT_EQ(findConverterModule(path.get(), callSecondLevelEntry), entryValue);
    // The path was found on the first attempt and stays as it was.
    EXPECT_EQ(path.text(), path.original());
}

TEST(ModuleLoadingEdges, MissingModuleLeavesTheSuffixAppended) {
    LocaleTree tree;
    ModulePathBuffer path(tree.directory("d") / "iconv" / "NONE");
    EXPECT_EQ(loadModuleEntry(path.get()), nullptr);
    EXPECT_EQ(path.text(), path.original() + std::string(moduleSuffix()));
}

TEST(ModuleLoadingEdges, ModuleWithoutInstantiateStaysLoaded) {
    LocaleTree tree;
    const auto file = installTestModule(tree.directory("d"), "no_instantiate", "M");
    ASSERT_FALSE(moduleIsLoaded(file));
    ModulePathBuffer path(file);
    EXPECT_EQ(loadModuleEntry(path.get()), nullptr);
    EXPECT_TRUE(moduleIsLoaded(file));
    EXPECT_EQ(instantiateCalls(file), 0);
}

TEST(ModuleLoadingEdges, EveryLoadCallsInstantiateAgain) {
    LocaleTree tree;
    const auto file = installTestModule(tree.directory("d"), "second_level", "M");
    for (int round = 1; round <= 3; ++round) {
        ModulePathBuffer path(file);
        EXPECT_NE(findConverterModule(path.get(), callSecondLevelEntry), nullptr);
        EXPECT_EQ(instantiateCalls(file), round);
    }
}

TEST(ModuleLoadingEdges, AcceptedCoreCreatesWorkingDescriptors) {
    LocaleTree tree;
    ModulePathBuffer path(installTestModule(tree.directory("d"), "second_level", "M"));
    ConverterCore *core = findConverterModule(path.get(), callSecondLevelEntry);
    ASSERT_NE(core, nullptr);
    ConversionDescriptor *cd = core->header.init(core, "to", "from");
    ASSERT_NE(cd, nullptr);
    const std::string expected = "second_level|to|from";
    std::vector<char> output(expected.size());
    char input[] = "x";
    char *in = input;
    char *out = output.data();
    std::uint32_t inLeft = 1;
    auto outLeft = static_cast<std::uint32_t>(output.size());
    EXPECT_EQ(cd->header.exec(cd, &in, &inLeft, &out, &outLeft), 0);
    EXPECT_EQ(std::string(output.data(), output.size()), expected);
    EXPECT_EQ(outLeft, 0u);
    EXPECT_EQ(inLeft, 0u);
    EXPECT_EQ(cd->header.close(cd), 0);
}

} // namespace
} // namespace corvid::test
