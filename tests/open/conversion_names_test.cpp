// What an open derives from its two names: the conversion name (the file
// name of modules and tables), the two relative paths, the alias key, the
// modifier and which side is a UCS-2 name. The rows run in a child process
// whose LOCPATH names a tree with a UCS-2 alias file of the test's choosing,
// so that no alias file of the host decides what counts as UCS-2.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "open/conversion_names.hpp"
#include "platform/fault_injection.hpp"
#include "platform/host_paths.hpp"
#include "support/child_process.hpp"
#include "support/locale_tree.hpp"

namespace corvid::test {
namespace {

struct NamesCase {
    std::string tocode;
    std::string fromcode;
    std::string conversionName;
    std::string aliasKey;
    std::string modifier;
    bool sourceIsUcs2 = false;
    bool targetIsUcs2 = false;
};

void expectNames(const NamesCase &row) {
    SCOPED_TRACE("tocode \"" + row.tocode + "\", fromcode \"" + row.fromcode + "\"");
    corvid::ConversionNames names;
    ASSERT_TRUE(names.build(row.tocode.c_str(), row.fromcode.c_str()));
    EXPECT_EQ(names.conversionName(), row.conversionName);
    EXPECT_EQ(names.aliasKey(), row.aliasKey);
    EXPECT_EQ(std::strlen(names.aliasKey()), row.aliasKey.size()) << "the key is never cut short";
    EXPECT_EQ(names.modifier(), row.modifier);
    EXPECT_EQ(names.hasModifier(), !row.modifier.empty());
    EXPECT_EQ(names.sourceIsUcs2(), row.sourceIsUcs2);
    EXPECT_EQ(names.targetIsUcs2(), row.targetIsUcs2);

    // Both relative paths are NUL-terminated in place: the open copies them
    // with their terminator behind the directory.
    const std::string moduleRelative = std::string(platform::moduleFolder) + row.conversionName;
    const std::string tableRelative = std::string(platform::tableFolder) + row.conversionName;
    EXPECT_EQ(names.moduleRelativePath(), moduleRelative);
    EXPECT_EQ(names.tableRelativePath(), tableRelative);
    EXPECT_EQ(names.moduleRelativePath().data()[moduleRelative.size()], '\0');
    EXPECT_EQ(names.tableRelativePath().data()[tableRelative.size()], '\0');
}

// With an alias file that lists nothing, only "UCS-2" itself is UCS-2: the
// source as given, the target once upper-cased.
TEST(ConversionNamesChild, WithoutUcs2Aliases) {
    CORVID_CHILD_ONLY();
    const std::string longTarget(300, 't');
    const std::string longSource(300, 'f');
    const std::string longModifier = "@" + std::string(400, 'm');
    const std::vector<NamesCase> rows = {
        {"xyz@m", "abc", "ABC_XYZ", "ABC_XYZ@M", "@m"},
        {"ISO8859-15", "ISO8859-1", "ISO8859-1_ISO8859-15", "ISO8859-1_ISO8859-15", ""},
        {"UCS-2@m", "abc", "ABC_UCS-2", "ABC_UCS-2@M", "@m", false, true},
        {"UCS-2", "abc", "ABC_UCS-2", "ABC_UCS-2", "", false, true},
        {"ucs-2", "abc", "ABC_UCS-2", "ABC_UCS-2", "", false, true},
        {"Ucs-2@Mod", "abc", "ABC_UCS-2", "ABC_UCS-2@MOD", "@Mod", false, true},
        {"abc", "UCS-2", "UCS-2_ABC", "UCS-2_ABC", "", true, false},
        {"abc", "ucs-2", "UCS-2_ABC", "UCS-2_ABC", "", false, false},
        {"UCS-2", "UCS-2", "UCS-2_UCS-2", "UCS-2_UCS-2", "", true, true},
        {"UCS-2X", "abc", "ABC_UCS-2X", "ABC_UCS-2X", ""},
        {"x@", "abc", "ABC_X", "ABC_X@", "@"},
        {"xyz", "a@b", "A@B_XYZ", "A@B_XYZ", ""},
        {"xyz@m", "ucs-2@q", "UCS-2@Q_XYZ", "UCS-2@Q_XYZ@M", "@m"},
        {"x@m@n", "abc", "ABC_X", "ABC_X@M@N", "@m@n"},
        {"@m", "abc", "ABC_", "ABC_@M", "@m"},
        {"", "", "_", "_", ""},
        // Only a to z change case; bytes from 0x80 on and the neighbours of
        // the letters stay as they are.
        {"aZ`{~\xe4\x80", "az@", "AZ@_AZ`{~\xe4\x80", "AZ@_AZ`{~\xe4\x80", ""},
        {"b@\xe4x", "a", "A_B", "A_B@\xe4X", "@\xe4x"},
        // Keys longer than 259 characters are built whole.
        {longTarget, longSource, std::string(300, 'F') + "_" + std::string(300, 'T'),
         std::string(300, 'F') + "_" + std::string(300, 'T'), ""},
        {"t" + longModifier, "f", "F_T", "F_T@" + std::string(400, 'M'), longModifier},
    };
    for (const NamesCase &row : rows) {
        expectNames(row);
    }
}

// Alias tokens are prefixes: the source is compared as given, the target
// part as it stands once upper-cased, so a lower-case token never matches a
// target while an upper-case one matches it in any case.
TEST(ConversionNamesChild, WithUcs2Aliases) {
    CORVID_CHILD_ONLY();
    const std::vector<NamesCase> rows = {
        {"abc", "ucs-2", "UCS-2_ABC", "UCS-2_ABC", "", true, false},
        {"ucs2x", "abc", "ABC_UCS-2", "ABC_UCS2X", "", false, true},
        {"ucs2x@m", "abc", "ABC_UCS-2", "ABC_UCS2X@M", "@m", false, true},
        {"abc", "ucs2x", "UCS2X_ABC", "UCS2X_ABC", "", false, false},
        {"abc", "UCS2-LE", "UCS-2_ABC", "UCS2-LE_ABC", "", true, false},
        {"ucs-2be", "abc", "ABC_UCS-2BE", "ABC_UCS-2BE", "", false, false},
        // The modifier is not part of what the target is judged by.
        {"xyz@UCS2", "abc", "ABC_XYZ", "ABC_XYZ@UCS2", "@UCS2", false, false},
    };
    for (const NamesCase &row : rows) {
        expectNames(row);
    }
}

struct AliasFileCase {
    const char *childTest;
    const char *aliasText;
};

class OpenNames : public ::testing::TestWithParam<AliasFileCase> {};

TEST_P(OpenNames, BuildsTheNamesTheOpenSearchesFor) {
    LocaleTree tree;
    tree.write("locale/uconvTab/ucs.als", GetParam().aliasText);
    expectChildPasses(std::string("ConversionNamesChild.") + GetParam().childTest,
                      tree.directory("locale").string());
}

INSTANTIATE_TEST_SUITE_P(AliasFile, OpenNames,
                         ::testing::Values(AliasFileCase{"WithoutUcs2Aliases", "# no aliases\n"},
                                           AliasFileCase{"WithUcs2Aliases", "ucs-2\nUCS2 # spelled without dash\n"}),
                         [](const auto &rowInfo) { return std::string(rowInfo.param.childTest); });

// Both names are "UCS-2", so the build asks nothing of the alias file and
// its one allocation is the block of names.
TEST(ConversionNamesBlock, AllocationFailureIsReportedAndLeavesNothing) {
    const long liveBefore = platform::faults::allocationsLive();
    {
        corvid::ConversionNames names;
        platform::faults::failAllocationAfter(0);
        EXPECT_FALSE(names.build("UCS-2", "UCS-2"));
        EXPECT_TRUE(platform::faults::allocationFailureDelivered());
        platform::faults::failAllocationAfter(-1);
    }
    EXPECT_EQ(platform::faults::allocationsLive(), liveBefore);
}

} // namespace
} // namespace corvid::test
