// Table files as the open sequence meets them: a file that is no table is
// passed over and the next search directory is tried; a table refused for a
// modifier ends the search. Each case runs in a fresh process with its own
// LOCPATH.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/locale_tree.hpp"
#include "support/probe_client.hpp"
#include "support/table_bytes.hpp"

namespace corvid::test {
namespace {

// Maps every byte to 'f' ("first") or 's' ("second"), so the output names
// the directory whose table converted.
std::string tableSending(char output, char type = 's') {
    TableSpec fields;
    fields.type = type;
    fields.map.fill(static_cast<std::uint8_t>(output));
    return tableBytes(fields);
}

struct SearchRow {
    const char *name;
    std::string firstFile; // in the first search directory
    const char *target;
    std::vector<std::string> expected;
};

void PrintTo(const SearchRow &row, std::ostream *os) { *os << row.name; }

class TableSearch : public ::testing::TestWithParam<SearchRow> {};

TEST_P(TableSearch, PassesOverFilesThatAreNoTables) {
    const SearchRow &row = GetParam();
    LocaleTree tree;
    tree.write(joinPath({"first", "iconvTab", "SRC_DST"}), row.firstFile);
    tree.write(joinPath({"second", "iconvTab", "SRC_DST"}), tableSending('s'));
    const std::string locpath = tree.directory("first").string() + ";" + tree.directory("second").string();
    const ProbeRun run = runProbe({"seterr", "7", "open", row.target, "src", "conv", "6162", "2", "close"}, locpath);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines, row.expected);
}

const std::vector<std::string> convertedBySecond = {"open ok", "conv 0 7 0 0 7373", "close 0 7"};
const std::vector<std::string> refusedForModifier = {"open fail 36", "conv -1 43 2 2 -", "close -1 43"};

INSTANTIATE_TEST_SUITE_P(
    Tables, TableSearch,
    ::testing::Values(
        SearchRow{"ShortFile", tableSending('f').substr(0, 287), "dst", convertedBySecond},
        SearchRow{"EmptyFile", "", "dst", convertedBySecond},
        SearchRow{"TypeUpperS", tableSending('f', 'S'), "dst", convertedBySecond},
        SearchRow{"TypeOne", tableSending('f', '1'), "dst", convertedBySecond},
        SearchRow{"FirstIsATable", tableSending('f'), "dst", {"open ok", "conv 0 7 0 0 6666", "close 0 7"}},
        SearchRow{"LongerFirstIsATable", tableSending('f') + "trailing", "dst",
                  {"open ok", "conv 0 7 0 0 6666", "close 0 7"}},
        // With a modifier the file that is no table is still passed over; the
        // second directory's table then refuses the modifier.
        SearchRow{"ShortFileThenModifier", tableSending('f').substr(0, 287), "dst@mod", refusedForModifier},
        SearchRow{"TypeUpperSThenModifier", tableSending('f', 'S'), "dst@mod", refusedForModifier},
        SearchRow{"FirstTableRefusesModifier", tableSending('f'), "dst@mod", refusedForModifier}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace corvid::test
