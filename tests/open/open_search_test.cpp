// Whole opens in fresh processes: which directories the search visits, in
// which order, where it stops, and what the caller's error number says.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "corvid/iconv.h"
#include "open_probe.hpp"
#include "platform/host_paths.hpp"

namespace corvid::test {
namespace {

// Plants marker tables in a temporary tree, has a fresh probe process perform one open, and
// compares two results: the marker byte or error number the open gave, and the directories named
// in its trace. Expected directories are written as patterns such as "{q}", because the tree's
// real paths are known only at run time; the search path and the expected list are both expanded
// through the same tree, so they agree. A table's marker mostly follows its directory's key, so a
// wrong stop in the search shows up as a wrong byte as well as a wrong list.
const std::string defaultDir(platform::defaultLocaleDirectory);

// A file in the tree: its path under the root, and its bytes (nothing: a
// directory stands there instead).
using TreeEntry = std::pair<std::string, std::optional<std::string>>;

// Paths here start at the tree's root, so an entry has to spell out "iconvTab" itself, unlike the
// calls to table(), which take a key and a bare file name.
void plant(const SearchTree &tree, const std::vector<TreeEntry> &entries) {
    for (const auto &[path, bytes] : entries) {
        // This asks whether there are bytes at all, not whether there are some: an empty string
        // still writes a file of length zero, and a nullopt leads to the directory branch.
        if (bytes) {
            tree.tree().write(path, *bytes);
        } else {
            // Called for its side effect: dir() creates what it names, so "q/iconvTab/A_B" becomes
            // a directory standing where the table file would be.
            tree.dir(path);
        }
    }
}

// Each "{key}" of a list of patterns, as the directory path that the tree
// gives it; "." and the default directory stay as they are.
std::vector<std::string> directoriesOf(const SearchTree &tree, const std::vector<std::string> &patterns) {
    std::vector<std::string> directories;
    for (const auto &pattern : patterns) {
        // "{default}" has to be caught before locpath() sees it, since that would take "default"
        // for a key and answer with a directory inside the tree. A pattern with a tail keeps it:
        // "{p}/absent" becomes the path of p followed by "/absent", which nothing creates.
        directories.push_back(pattern == "." || pattern == "{default}" ? (pattern == "." ? pattern : defaultDir)
                                                                       : tree.locpath(pattern));
    }
    return directories;
}

// A table by the conversion name converts, whatever the letter case of the
// names; a UCS-2 side is spelled "UCS-2" in the file name.
struct ByNameCase {
    // Becomes the last part of the test's name, so it must be unique within its instantiation and
    // made of characters that GoogleTest accepts in a name.
    const char *name;
    // GoogleTest finds this function by argument-dependent lookup and prints the row's name in its
    // messages instead of a dump of the object's bytes.
    friend void PrintTo(const ByNameCase &row, std::ostream *out) { *out << row.name; }
    const char *tocode;
    const char *fromcode;
    // The file name puts the source first, while the open takes the target first: tocode "B" with
    // fromcode "A" reads "A_B".
    const char *fileName;
};

class TableByName : public ::testing::TestWithParam<ByNameCase> {};

TEST_P(TableByName, IsFoundAndConverts) {
    const ByNameCase &row = GetParam();
    SearchTree tree;
    tree.table("p", row.fileName, markerTable('M'));
    const TracedRun run = runTraced(openAndConvertOne(row.tocode, row.fromcode), tree.dir("p"));
    expectOutcome(run, OpenOutcome::found('M'));
    // One entry also proves that the search stopped at the hit and did not go on to the default
    // directory.
    EXPECT_EQ(run.searchedDirectories(), std::vector<std::string>{tree.dir("p")});
}

// The last row shows that an "@" in the source is an ordinary character: "a@x" is upper-cased and
// kept, giving "A@X_B". In a target it starts a modifier, which the ModifierWithTable rows cover.
INSTANTIATE_TEST_SUITE_P(Names, TableByName,
                         ::testing::Values(ByNameCase{"UpperCase", "B", "A", "A_B"},
                                           ByNameCase{"LowerCase", "b", "a", "A_B"},
                                           ByNameCase{"Iso", "ISO8859-15", "iso8859-1", "ISO8859-1_ISO8859-15"},
                                           ByNameCase{"Ucs2Target", "UCS-2", "a", "A_UCS-2"},
                                           ByNameCase{"LowerCaseUcs2Target", "ucs-2", "a", "A_UCS-2"},
                                           ByNameCase{"Ucs2Source", "b", "UCS-2", "UCS-2_B"},
                                           ByNameCase{"LowerCaseUcs2Source", "b", "ucs-2", "UCS-2_B"},
                                           ByNameCase{"AtInSource", "b", "a@x", "A@X_B"}),
                         [](const auto &rowInfo) { return std::string(rowInfo.param.name); });

// A plain TEST may share the name of the fixture above, because the parameterized tests register
// under "Names/TableByName" and the two suites stay apart.
TEST(TableByName, ConvertsThroughItsMapAndCloses) {
    SearchTree tree;
    tree.table("p", "A_B", upperCasingTable());
    // The input is "abcz" and a newline in hex, with five bytes of space for five bytes of output.
    // The letters 61 62 63 7a come back as 41 42 43 5a, and 0a, being no letter, passes through
    // unchanged.
    const TracedRun run = runTraced({"seterr", "0", "open", "B", "A", "conv", "6162637a0a", "5", "close"},
                                    tree.dir("p"));
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.answers, (std::vector<std::string>{"open ok", "conv 0 0 0 0 4142435a0a", "close 0 0"}));
}

// The first directory that yields a table ends the search; whatever is no
// table is passed over.
struct OrderCase {
    const char *name;
    friend void PrintTo(const OrderCase &row, std::ostream *out) { *out << row.name; }
    const char *locpath;
    std::vector<TreeEntry> entries;
    OpenOutcome outcome;
    // Patterns in the order of the visits, expanded by directoriesOf(). A directory missing from
    // this list must not have been visited, so the list checks the stopping point as well as the
    // order.
    std::vector<std::string> searched;
    // Defaults to false so that rows can leave it out; the row that plants "a_b" sets it.
    bool needsCaseSensitiveFileNames = false;
};

class SearchOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SearchOrder, FirstDirectoryWithATableWins) {
    const OrderCase &row = GetParam();
#if defined(_WIN32)
    // Where letter case is ignored, opening "A_B" would find the planted "a_b" and the search
    // would end in q, the opposite of what the row expects.
    if (row.needsCaseSensitiveFileNames) {
        GTEST_SKIP() << "Windows finds file names in any letter case";
    }
#endif
    SearchTree tree;
    plant(tree, row.entries);
    const TracedRun run = runTraced(openAndConvertOne("B", "A"), tree.locpath(row.locpath));
    expectOutcome(run, row.outcome);
    // The chain through UCS-2 runs searches of its own when A to B fails, but
    // searchedDirectories() stops before them, so a failing row lists the directories of the outer
    // open alone.
    EXPECT_EQ(run.searchedDirectories(), directoriesOf(tree, row.searched));
}

// Built once and shared by the rows, which cut, extend or plant them unchanged. Each is planted
// under the directory of its own letter.
const std::string tableQ = markerTable('Q');
const std::string tableR = markerTable('R');

// Most rows put a doubtful file in q and a good table in r. If q's file is no table, the answer is
// 'R' and both directories are listed; if it is one, the answer is 'Q' and r is never visited. The
// 12 extra bytes of LongerFileIsATable do not disturb the map before them. NothingAnywhere shows
// the default directory being searched last, and relies on the host having no A_B table there.
INSTANTIATE_TEST_SUITE_P(
    Directories, SearchOrder,
    ::testing::Values(
        OrderCase{"FirstOfSeveral",
                  "{p};{q};{r}",
                  {{"q/iconvTab/A_B", tableQ}, {"r/iconvTab/A_B", tableR}},
                  OpenOutcome::found('Q'),
                  {"{p}", "{q}"}},
        OrderCase{"LocpathOrderDecides",
                  "{r};{q}",
                  {{"q/iconvTab/A_B", tableQ}, {"r/iconvTab/A_B", tableR}},
                  OpenOutcome::found('R'),
                  {"{r}"}},
        OrderCase{"MissingDirectory",
                  "{p}/absent;{q}",
                  {{"q/iconvTab/A_B", tableQ}},
                  OpenOutcome::found('Q'),
                  {"{p}/absent", "{q}"}},
        OrderCase{"FileOf287BytesIsNoTable",
                  "{q};{r}",
                  {{"q/iconvTab/A_B", tableQ.substr(0, 287)}, {"r/iconvTab/A_B", tableR}},
                  OpenOutcome::found('R'),
                  {"{q}", "{r}"}},
        OrderCase{"EmptyFileIsNoTable",
                  "{q};{r}",
                  {{"q/iconvTab/A_B", ""}, {"r/iconvTab/A_B", tableR}},
                  OpenOutcome::found('R'),
                  {"{q}", "{r}"}},
        OrderCase{"UpperCaseTypeIsNoTable",
                  "{q};{r}",
                  {{"q/iconvTab/A_B", markerTable('Q', 'S')}, {"r/iconvTab/A_B", tableR}},
                  OpenOutcome::found('R'),
                  {"{q}", "{r}"}},
        OrderCase{"TypeOneIsNoTable",
                  "{q};{r}",
                  {{"q/iconvTab/A_B", markerTable('Q', '1')}, {"r/iconvTab/A_B", tableR}},
                  OpenOutcome::found('R'),
                  {"{q}", "{r}"}},
        OrderCase{"DirectoryInPlaceOfTheTable",
                  "{q};{r}",
                  {{"q/iconvTab/A_B", std::nullopt}, {"r/iconvTab/A_B", tableR}},
                  OpenOutcome::found('R'),
                  {"{q}", "{r}"}},
        OrderCase{"TypeTwoIsATable",
                  "{q};{r}",
                  {{"q/iconvTab/A_B", markerTable('Q', '2')}, {"r/iconvTab/A_B", tableR}},
                  OpenOutcome::found('Q'),
                  {"{q}"}},
        OrderCase{"LongerFileIsATable",
                  "{q};{r}",
                  {{"q/iconvTab/A_B", tableQ + std::string(12, 'R')}, {"r/iconvTab/A_B", tableR}},
                  OpenOutcome::found('Q'),
                  {"{q}"}},
        OrderCase{"TableNamedInOtherCaseIsNotOurs",
                  "{q};{r}",
                  {{"q/iconvTab/a_b", tableQ}, {"r/iconvTab/A_B", tableR}},
                  OpenOutcome::found('R'),
                  {"{q}", "{r}"},
                  true},
        OrderCase{"NothingAnywhere",
                  "{p};{q}",
                  {},
                  OpenOutcome::failed(ICONV_EINVAL),
                  {"{p}", "{q}", "{default}"}}),
    [](const auto &rowInfo) { return std::string(rowInfo.param.name); });

// An empty element is the working directory. The probe makes a directory of
// the tree its working directory, so the test's own stays untouched.
struct CurrentDirectoryCase {
    const char *name;
    friend void PrintTo(const CurrentDirectoryCase &row, std::ostream *out) { *out << row.name; }
    const char *locpath;
    OpenOutcome outcome;
    std::vector<std::string> searched;
};

class CurrentDirectory : public ::testing::TestWithParam<CurrentDirectoryCase> {};

TEST_P(CurrentDirectory, EmptyElementIsSearchedAsDot) {
    const CurrentDirectoryCase &row = GetParam();
    SearchTree tree;
    tree.table("cwd", "A_B", markerTable('C'));
    // A table in q as well makes the rows that list it after an empty element telling: skipping
    // that element would still succeed, but with 'Q' instead of 'C'.
    tree.table("q", "A_B", markerTable('Q'));
    tree.dir("p");
    // The change of directory has to come before the open in the script, since "." is resolved
    // when the search reaches it.
    std::vector<std::string> script{"chdir", tree.dir("cwd")};
    const auto open = openAndConvertOne("B", "A");
    script.insert(script.end(), open.begin(), open.end());
    const TracedRun run = runTraced(script, tree.locpath(row.locpath));
    expectOutcome(run, row.outcome);
    EXPECT_EQ(run.searchedDirectories(), directoriesOf(tree, row.searched));
}

// A separator ends an element, and nothing after the last one counts as a further element. So
// "{p};;" gives p and ".", ";" gives just ".", and "{p};" gives p alone, after which the default
// directory follows. The empty value has no element at all. In the two failing rows the working
// directory holds a good table, so a wrongly added "." would turn the expected EINVAL into a 'C'.
INSTANTIATE_TEST_SUITE_P(
    Locpath, CurrentDirectory,
    ::testing::Values(
        CurrentDirectoryCase{"BetweenTwoElements", "{p};;{q}", OpenOutcome::found('C'), {"{p}", "."}},
        CurrentDirectoryCase{"BeforeTheFirst", ";{q}", OpenOutcome::found('C'), {"."}},
        CurrentDirectoryCase{"LoneSeparator", ";", OpenOutcome::found('C'), {"."}},
        CurrentDirectoryCase{"BeforeTrailingSeparator", "{p};;", OpenOutcome::found('C'), {"{p}", "."}},
        CurrentDirectoryCase{"TrailingSeparatorGivesNone",
                             "{p};",
                             OpenOutcome::failed(ICONV_EINVAL),
                             {"{p}", "{default}"}},
        CurrentDirectoryCase{"EmptyLocpathGivesNone", "", OpenOutcome::failed(ICONV_EINVAL), {"{default}"}}),
    [](const auto &rowInfo) { return std::string(rowInfo.param.name); });

// Unset and empty behave alike. The table in the working directory is bait: it would be found if a
// missing variable were treated as one empty element.
TEST(CurrentDirectory, UnsetLocpathSearchesOnlyTheDefaultDirectory) {
    SearchTree tree;
    tree.table("cwd", "A_B", markerTable('C'));
    std::vector<std::string> script{"chdir", tree.dir("cwd")};
    const auto open = openAndConvertOne("B", "A");
    script.insert(script.end(), open.begin(), open.end());
    const TracedRun run = runTraced(script, std::nullopt);
    expectOutcome(run, OpenOutcome::failed(ICONV_EINVAL));
    EXPECT_EQ(run.searchedDirectories(), std::vector<std::string>{defaultDir});
}

// The library's copy of the environment has its names upper-cased, so the
// variable is found in any letter case; only the exact name counts.
struct VariableNameCase {
    const char *variable;
    friend void PrintTo(const VariableNameCase &row, std::ostream *out) { *out << row.variable; }
    bool found;
};

class LocpathVariable : public ::testing::TestWithParam<VariableNameCase> {};

TEST_P(LocpathVariable, IsMatchedInAnyLetterCase) {
    SearchTree tree;
    tree.table("p", "A_B", markerTable('P'));
    const std::string variable = GetParam().variable;
    const bool isLocpath = variable == "LOCPATH";
    // The exact name goes through runTraced's own parameter. For the other spellings that
    // parameter is nullopt, which leaves LOCPATH unset, so the variant is the one possible source
    // of the directory p.
    const TracedRun run = runTraced(openAndConvertOne("B", "A"), isLocpath ? std::optional(tree.dir("p")) : std::nullopt,
                                    isLocpath ? EnvironmentChanges{} : EnvironmentChanges{{variable, tree.dir("p")}});
    expectOutcome(run, GetParam().found ? OpenOutcome::found('P') : OpenOutcome::failed(ICONV_EINVAL));
}

INSTANTIATE_TEST_SUITE_P(Names, LocpathVariable,
                         ::testing::Values(VariableNameCase{"LOCPATH", true}, VariableNameCase{"locpath", true},
                                           VariableNameCase{"LocPath", true}, VariableNameCase{"LOCPATHX", false},
                                           VariableNameCase{"XLOCPATH", false}, VariableNameCase{"LOCPAT", false}),
                         [](const auto &rowInfo) { return std::string(rowInfo.param.variable); });

// The probe starts with LOCPATH naming a directory without tables and changes the variable from
// inside before it opens. The search still visits the starting value and then the default
// directory, and p, which has the table, is not reached.
TEST(LocpathVariable, SetAfterTheLibraryWasLoadedIsNotSeen) {
    SearchTree tree;
    tree.table("p", "A_B", markerTable('P'));
    std::vector<std::string> script{"setenv", "LOCPATH", tree.dir("p")};
    const auto open = openAndConvertOne("B", "A");
    script.insert(script.end(), open.begin(), open.end());
    const TracedRun run = runTraced(script, tree.dir("empty"));
    expectOutcome(run, OpenOutcome::failed(ICONV_EINVAL));
    EXPECT_EQ(run.searchedDirectories(), (std::vector<std::string>{tree.dir("empty"), defaultDir}));
}

// The length rule: directory + "/iconvTab/" + conversion name may reach 256
// characters. One more ends the search with ENAMETOOLONG right there, even
// though a later, shorter directory holds the table.
struct LengthCase {
    const char *name;
    friend void PrintTo(const LengthCase &row, std::ostream *out) { *out << row.name; }
    const char *tocode;
    const char *fromcode;
    const char *fileName;
    // Here D is the directory's length, N the conversion name's, and 10 the length of
    // "/iconvTab/". Zero is the longest path accepted, and one is the shortest refused.
    int beyondLimit; // D + N + 10 - 256
    OpenOutcome outcome;
};

class DirectoryLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(DirectoryLength, IsRefusedOnlyBeyond256Characters) {
    const LengthCase &row = GetParam();
    SearchTree tree;
    const std::size_t nameLength = std::string_view(row.fileName).size();
    // For "A_B" at the limit this is 256 - 3 - 10 = 243 characters; for "A_UCS-2" it is 239. The
    // int is converted to an unsigned type in the sum, so a row's beyondLimit should not be
    // negative.
    const std::string longDir = tree.dirOfLength(256 - nameLength - 10 + row.beyondLimit);
    // write() wants a path below the root, while dirOfLength() returns a full one, so the root and
    // the slash after it are cut off; the + 1 is that slash.
    tree.tree().write(longDir.substr(tree.tree().rootText().size() + 1) + "/iconvTab/" + row.fileName,
                      markerTable('L'));
    tree.table("short", row.fileName, markerTable('S'));
    const TracedRun run = runTraced(openAndConvertOne(row.tocode, row.fromcode), longDir + ";" + tree.dir("short"));
    expectOutcome(run, row.outcome);
    // The same list holds for both outcomes: the long directory either serves the open or ends the
    // search. The marker 'S' would betray a search that went on to the short one.
    EXPECT_EQ(run.searchedDirectories(), std::vector<std::string>{longDir});
    EXPECT_EQ(run.hasStep("lengthRuleRefused"), row.beyondLimit > 0);
}

// At266 has a directory of 253 characters, which is within 256 by itself; the sum with the
// separator part and the name is what gets it refused.
INSTANTIATE_TEST_SUITE_P(
    Limit, DirectoryLength,
    ::testing::Values(LengthCase{"At256", "B", "A", "A_B", 0, OpenOutcome::found('L')},
                      LengthCase{"At257", "B", "A", "A_B", 1, OpenOutcome::failed(ICONV_ENAMETOOLONG)},
                      LengthCase{"At256Ucs2", "UCS-2", "A", "A_UCS-2", 0, OpenOutcome::found('L')},
                      LengthCase{"At257Ucs2", "UCS-2", "A", "A_UCS-2", 1, OpenOutcome::failed(ICONV_ENAMETOOLONG)},
                      LengthCase{"At266", "B", "A", "A_B", 10, OpenOutcome::failed(ICONV_ENAMETOOLONG)}),
    [](const auto &rowInfo) { return std::string(rowInfo.param.name); });

// Elements longer than the path buffer are refused by their length without
// being copied anywhere.
class OverlongElement : public ::testing::TestWithParam<std::size_t> {};

TEST_P(OverlongElement, EndsTheSearchWithEnametoolong) {
    SearchTree tree;
    tree.table("short", "A_UCS-2", markerTable('S'));
    // The leading slash counts towards the length, hence the - 1: the element is exactly as long
    // as the parameter says. Nothing needs to exist at that path.
    const std::string element = "/" + std::string(GetParam() - 1, 'x');
    const TracedRun run = runTraced(openAndConvertOne("UCS-2", "A"), element + ";" + tree.dir("short"));
    expectOutcome(run, OpenOutcome::failed(ICONV_ENAMETOOLONG));
    // The refused element still counts as a visit, and a second entry would mean that the search
    // had moved on to the short directory.
    EXPECT_EQ(run.searchedDirectories().size(), 1u);
    EXPECT_FALSE(run.hasStep("universalFallback"));
}

// Each of these is over 256 before the directory part and the name are added, so no row depends on
// how long the conversion name is.
INSTANTIATE_TEST_SUITE_P(Lengths, OverlongElement, ::testing::Values(259, 260, 261, 300, 5000));

// With "." (one character) as the first directory, a conversion name of 245
// characters still fits and one of 246 never does. The target is "UCS-2",
// so the chain through UCS-2 is not tried and the open's own error number
// reaches the caller.
struct NameLengthCase {
    const char *name;
    friend void PrintTo(const NameLengthCase &row, std::ostream *out) { *out << row.name; }
    std::size_t nameLength; // the source is nameLength - 6 characters, then "_UCS-2"
    const char *locpath;
    OpenOutcome outcome;
};

class ConversionNameLength : public ::testing::TestWithParam<NameLengthCase> {};

TEST_P(ConversionNameLength, Of246OrMoreEndsInTheFirstDirectory) {
    const NameLengthCase &row = GetParam();
#if defined(_WIN32)
    // A marker is present just in the row that expects success, so the refusals still run on
    // Windows.
    if (row.outcome.marker) {
        GTEST_SKIP() << "the full path of the table exceeds what Windows opens";
    }
#endif
    SearchTree tree;
    // "_UCS-2" takes the 6 characters subtracted here. For 245 the source is 239 letters, and the
    // whole path counts 1 + 10 + 245 = 256, exactly the limit; 246 gives 257.
    const std::string source(row.nameLength - 6, 'F');
    tree.table("cwd", source + "_UCS-2", markerTable('C'));
    tree.table("q", source + "_UCS-2", markerTable('Q'));
    std::vector<std::string> script{"chdir", tree.dir("cwd")};
    const auto open = openAndConvertOne("UCS-2", source);
    script.insert(script.end(), open.begin(), open.end());
    const TracedRun run = runTraced(script, tree.locpath(row.locpath));
    expectOutcome(run, row.outcome);
    EXPECT_EQ(run.searchedDirectories().size(), 1u);
    EXPECT_EQ(run.hasStep("lengthRuleRefused"), !row.outcome.marker);
}

// The leading ";" makes "." the first directory, the shortest there can be. In the two refused
// rows the table does exist in the first directory, so the refusal comes from the length and not
// from a missing file.
INSTANTIATE_TEST_SUITE_P(
    Names, ConversionNameLength,
    ::testing::Values(NameLengthCase{"Of245InDot", 245, ";{q}", OpenOutcome::found('C')},
                      NameLengthCase{"Of246InDot", 246, ";{q}", OpenOutcome::failed(ICONV_ENAMETOOLONG)},
                      NameLengthCase{"Of246InShortDirectory", 246, "{q}", OpenOutcome::failed(ICONV_ENAMETOOLONG)}),
    [](const auto &rowInfo) { return std::string(rowInfo.param.name); });

// No table is planted, because the error must come from the length rule before any file matters.
// The UCS-2 target again keeps the chain from replacing the error number.
TEST(ConversionNameLength, OfThousandsIsRefusedWithoutHarm) {
    SearchTree tree;
    const TracedRun run = runTraced(openAndConvertOne("UCS-2", std::string(5000, 'f')), tree.dir("p"));
    expectOutcome(run, OpenOutcome::failed(ICONV_ENAMETOOLONG));
}

// Tables take no modifier: a table found for a target with a modifier ends
// the search with EINVAL. The chain through UCS-2 is still tried when
// neither name is a UCS-2 name (it fails here too, for the same reason).
struct ModifierCase {
    const char *name;
    friend void PrintTo(const ModifierCase &row, std::ostream *out) { *out << row.name; }
    const char *tocode;
    const char *fileName;
    // Written to p, the first directory of the search path, when it is not null.
    const char *ucsAliases; // null: no alias file
    std::vector<TreeEntry> extraEntries;
    std::vector<std::string> searched;
    bool chainTried;
};

class ModifierWithTable : public ::testing::TestWithParam<ModifierCase> {};

TEST_P(ModifierWithTable, EndsTheSearchWithEinval) {
    const ModifierCase &row = GetParam();
    SearchTree tree;
    // The same table stands in q and r, and no row lists r as searched. That separates a refused
    // table, which ends the search, from a file that is no table, which would let r be tried.
    tree.table("q", row.fileName, markerTable('Q'));
    tree.table("r", row.fileName, markerTable('R'));
    plant(tree, row.extraEntries);
    if (row.ucsAliases != nullptr) {
        tree.ucsAliases("p", row.ucsAliases);
    }
    const TracedRun run = runTraced(openAndConvertOne(row.tocode, "A"), tree.locpath("{p};{q};{r}"));
    expectOutcome(run, OpenOutcome::failed(ICONV_EINVAL));
    EXPECT_EQ(run.searchedDirectories(), directoriesOf(tree, row.searched));
    // EINVAL is also what an open gives when it finds nothing, so the error number alone would not
    // show that a table was found and turned down.
    EXPECT_TRUE(run.hasStep("tableRefused"));
    EXPECT_EQ(run.hasStep("universalFallback"), row.chainTried);
}

// "B@m" and "B@" both look for "A_B", so the modifier is left out of the file name, and even an
// empty one is refused. In NoTablePassedOverFirst the cut file in p is skipped and the refusal
// comes from q. The last row's alias list makes "UCS-2@m" count as a UCS-2 name, which rules out
// the chain.
INSTANTIATE_TEST_SUITE_P(
    Modifiers, ModifierWithTable,
    ::testing::Values(
        ModifierCase{"Plain", "B@m", "A_B", nullptr, {}, {"{p}", "{q}"}, true},
        ModifierCase{"AtAlone", "B@", "A_B", nullptr, {}, {"{p}", "{q}"}, true},
        ModifierCase{"NoTablePassedOverFirst", "B@m", "A_B", nullptr,
                     {{"p/iconvTab/A_B", markerTable('P').substr(0, 287)}}, {"{p}", "{q}"}, true},
        ModifierCase{"Ucs2TargetListedAsAlias", "UCS-2@m", "A_UCS-2", "UCS-2\n", {}, {"{p}", "{q}"}, false}),
    [](const auto &rowInfo) { return std::string(rowInfo.param.name); });

// A successful open leaves the caller's error number as it found it, also
// after the search met a file that is no table, missing files and a failed
// load of the UCS-2 alias file on its way.
class ErrorNumberAfterSuccess : public ::testing::TestWithParam<int> {};

TEST_P(ErrorNumberAfterSuccess, IsTheOneSetBeforeTheCall) {
    SearchTree tree;
    tree.table("p", "A_B", markerTable('P').substr(0, 287));
    tree.table("q", "A_B", markerTable('Q'));
    const std::string before = std::to_string(GetParam());
    const TracedRun run =
        runTraced({"seterr", before, "open", "B", "A", "err", "close"}, tree.locpath("{p}/absent;{p};{q}"));
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.answers, (std::vector<std::string>{"open ok", "err " + before, "close 0 " + before}));
    // Guards the test itself: without this step the search would not have met the cut file, and an
    // unchanged error number would prove less.
    EXPECT_TRUE(run.hasStep("notATable"));
}

// With 0, an error number left behind by a failed file access would show; the other values would
// also reveal a reset to 0.
INSTANTIATE_TEST_SUITE_P(Values, ErrorNumberAfterSuccess, ::testing::Values(0, 7, 13, 36, 86, -1));

// When nothing is found, the chain through UCS-2 is tried only when neither
// name, exactly as the caller wrote it, is a UCS-2 name.
struct FallbackCase {
    const char *name;
    friend void PrintTo(const FallbackCase &row, std::ostream *out) { *out << row.name; }
    const char *tocode;
    const char *fromcode;
    bool chainTried;
};

class NothingFound : public ::testing::TestWithParam<FallbackCase> {};

// The tree holds no tables, so the result rests on the trace: each row ends in EINVAL whether or
// not the chain was tried.
TEST_P(NothingFound, GivesEinvalAndTriesTheChainOnlyWithoutAUcs2Name) {
    const FallbackCase &row = GetParam();
    SearchTree tree;
    const TracedRun run = runTraced(openAndConvertOne(row.tocode, row.fromcode), tree.dir("p"));
    expectOutcome(run, OpenOutcome::failed(ICONV_EINVAL));
    EXPECT_EQ(run.hasStep("universalFallback"), row.chainTried);
    if (!row.chainTried) {
        // The open itself found the UCS-2 name (the chain's own opens always do).
        EXPECT_TRUE(run.hasStep("ucs2NoFallback"));
    }
}

// The lower-case rows differ from TableByName, where "ucs-2" does find "A_UCS-2": letter case is
// ignored when the file name is built but counts when the chain is decided on. "UCS-2@m" is no
// UCS-2 name here, as there is no alias file to list it, so the chain is tried, unlike in the last
// ModifierWithTable row.
INSTANTIATE_TEST_SUITE_P(Names, NothingFound,
                         ::testing::Values(FallbackCase{"BothUcs2", "UCS-2", "UCS-2", false},
                                           FallbackCase{"Ucs2Target", "UCS-2", "A", false},
                                           FallbackCase{"Ucs2Source", "B", "UCS-2", false},
                                           FallbackCase{"LowerCaseUcs2Target", "ucs-2", "A", true},
                                           FallbackCase{"LowerCaseUcs2Source", "B", "ucs-2", true},
                                           FallbackCase{"Ucs2TargetWithModifier", "UCS-2@m", "A", true},
                                           FallbackCase{"NeitherUcs2", "B", "A", true}),
                         [](const auto &rowInfo) { return std::string(rowInfo.param.name); });

} // namespace
} // namespace corvid::test
