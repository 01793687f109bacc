// Only regular files count. A FIFO, a directory or a device wherever an
// open reads a file (a table, either alias list, the UCS-2 alias file, a
// module) is no file, as a missing one is: the open neither blocks nor reads
// it, and finds what the next directory holds. And the open reports only
// the library's own error numbers, whatever the host's file calls said.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "corvid/iconv.h"
#include "open_probe.hpp"

namespace corvid::test {
namespace {

using Maker = std::function<void(const std::string &path)>;

struct KindCase {
    const char *name;
    Maker make;
};

const KindCase kinds[] = {
    {"fifo", [](const std::string &path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
    {"directory", [](const std::string &path) { std::filesystem::create_directories(path); }},
    {"symlink_to_dev_zero", [](const std::string &path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }},
    {"symlink_to_dev_stdin", [](const std::string &path) { ASSERT_EQ(symlink("/dev/stdin", path.c_str()), 0); }},
};

// Where in the first directory the odd file stands; the second directory
// holds the table that must serve the open.
const char *const places[] = {"iconvTab/A_B", "iconvTab/iconv.lst", "iconv/iconv.lst", "iconv/A_B", "iconv/A_B.so",
                              "uconvTab/ucs.als"};

struct PlaceCase {
    KindCase kind;
    const char *place;
};

void PrintTo(const PlaceCase &row, std::ostream *out) { *out << row.kind.name << " at " << row.place; }

class OddFile : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(OddFile, CountsAsNoFile) {
    const PlaceCase &row = GetParam();
    SearchTree tree;
    const std::filesystem::path odd = std::filesystem::path(tree.dir("p")) / row.place;
    std::filesystem::create_directories(odd.parent_path());
    row.kind.make(odd.string());
    tree.table("q", "A_B", markerTable('Q'));
    const TracedRun run = runTraced(openAndConvertOne("B", "A"), tree.locpath("{p};{q}"));
    expectOutcome(run, OpenOutcome::found('Q'));
}

std::vector<PlaceCase> placeCases() {
    std::vector<PlaceCase> cases;
    for (const KindCase &kind : kinds) {
        for (const char *place : places) {
            cases.push_back({kind, place});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, OddFile, ::testing::ValuesIn(placeCases()), [](const auto &row) {
    std::string name = std::string(row.param.kind.name) + "_at_" + row.param.place;
    for (char &c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
});

// With nothing to convert A to B, the open ends with the number of its own
// last stop. A UCS-2 alias file that is a directory (the host says EISDIR)
// or cannot be opened (EACCES) ends its load as no file would: EINVAL.
struct ErrorCase {
    const char *name;
    std::function<void(const SearchTree &tree)> prepare;
    std::vector<std::string> before; // probe commands ahead of the open
};

void PrintTo(const ErrorCase &row, std::ostream *out) { *out << row.name; }

class OpenErrorNumber : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(OpenErrorNumber, IsTheLibrarysOwn) {
    const ErrorCase &row = GetParam();
    SearchTree tree;
    row.prepare(tree);
    std::vector<std::string> commands = row.before;
    for (const std::string &command : openAndConvertOne("B", "A")) {
        commands.push_back(command);
    }
    const TracedRun run = runTraced(commands, tree.dir("p"));
    expectOutcome(run, OpenOutcome::failed(ICONV_EINVAL));
}

const std::string ucsAliasFile(const SearchTree &tree) {
    return (std::filesystem::path(tree.dir("p")) / "uconvTab" / "ucs.als").string();
}

const ErrorCase errorCases[] = {
    {"UcsAliasFileIsADirectory", [](const SearchTree &tree) { std::filesystem::create_directories(ucsAliasFile(tree)); },
     {}},
    {"UcsAliasFileCannotBeOpened", [](const SearchTree &tree) { tree.ucsAliases("p", "OTHER\n"); },
     {"failopen", "ucs.als"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, OpenErrorNumber, ::testing::ValuesIn(errorCases),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(OpenErrorNumber, UnreadableUcsAliasFileGivesEinval) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads a file of mode 000; the fault row above stands in for it";
    }
    SearchTree tree;
    tree.ucsAliases("p", "OTHER\n");
    ASSERT_EQ(chmod(ucsAliasFile(tree).c_str(), 0), 0);
    const TracedRun run = runTraced(openAndConvertOne("B", "A"), tree.dir("p"));
    expectOutcome(run, OpenOutcome::failed(ICONV_EINVAL));
}

} // namespace
} // namespace corvid::test
#endif
