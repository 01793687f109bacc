// The shared library as an application sees it: two client programs, one
// written in C and one in C++, linked against libcorvidiconv and nothing of
// its internals, open a conversion through a table file on their LOCPATH,
// convert, and drive a descriptor of their own through the exports.
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/locale_tree.hpp"
#include "support/process.hpp"
#include "support/table_bytes.hpp"

namespace corvid::test {
namespace {

struct Client {
    const char *name;
    const char *program;
};

void PrintTo(const Client &row, std::ostream *os) { *os << row.name; }

class SharedLibraryClients : public ::testing::TestWithParam<Client> {};

std::vector<std::string> outputLines(const std::string &output) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) {
            end = output.size();
        }
        std::string line = output.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The header layout any C or C++ compiler for this target must produce:
// the 32-bit offsets where pointers take 4 bytes, the pointers widened
// (and aligned) otherwise.
std::string expectedLayout() {
    constexpr std::size_t pointer = sizeof(void (*)());
    constexpr std::size_t init = (12 + pointer - 1) / pointer * pointer;
    constexpr std::size_t error = init + 3 * pointer;
    constexpr std::size_t size = (error + 4 + pointer - 1) / pointer * pointer;
    return "layout " + std::to_string(size) + " 0 2 4 8 " + std::to_string(init) + " " +
           std::to_string(init + pointer) + " " + std::to_string(init + 2 * pointer) + " " + std::to_string(error);
}

ProcessResult runClient(const Client &client, const LocaleTree &tree, const std::vector<std::string> &arguments) {
    return runProcess(client.program, arguments, {{"LOCPATH", tree.directory("locale").string()}});
}

TEST_P(SharedLibraryClients, ConvertThroughATableFileOnLocpath) {
    LocaleTree tree;
    TableSpec upperCasing;
    upperCasing.map = upperCasingMap();
    tree.write(joinPath({"locale", "iconvTab", "LOWER_UPPER"}), tableBytes(upperCasing));

    const ProcessResult run =
        runClient(GetParam(), tree, {"upper", "lower", "616263", "3", "7a2161", "2", "-", "0"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> expected = {
        expectedLayout(),
        "own -1 52 1 0 1",
        "open ok",
        "conv 0 0 0 0 414243",
        "conv -1 53 1 0 5a21",
        // Successful calls leave the E2BIG of the call before them in place.
        "conv 0 53 0 0 -",
        "close 0 53",
    };
    EXPECT_EQ(outputLines(run.output), expected) << run.output;
}

TEST_P(SharedLibraryClients, ReportAFailedOpen) {
    LocaleTree tree;
    tree.write(joinPath({"locale", "iconvTab", "LOWER_UPPER"}), tableBytes(TableSpec{}));

    // A table refuses the modifier: the search stops with EINVAL.
    const ProcessResult run = runClient(GetParam(), tree, {"upper@x", "lower"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> lines = outputLines(run.output);
    ASSERT_EQ(lines.size(), 3u) << run.output;
    EXPECT_EQ(lines[2], "open fail 36");
}

INSTANTIATE_TEST_SUITE_P(SharedLibrary, SharedLibraryClients,
                         ::testing::Values(Client{"C", CORVID_C_CLIENT}, Client{"Cxx", CORVID_CXX_CLIENT}),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace corvid::test
