// The lookup in the library's copy of the environment. The child replaces
// the copy of its own process with a block made for the cases, so it runs
// alone in a fresh process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/common/environment_copy.hpp"
#include "platform/platform.hpp"
#include "support/child_process.hpp"

namespace corvid::test {
namespace {

using namespace std::string_literals;

struct LookupCase {
    std::string_view name; // upper-cased, as the library asks
    std::optional<std::string_view> value;
};

// The copy taken at load stays allocated for the life of the process; this
// pointer into it keeps the leak checker from reporting it once the child
// has put its own block in its place.
std::optional<std::string_view> copyTakenAtLoad;

TEST(EnvironmentLookup, FindsTheFirstEntryOfTheNameInAnyLetterCase) {
    expectChildPasses("EnvironmentLookupChild.FindsTheFirstEntryOfTheNameInAnyLetterCase", std::nullopt,
                      {{"CORVID_TEST_COPY_MARK", "x"}});
}

TEST(EnvironmentLookupChild, FindsTheFirstEntryOfTheNameInAnyLetterCase) {
    CORVID_CHILD_ONLY();
    copyTakenAtLoad = platform::environmentValue("CORVID_TEST_COPY_MARK");
    ASSERT_EQ(copyTakenAtLoad, std::optional<std::string_view>("x"));
    const std::string entries = "PATH=/bin\0"
                                "FOO=LOCPATH=inside\0"
                                "XLOCPATH=x\0"
                                "LOCPATHX=y\0"
                                "LOCPAT=z\0"
                                "locPath=first\0"
                                "LOCPATH=second\0"
                                "EMPTY=\0"
                                "NOEQUALS\0"
                                "=C:=C:\\\0"
                                "L\0"
                                "\0"s;
    auto *block = static_cast<char *>(std::malloc(entries.size()));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, entries.data(), entries.size());
    platform::adoptEnvironmentBlock(block);

    const LookupCase cases[] = {
        {"LOCPATH", "first"},      // the first entry of the name; its letter case does not count
        {"FOO", "LOCPATH=inside"}, // a name inside a value is no entry
        {"LOCPATHX", "y"},
        {"LOCPAT", "z"},
        {"LOCPA", std::nullopt},   // a name must be followed by "="
        {"OCPATH", std::nullopt},  // and begin an entry
        {"PATH", "/bin"},
        {"EMPTY", ""},
        {"NOEQUALS", std::nullopt},
        {"L", std::nullopt},
        {"MISSING", std::nullopt},
        {"", "C:=C:\\"},           // an entry whose name is empty
    };
    for (const LookupCase &c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(platform::environmentValue(c.name), c.value);
    }
}

} // namespace
} // namespace corvid::test
