// Table alias lists ("iconvTab/iconv.lst"): consulted for the alias key
// (fromcode "_" tocode, modifier included, upper-cased) when no table file
// carries the conversion name in a directory; the value is a file name in the
// same folder, used exactly as written.
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "corvid/iconv.h"
#include "open_probe.hpp"

namespace corvid::test {
namespace {

using TreeFile = std::pair<std::string, std::string>; // path under the tree's root, bytes

// The paths in files start with "p/" or "q/", the two directories that the test puts on LOCPATH in
// that order. An empty listedValues claims that no list gave a value, which tells a key that was
// not found from a value that led nowhere.
struct AliasCase {
    const char *name;
    // As a friend in the struct it is found by argument-dependent lookup, so GoogleTest prints the
    // row's name and not the table bytes.
    friend void PrintTo(const AliasCase &row, std::ostream *out) { *out << row.name; }
    const char *tocode;
    const char *fromcode;
    std::vector<TreeFile> files;
    OpenOutcome outcome;
    std::vector<std::string> listedValues; // what the lists gave, in order
};

class TableAlias : public ::testing::TestWithParam<AliasCase> {};

// The row's files are written first, then the probe opens the conversion and converts one byte.
// Both the outcome and the route are checked, because the right table could also be reached
// without the list.
TEST_P(TableAlias, NamesTheTableFile) {
    const AliasCase &row = GetParam();
    SearchTree tree;
    for (const auto &[path, bytes] : row.files) {
        tree.tree().write(path, bytes);
    }
    const TracedRun run = runTraced(openAndConvertOne(row.tocode, row.fromcode), tree.locpath("{p};{q}"));
    expectOutcome(run, row.outcome);
    std::vector<std::string> listed;
    // Collection ends at the universalFallback step, so values listed after it do not count
    // towards the row.
    for (const auto &[step, subject] : run.steps) {
        if (step == "universalFallback") {
            break;
        }
        if (step == "aliasListed") {
            listed.push_back(subject);
        }
    }
    EXPECT_EQ(listed, row.listedValues);
}

// The marker fills the whole map of a table, so the converted byte tells which file served the
// open: 58 for X, 59 for Y.
const std::string tableX = markerTable('X');
const std::string tableY = markerTable('Y');

// Keys are compared with the list as they stand after upper-casing, so "a_b" in a list does not
// match the key A_B. A value whose file is absent or cut short is still recorded as listed, and
// the search then moves on to q. In the modifier row the list holds both A_B and A_B@M, and taby
// as the sole listed value shows that the longer key was the one looked up. The module list row
// expects tabx as listed too, since its step carries the same name.
INSTANTIATE_TEST_SUITE_P(
    Lists, TableAlias,
    ::testing::Values(
        AliasCase{"ListedKey",
                  "B",
                  "A",
                  {{"p/iconvTab/iconv.lst", "A_B tabx\n"}, {"p/iconvTab/tabx", tableX}},
                  OpenOutcome::found('X'),
                  {"tabx"}},
        AliasCase{"KeyFromLowerCaseNames",
                  "b",
                  "a",
                  {{"p/iconvTab/iconv.lst", "A_B tabx\n"}, {"p/iconvTab/tabx", tableX}},
                  OpenOutcome::found('X'),
                  {"tabx"}},
        AliasCase{"LowerCaseValueIsUsedAsWritten",
                  "B",
                  "A",
                  {{"p/iconvTab/iconv.lst", "A_B lower_tab\n"}, {"p/iconvTab/lower_tab", tableX}},
                  OpenOutcome::found('X'),
                  {"lower_tab"}},
        AliasCase{"ValueInAnotherFolderOfTheSameDirectory",
                  "B",
                  "A",
                  {{"p/iconvTab/iconv.lst", "A_B sub/tabx\n"}, {"p/iconvTab/sub/tabx", tableX}},
                  OpenOutcome::found('X'),
                  {"sub/tabx"}},
        AliasCase{"LowerCaseNameInListIsNeverFound",
                  "B",
                  "A",
                  {{"p/iconvTab/iconv.lst", "a_b tabx\n"}, {"p/iconvTab/tabx", tableX}},
                  OpenOutcome::failed(ICONV_EINVAL),
                  {}},
        AliasCase{"FileByNameComesFirst",
                  "B",
                  "A",
                  {{"p/iconvTab/iconv.lst", "A_B tabx\n"}, {"p/iconvTab/tabx", tableX}, {"p/iconvTab/A_B", tableY}},
                  OpenOutcome::found('Y'),
                  {}},
        AliasCase{"MissingValueFilePassesOn",
                  "B",
                  "A",
                  {{"p/iconvTab/iconv.lst", "A_B gone\n"}, {"q/iconvTab/A_B", tableY}},
                  OpenOutcome::found('Y'),
                  {"gone"}},
        AliasCase{"ValueThatIsNoTablePassesOn",
                  "B",
                  "A",
                  {{"p/iconvTab/iconv.lst", "A_B tabx\n"},
                   {"p/iconvTab/tabx", tableX.substr(0, 287)},
                   {"q/iconvTab/A_B", tableY}},
                  OpenOutcome::found('Y'),
                  {"tabx"}},
        AliasCase{"ListOfLaterDirectory",
                  "B",
                  "A",
                  {{"p/iconvTab/iconv.lst", "C_D tabx\n"},
                   {"p/iconvTab/tabx", tableX},
                   {"q/iconvTab/iconv.lst", "A_B taby\n"},
                   {"q/iconvTab/taby", tableY}},
                  OpenOutcome::found('Y'),
                  {"taby"}},
        AliasCase{"ValueIsLookedUpInItsOwnDirectory",
                  "B",
                  "A",
                  {{"p/iconvTab/iconv.lst", "A_B taby\n"}, {"q/iconvTab/taby", tableY}},
                  OpenOutcome::failed(ICONV_EINVAL),
                  {"taby"}},
        // The key carries the modifier; the table it names still refuses it.
        AliasCase{"KeyWithModifier",
                  "B@m",
                  "A",
                  {{"p/iconvTab/iconv.lst", "A_B tabx\nA_B@M taby\n"},
                   {"p/iconvTab/tabx", tableX},
                   {"p/iconvTab/taby", tableY}},
                  OpenOutcome::failed(ICONV_EINVAL),
                  {"taby"}},
        AliasCase{"KeyWithoutModifierDoesNotServeOne",
                  "B@m",
                  "A",
                  {{"p/iconvTab/iconv.lst", "A_B tabx\n"}, {"p/iconvTab/tabx", tableX}},
                  OpenOutcome::failed(ICONV_EINVAL),
                  {}},
        // What the module list names is looked for as a module only.
        AliasCase{"ModuleListDoesNotNameTables",
                  "B",
                  "A",
                  {{"p/iconv/iconv.lst", "A_B tabx\n"}, {"p/iconvTab/tabx", tableX}},
                  OpenOutcome::failed(ICONV_EINVAL),
                  {"tabx"}}),
    [](const auto &rowInfo) { return std::string(rowInfo.param.name); });

// The key is built from the names as the caller wrote them, while the
// conversion name replaces a UCS-2 alias by "UCS-2".
struct KeyCase {
    // The rows differ in the list text alone. Tree and names are the same, so the outcome depends
    // on which key the list spells.
    const char *name;
    friend void PrintTo(const KeyCase &row, std::ostream *out) { *out << row.name; }
    const char *listText;
    OpenOutcome outcome;
};

class AliasKeyOfUcs2Alias : public ::testing::TestWithParam<KeyCase> {};

// With the alias token UCS2, the target "ucs2x" gives the conversion name A_UCS-2 but the key
// A_UCS2X. No table carries the conversion name, so tabx can be reached through the list alone,
// and the row that lists A_UCS-2 must fail.
TEST_P(AliasKeyOfUcs2Alias, KeepsTheCallersSpelling) {
    SearchTree tree;
    tree.ucsAliases("p", "UCS2\n");
    tree.tableAliases("p", GetParam().listText);
    tree.table("p", "tabx", markerTable('X'));
    const TracedRun run = runTraced(openAndConvertOne("ucs2x", "a"), tree.dir("p"));
    expectOutcome(run, GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(Keys, AliasKeyOfUcs2Alias,
                         ::testing::Values(KeyCase{"CallersSpelling", "A_UCS2X tabx\n", OpenOutcome::found('X')},
                                           KeyCase{"ConversionName", "A_UCS-2 tabx\n",
                                                   OpenOutcome::failed(ICONV_EINVAL)}),
                         [](const auto &rowInfo) { return std::string(rowInfo.param.name); });

// A value that would make the path longer than 256 characters ends the
// search with ENAMETOOLONG; one that makes it exactly 256 is opened.
struct AliasLengthCase {
    const char *name;
    friend void PrintTo(const AliasLengthCase &row, std::ostream *out) { *out << row.name; }
    // The 10 is the length of "/iconvTab/", which stands between the directory and the value.
    int beyondLimit; // D + 10 + value length - 256
    OpenOutcome outcome;
};

class AliasValueLength : public ::testing::TestWithParam<AliasLengthCase> {};

// Both names are already "UCS-2", so the key equals the conversion name. Directory p has no table
// of that name, which is what sends the open to the list.
TEST_P(AliasValueLength, IsHeldToThePathLimit) {
    SearchTree tree;
    const std::string directory = tree.dir("p");
    // For a directory of 40 characters the value gets 256 - 40 - 10 = 206 characters at the limit
    // and 207 one beyond it, for paths of 256 and 257. The arithmetic is unsigned, so the
    // directory may not be longer than 246 characters or the length would wrap.
    const std::size_t valueLength = 256 - directory.size() - 10 + GetParam().beyondLimit;
    const std::string value(valueLength, 'v');
    tree.tableAliases("p", "UCS-2_UCS-2 " + value + "\n");
    // The file is written for both rows, so the failure at 257 comes from the length and not from
    // a missing table.
    tree.table("p", value, markerTable('X'));
    // A usable table in the next directory: if the search went on after the long path, the open
    // would succeed with Q instead of failing.
    tree.table("q", "UCS-2_UCS-2", markerTable('Q'));
    const TracedRun run = runTraced(openAndConvertOne("UCS-2", "UCS-2"), tree.locpath("{p};{q}"));
    expectOutcome(run, GetParam().outcome);
    // Both rows end in p, one by finding its table and the other by the error, so q must not
    // appear among the searched directories.
    EXPECT_EQ(run.searchedDirectories(), std::vector<std::string>{directory});
    EXPECT_EQ(run.hasStep("aliasPathTooLong"), GetParam().beyondLimit > 0);
}

INSTANTIATE_TEST_SUITE_P(Limit, AliasValueLength,
                         ::testing::Values(AliasLengthCase{"At256", 0, OpenOutcome::found('X')},
                                           AliasLengthCase{"At257", 1, OpenOutcome::failed(ICONV_ENAMETOOLONG)}),
                         [](const auto &rowInfo) { return std::string(rowInfo.param.name); });

// Values far beyond the path buffer are refused by their length, not copied.
TEST(AliasValueLength, FarBeyondThePathBufferIsRefused) {
    // No table is written under the value, since common file systems limit a name to 255
    // characters. The table in q again shows that the open ends here instead of passing on.
    SearchTree tree;
    const std::string value(2000, 'v');
    tree.tableAliases("p", "UCS-2_UCS-2 " + value + "\n");
    tree.table("q", "UCS-2_UCS-2", markerTable('Q'));
    const TracedRun run = runTraced(openAndConvertOne("UCS-2", "UCS-2"), tree.locpath("{p};{q}"));
    expectOutcome(run, OpenOutcome::failed(ICONV_ENAMETOOLONG));
}

} // namespace
} // namespace corvid::test
