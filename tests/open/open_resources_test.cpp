// What an open holds when it returns: no heap block but the descriptor it
// hands out, and no open file, whether it succeeds or fails, also when an
// allocation fails on the way.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvid/iconv.h"
#include "open_probe.hpp"

namespace corvid::test {
namespace {

// "UCS-2" on both sides: the open asks nothing of the UCS-2 alias file, so
// the only allocations are its own and the table's, and a process that
// released everything reports "live 0".
constexpr const char *ucs2 = "UCS-2";
constexpr const char *bothUcs2Table = "UCS-2_UCS-2";

struct FailureCase {
    const char *name;
    friend void PrintTo(const FailureCase &row, std::ostream *out) { *out << row.name; }
    const char *successfulAllocations;
    const char *failedStep;   // the step that reports the refused block
    bool namesBuilt;
};

class OpenAllocationFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(OpenAllocationFailure, GivesEnomemAndLeavesNothing) {
    const FailureCase &row = GetParam();
    SearchTree tree;
    tree.table("p", bothUcs2Table, markerTable('P'));
    tree.table("q", bothUcs2Table, markerTable('Q'));
    const TracedRun run = runTraced({"seterr", "0", "fds", "failalloc", row.successfulAllocations, "open", ucs2, ucs2,
                                     "fds", "live"},
                                    tree.locpath("{p};{q}"));
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.answers.size(), 4u);
    EXPECT_EQ(run.answers[1], "open fail " + std::to_string(ICONV_ENOMEM));
    EXPECT_EQ(run.answers[2], run.answers[0]) << "the open left a file open";
    EXPECT_EQ(run.answers[3], "live 0");
    EXPECT_EQ(run.hasStep("conversionName"), row.namesBuilt);
    if (row.failedStep != nullptr) {
        EXPECT_TRUE(run.hasStep(row.failedStep));
    }
    // The search ends where the block was refused; q is never visited.
    EXPECT_EQ(run.searchedDirectories(),
              row.namesBuilt ? std::vector<std::string>{tree.dir("p")} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Blocks, OpenAllocationFailure,
                         ::testing::Values(FailureCase{"RelativePathBlock", "0", nullptr, false},
                                           FailureCase{"TableBlock", "1", "tableRefused", true}),
                         [](const auto &rowInfo) { return std::string(rowInfo.param.name); });

// The failure is delivered once: the next open in the same process works.
TEST(OpenAllocationFailure, LaterOpenSucceeds) {
    SearchTree tree;
    tree.table("p", bothUcs2Table, markerTable('P'));
    const TracedRun run = runTraced(
        {"failalloc", "1", "open", ucs2, ucs2, "seterr", "0", "open", ucs2, ucs2, "close", "live"}, tree.dir("p"));
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.answers, (std::vector<std::string>{"open fail " + std::to_string(ICONV_ENOMEM), "open ok",
                                                     "close 0 0", "live 0"}));
}

// Without a UCS-2 name on either side, an open whose names block cannot be
// allocated still hands the pair to the chain through UCS-2, whose own
// opens then work. The UCS-2 alias text is loaded first, so the failure
// meets the names block; that text stays for the process, so the count of
// live blocks after the close is the one before the open.
TEST(OpenAllocationFailure, ChainThroughUcs2IsTriedAfterTheNamesBlockFails) {
    SearchTree tree;
    tree.ucsAliases("p", "# no aliases\n");
    tree.table("p", "A_UCS-2", markerTable('P'));
    tree.table("p", "UCS-2_B", markerTable('Q'));
    const TracedRun run = runTraced(
        {"seterr", "0", "ucs2", "X", "live", "failalloc", "0", "open", "B", "A", "close", "live"}, tree.dir("p"));
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.answers.size(), 5u);
    EXPECT_EQ(run.answers[0], "ucs2 0 0");
    EXPECT_EQ(run.answers[2], "open ok");
    EXPECT_EQ(run.answers[3], "close 0 0");
    EXPECT_EQ(run.answers[4], run.answers[1]);
    ASSERT_FALSE(run.steps.empty());
    EXPECT_EQ(run.steps.front().first, "universalFallback") << "the outer open searched nothing";
}

// Every allocation of an open that goes through a table alias list, failed
// in turn: each run ends with ENOMEM or with a table (a list that cannot be
// loaded counts as no list, so the later directory serves), and releases all
// it took. The sweep ends with the first run that no failure reaches.
TEST(OpenAllocationFailure, EveryAllocationOfAnAliasedOpenCanFail) {
    SearchTree tree;
    tree.tableAliases("p", "UCS-2_UCS-2 tabx\n");
    tree.table("p", "tabx", markerTable('X'));
    tree.table("q", bothUcs2Table, markerTable('Q'));
    const std::string locpath = tree.locpath("{p};{q}");
    const std::string foundInP = "conv 0 0 0 0 58";
    const std::string foundInQ = "conv 0 0 0 0 51";
    bool sweptToTheEnd = false;
    int enomemRuns = 0;
    for (int allocations = 0; allocations < 64 && !sweptToTheEnd; ++allocations) {
        SCOPED_TRACE("allocations before the failure: " + std::to_string(allocations));
        const TracedRun run =
            runTraced({"seterr", "0", "fds", "failalloc", std::to_string(allocations), "open", ucs2, ucs2, "conv",
                       "61", "1", "close", "fds", "live"},
                      locpath);
        ASSERT_EQ(run.exitCode, 0);
        ASSERT_EQ(run.answers.size(), 6u);
        EXPECT_EQ(run.answers[4], run.answers[0]) << "a file stayed open";
        EXPECT_EQ(run.answers[5], "live 0");
        if (run.answers[1] == "open ok") {
            EXPECT_TRUE(run.answers[2] == foundInP || run.answers[2] == foundInQ) << run.answers[2];
            EXPECT_EQ(run.answers[3], "close 0 0");
            sweptToTheEnd = run.answers[2] == foundInP && !run.hasStep("tableRefused");
        } else {
            EXPECT_EQ(run.answers[1], "open fail " + std::to_string(ICONV_ENOMEM));
            ++enomemRuns;
        }
    }
    EXPECT_TRUE(sweptToTheEnd);
    EXPECT_GE(enomemRuns, 2) << "the names block and the table block each fail one run";
}

// A table converter owns one block, which its close releases.
struct LifetimeCase {
    const char *name;
    friend void PrintTo(const LifetimeCase &row, std::ostream *out) { *out << row.name; }
    const char *tocode;
    const char *fromcode;
    const char *fileName;
};

class TableConverterLifetime : public ::testing::TestWithParam<LifetimeCase> {};

TEST_P(TableConverterLifetime, LeavesNothingAfterClose) {
    const LifetimeCase &row = GetParam();
    SearchTree tree;
    tree.table("p", row.fileName, markerTable('P'));
    const TracedRun run = runTraced({"seterr", "0", "live", "open", row.tocode, row.fromcode, "conv", "61", "1",
                                     "close", "live"},
                                    tree.dir("p"));
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.answers,
              (std::vector<std::string>{"live 0", "open ok", "conv 0 0 0 0 50", "close 0 0", "live 0"}));
}

INSTANTIATE_TEST_SUITE_P(Names, TableConverterLifetime,
                         ::testing::Values(LifetimeCase{"BothUcs2", ucs2, ucs2, bothUcs2Table},
                                           // No UCS-2 alias file anywhere: its failed loads release all.
                                           LifetimeCase{"Plain", "B", "A", "A_B"}),
                         [](const auto &rowInfo) { return std::string(rowInfo.param.name); });

// No file of an open stays open, whatever ended it (counted through
// /proc/self/fd on Linux and the C runtime's descriptors on Windows).
struct DescriptorCase {
    const char *name;
    friend void PrintTo(const DescriptorCase &row, std::ostream *out) { *out << row.name; }
    const char *tocode;
    std::vector<std::pair<std::string, std::string>> files;
    bool opens;
};

class OpenFileDescriptors : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(OpenFileDescriptors, AreAllClosedWhenTheOpenReturns) {
    const DescriptorCase &row = GetParam();
    SearchTree tree;
    tree.ucsAliases("p", "# no aliases\n");
    for (const auto &[path, bytes] : row.files) {
        tree.tree().write(path, bytes);
    }
    const TracedRun run =
        runTraced({"fds", "open", row.tocode, "A", "fds", "close", "fds"}, tree.locpath("{p};{q}"));
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.answers.size(), 5u);
    if (run.answers[0] == "fds -1") {
        GTEST_SKIP() << "this host does not list a process's descriptors";
    }
    EXPECT_EQ(run.answers[1].rfind(row.opens ? "open ok" : "open fail", 0), 0u) << run.answers[1];
    EXPECT_EQ(run.answers[2], run.answers[0]) << "after the open";
    EXPECT_EQ(run.answers[4], run.answers[0]) << "after the close";
}

const std::string tableP = markerTable('P');

INSTANTIATE_TEST_SUITE_P(
    Ends, OpenFileDescriptors,
    ::testing::Values(
        DescriptorCase{"TableReturned", "B", {{"p/iconvTab/A_B", tableP}}, true},
        DescriptorCase{"LongTableReturned", "B", {{"p/iconvTab/A_B", tableP + "tail"}}, true},
        DescriptorCase{"NoTableThenTable", "B",
                       {{"p/iconvTab/A_B", tableP.substr(0, 287)}, {"q/iconvTab/A_B", tableP}}, true},
        DescriptorCase{"WrongTypeOnly", "B", {{"p/iconvTab/A_B", markerTable('P', 'S')}}, false},
        DescriptorCase{"ModifierRefused", "B@m", {{"p/iconvTab/A_B", tableP}}, false},
        DescriptorCase{"AliasedTable", "B",
                       {{"p/iconvTab/iconv.lst", "A_B tabx\n"}, {"p/iconvTab/tabx", tableP}}, true},
        DescriptorCase{"AliasedNoTable", "B",
                       {{"p/iconvTab/iconv.lst", "A_B tabx\n"}, {"p/iconvTab/tabx", "short"}}, false}),
    [](const auto &rowInfo) { return std::string(rowInfo.param.name); });

} // namespace
} // namespace corvid::test
