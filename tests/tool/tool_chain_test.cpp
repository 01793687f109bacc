// corvid-iconv over the chain through UCS-2, with the UCS-2 bridge test
// module serving both halves: a byte refused by either half, at the read
// buffer's boundaries, must be named at its own offset, and -c must leave
// out exactly that byte, although the chain rewinds its input when its
// second half stops.
#include <gtest/gtest.h>

#include "stream_conversion.hpp"
#include "support/bridge_module.hpp"
#include "support/locale_tree.hpp"
#include "tool_run.hpp"

namespace corvid::test {
namespace {

using corvid::tool::defaultInputBufferSize;

struct RefusedByte {
    const char *name;
    unsigned char byte;  // 0xFF: ALPHA has no UCS-2 form (first half); 0xE0: BETA has none (second half)
    std::size_t offset;
};

void PrintTo(const RefusedByte &c, std::ostream *out) { *out << c.name; }

class ChainedConversion : public ::testing::TestWithParam<RefusedByte> {
protected:
    // The bridge is installed before a test body runs, and convert then points the tool's search
    // path at the same directory.
    ChainedConversion() : directory_(tree_.directory("locale")) { installUcs2Bridge(directory_); }

    ToolRun convert(std::vector<std::string> arguments) {
        ToolInvocation invocation;
        invocation.locpath = directory_.string();
        invocation.arguments = std::move(arguments);
        return runTool(invocation);
    }

    std::filesystem::path write(const std::string &name, const std::string &bytes) {
        const auto path = tree_.root() / name;
        writeFileBytes(path, bytes);
        return path;
    }

    // Members are built in the order of their declaration, and directory_ is made from tree_, so
    // tree_ has to stay first.
    LocaleTree tree_;
    std::filesystem::path directory_;
};

// A TEST_F on the parameterized fixture runs once and has no parameter, so GetParam must not be
// called here.
TEST_F(ChainedConversion, ConvertsThroughBothHalves) {
    // The byte 0xE9 comes out as a plain e. With the five bytes in front, the input is three read
    // buffers and five bytes long, so the chain is entered again after the first buffer.
    const auto input = write("text.alpha", "caf\xe9 " + std::string(3 * defaultInputBufferSize, 'x'));
    const ToolRun run = convert({"-f", "ALPHA", "-t", "BETA", input.string()});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    // Comparing inside EXPECT_TRUE keeps a failure from printing both long strings.
    EXPECT_TRUE(run.output == "cafe " + std::string(3 * defaultInputBufferSize, 'x'));
}

TEST_P(ChainedConversion, NamesTheRefusedByteAtItsOffset) {
    std::string bytes(2 * defaultInputBufferSize + 10, 'x');
    bytes[GetParam().offset] = static_cast<char>(GetParam().byte);
    const auto input = write("refused.alpha", bytes);
    const ToolRun run = convert({"-f", "ALPHA", "-t", "BETA", input.string()});
    EXPECT_EQ(run.exitCode, 1);
    // For 0xE0 the first half has already taken the byte when the second half refuses it. Output
    // and offset agree only if the input goes back to exactly that byte.
    EXPECT_TRUE(run.output == std::string(GetParam().offset, 'x')) << "output of " << run.output.size() << " bytes";
    char byteText[8];
    std::snprintf(byteText, sizeof byteText, "0x%02x", GetParam().byte);
    EXPECT_EQ(run.errors, "corvid-iconv: " + input.string() + ": cannot convert byte " + byteText + " at offset " +
                              std::to_string(GetParam().offset) + "\n");
}

TEST_P(ChainedConversion, SkipLeavesOutOnlyTheRefusedByte) {
    std::string bytes(2 * defaultInputBufferSize + 10, 'x');
    bytes[GetParam().offset] = static_cast<char>(GetParam().byte);
    // Two refused bytes in a row: after one is skipped, the next attempt stops again at once.
    bytes[GetParam().offset + 1] = static_cast<char>(GetParam().byte);
    // In a run of x alone, misplaced bytes would not show. The y marks a position, and for
    // SecondHalfLate it is the first byte of the third buffer.
    bytes[GetParam().offset + 3] = 'y';
    const auto input = write("skipped.alpha", bytes);
    const ToolRun run = convert({"-c", "-f", "ALPHA", "-t", "BETA", input.string()});
    // The exit code is 1 although the rest was converted: left-out bytes count as a failure.
    EXPECT_EQ(run.exitCode, 1);
    std::string expected = bytes;
    expected.erase(GetParam().offset, 2);
    EXPECT_TRUE(run.output == expected) << "output of " << run.output.size() << " bytes";
    EXPECT_EQ(run.errors, "corvid-iconv: 2 bytes that could not be converted left out\n");
}

// In the skip test the BeforeBoundary cases put one refused byte last in the first buffer and the
// other first in the second.
INSTANTIATE_TEST_SUITE_P(
    Halves, ChainedConversion,
    ::testing::Values(RefusedByte{"FirstHalfAtStart", 0xFF, 0},
                      RefusedByte{"FirstHalfBeforeBoundary", 0xFF, defaultInputBufferSize - 1},
                      RefusedByte{"FirstHalfAtBoundary", 0xFF, defaultInputBufferSize},
                      RefusedByte{"SecondHalfAtStart", 0xE0, 0},
                      RefusedByte{"SecondHalfBeforeBoundary", 0xE0, defaultInputBufferSize - 1},
                      RefusedByte{"SecondHalfAtBoundary", 0xE0, defaultInputBufferSize},
                      RefusedByte{"SecondHalfLate", 0xE0, 2 * defaultInputBufferSize - 3}),
    [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
} // namespace corvid::test
