// corvid-iconv converting real files, run as a process.
#include <gtest/gtest.h>

#include "stream_conversion.hpp"
#include "support/process.hpp"
#include "tool_fixtures.hpp"
#include "tool_run.hpp"

namespace corvid::test {
namespace {

using corvid::tool::defaultInputBufferSize;

class ToolConversion : public ::testing::Test {
protected:
    // Runs the tool with the fixture's converters on its search path. A given input file becomes
    // the tool's standard input; otherwise standardInput stays unset.
    ToolRun convert(std::vector<std::string> arguments, std::optional<std::filesystem::path> input = {}) {
        ToolInvocation invocation;
        invocation.arguments = std::move(arguments);
        invocation.locpath = locale.directory();
        invocation.standardInput = std::move(input);
        return runTool(invocation);
    }

    // GoogleTest builds a new fixture object for each test, so each one starts with its own
    // ToolLocale.
    ToolLocale locale;
};

TEST_F(ToolConversion, ConvertsASmallFileToStandardOutput) {
    const auto input = locale.file("small.txt", "Hello, World!\n");
    const ToolRun run = convert({"-f", "lower", "-t", "upper", input.string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "HELLO, WORLD!\n");
    EXPECT_EQ(run.errors, "");
}

TEST_F(ToolConversion, ReadsStandardInputWithoutFilesAndForDash) {
    const auto stdinFile = locale.file("stdin.txt", "from stdin\n");
    const auto first = locale.file("first.txt", "first\n");
    const auto last = locale.file("last.txt", "last\n");

    // No file is named at all, which has to mean the same as a single "-".
    const ToolRun alone = convert({"-f", "lower", "-t", "upper"}, stdinFile);
    EXPECT_EQ(alone.exitCode, 0);
    EXPECT_EQ(alone.output, "FROM STDIN\n");

    // The "-" keeps its place among the files: the output follows the order of the arguments.
    const ToolRun mixed = convert({"-f", "lower", "-t", "upper", first.string(), "-", last.string()}, stdinFile);
    EXPECT_EQ(mixed.exitCode, 0);
    EXPECT_EQ(mixed.output, "FIRST\nFROM STDIN\nLAST\n");
}

TEST_F(ToolConversion, WritesToTheOutputFileOnly) {
    const auto input = locale.file("in.txt", "abc");
    const auto output = locale.scratch("out.txt");
    const ToolRun run = convert({"-f", "lower", "-t", "upper", "-o", output.string(), input.string()});
    EXPECT_EQ(run.exitCode, 0);
    // With -o nothing may reach standard output, where a caller could take it for converted text.
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(readFileBytes(output), "ABC");
}

// Not a multiple of the read buffer, so the last read is a short one.
constexpr std::size_t largeInputSize = 10 * 1024 * 1024 + 7;

TEST_F(ToolConversion, LargeInputConvertsExactly) {
    const std::string bytes = patternBytes(largeInputSize);
    const auto input = locale.file("large.bin", bytes);
    const auto output = locale.scratch("large.out");
    const ToolRun run = convert({"-f", "plain", "-t", "permuted", "-o", output.string(), input.string()});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const std::string converted = readFileBytes(output);
    // The size is checked first and ends the test on a mismatch. It tells lost output from wrong
    // output, and the comparison below does not print ten megabytes.
    ASSERT_EQ(converted.size(), bytes.size());
    EXPECT_TRUE(converted == permuted(bytes)) << "output differs from the table's mapping";
}

// The test's pipe reader takes 4 KiB at a time, so the tool's writes of up
// to 256 KiB meet a full pipe over and over.
TEST_F(ToolConversion, LargeOutputThroughAPipeArrivesWhole) {
    const std::string bytes = patternBytes(largeInputSize);
    const auto input = locale.file("large.bin", bytes);
    // This calls runProcess directly to get the output through a pipe, so it has to set LOCPATH
    // itself; elsewhere convert passes the directory on through the invocation.
    const ProcessResult run = runProcess(toolExecutable().string(), {"-f", "plain", "-t", "permuted", input.string()},
                                         {{"LOCPATH", locale.directory()}});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.output.size(), bytes.size());
    EXPECT_TRUE(run.output == permuted(bytes));
}

// ToolConversion already derives from ::testing::Test. TestWithParam would bring in a second Test
// base, so only the parameter interface is added.
class InvalidByteAtBoundary : public ToolConversion, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(InvalidByteAtBoundary, WritesWhatCameBeforeAndNamesByteOffsetAndFile) {
    const std::size_t offset = GetParam();
    std::string bytes(3 * defaultInputBufferSize, 'a');
    bytes[offset] = '\xff';
    const auto input = locale.file("boundary.bin", bytes);
    const ToolRun run = convert({"-f", "any", "-t", "strict", input.string()});
    EXPECT_EQ(run.exitCode, 1);
    // The output has to end right before the refused byte, also when that byte lies deep in a
    // buffer whose beginning converted well.
    EXPECT_TRUE(run.output == bytes.substr(0, offset)) << "output of " << run.output.size() << " bytes";
    EXPECT_EQ(run.errors, "corvid-iconv: " + input.string() + ": cannot convert byte 0xff at offset " +
                              std::to_string(offset) + "\n");
}

// The offsets are the first byte, both sides of the first read boundary and the byte after it, the
// start of the third buffer and the last byte of the input. Offset 0 expects no output at all.
INSTANTIATE_TEST_SUITE_P(Offsets, InvalidByteAtBoundary,
                         ::testing::Values(std::size_t{0}, defaultInputBufferSize - 1, defaultInputBufferSize,
                                           defaultInputBufferSize + 1, 2 * defaultInputBufferSize,
                                           3 * defaultInputBufferSize - 1));

TEST_F(ToolConversion, SkipLeavesOutEveryInvalidByteAndStillFails) {
    std::string bytes(2 * defaultInputBufferSize + 100, 'b');
    // The first and the last byte, one within a buffer, and two neighbours with the read boundary
    // between them. The input is two buffers and 100 bytes long, so its last index is two buffers
    // and 99.
    const std::size_t invalid[] = {0, 5, defaultInputBufferSize - 1, defaultInputBufferSize,
                                   2 * defaultInputBufferSize + 99};
    std::string expected;
    for (const std::size_t offset : invalid) {
        bytes[offset] = '\xff';
    }
    // Filtering the finished input needs no offsets; erasing one byte after another would shift
    // the positions still to come.
    for (const char byte : bytes) {
        // Both sides are char, so the comparison holds whether char is signed or not.
        if (byte != '\xff') {
            expected += byte;
        }
    }
    const auto input = locale.file("skip.bin", bytes);
    const ToolRun run = convert({"-c", "-f", "any", "-t", "strict", input.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output == expected) << "output of " << run.output.size() << " bytes";
    // The count covers the whole run and is reported once, without a file name.
    EXPECT_EQ(run.errors, "corvid-iconv: 5 bytes that could not be converted left out\n");
}

TEST_F(ToolConversion, InvalidByteInALaterFileStopsThere) {
    const auto good = locale.file("good.txt", "good ");
    // The literal is split because c and d are hex digits: in one piece, \xffcd would be read as a
    // single escape.
    const auto bad = locale.file("bad.txt", "ab\xff" "cd");
    const auto never = locale.file("never.txt", "never");
    const ToolRun run = convert({"-f", "any", "-t", "strict", good.string(), bad.string(), never.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "good ab");
    // The offset counts from the start of bad.txt. Over the whole output so far it would be 7, as
    // good.txt brings five bytes. The file after the bad one is not converted.
    EXPECT_EQ(run.errors, "corvid-iconv: " + bad.string() + ": cannot convert byte 0xff at offset 2\n");
}

TEST_F(ToolConversion, InvalidByteFromStandardInputIsNamedSo) {
    const auto stdinFile = locale.file("stdin.bin", "x\xff");
    const ToolRun run = convert({"-f", "any", "-t", "strict"}, stdinFile);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "x");
    EXPECT_EQ(run.errors, "corvid-iconv: standard input: cannot convert byte 0xff at offset 1\n");
}

// The hex module's characters are two bytes; a leading line feed makes the
// pairs straddle every read boundary.
TEST_F(ToolConversion, MultiByteCharactersSplitAcrossReadsConvert) {
    static constexpr char digits[] = "0123456789abcdef";
    // One and a half buffers and three bytes of data make slightly more than three buffers of
    // digits, so decoding crosses three read boundaries.
    const std::string bytes = patternBytes(3 * defaultInputBufferSize / 2 + 3);
    std::string hex = "\n";
    for (const unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    const auto input = locale.file("pairs.hex", hex);
    const ToolRun decode = convert({"-f", "HEX", "-t", "BYTES", input.string()});
    EXPECT_EQ(decode.exitCode, 0) << decode.errors;
    EXPECT_TRUE(decode.output == bytes);

    const auto raw = locale.file("raw.bin", bytes);
    const ToolRun encode = convert({"-f", "BYTES", "-t", "HEX", raw.string()});
    EXPECT_EQ(encode.exitCode, 0) << encode.errors;
    // Encoding writes no line feeds, so the one put in front for the decoder is cut from the
    // expected text.
    EXPECT_TRUE(encode.output == hex.substr(1));
}

TEST_F(ToolConversion, IncompleteCharacterAtTheEndIsAnError) {
    const auto input = locale.file("odd.hex", "414243\n4");
    // The -c is there to show that it does not hide a cut-off character: the run still fails and
    // names the byte.
    const ToolRun run = convert({"-c", "-f", "HEX", "-t", "BYTES", input.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "ABC");
    // 0x34 is the digit 4. Six digits and a line feed come before it, which gives offset 7.
    EXPECT_EQ(run.errors, "corvid-iconv: " + input.string() +
                              ": incomplete character at the end of the input, byte 0x34 at offset 7\n");
}

struct FullDeviceCase {
    const char *name;
    // True names the device with -o, false makes it the tool's standard output. The message has to
    // name the one in use.
    bool throughOutputOption;
    std::size_t inputSize;
};

void PrintTo(const FullDeviceCase &c, std::ostream *out) { *out << c.name; }

class FullDevice : public ToolConversion, public ::testing::WithParamInterface<FullDeviceCase> {};

// On Linux, writes to /dev/full fail with ENOSPC, so a full disk can be tested without filling
// one.
TEST_P(FullDevice, ReportsTheFailedWriteAndFails) {
    const auto input = locale.file("in.bin", std::string(GetParam().inputSize, 'q'));
    ToolInvocation invocation;
    invocation.locpath = locale.directory();
    invocation.arguments = {"-f", "lower", "-t", "upper", input.string()};
    std::string outputName = "standard output";
    if (GetParam().throughOutputOption) {
        // Options may stand anywhere before a "--", so putting the pair in front leaves the other
        // arguments as they are.
        invocation.arguments.insert(invocation.arguments.begin(), {"-o", "/dev/full"});
        outputName = "/dev/full";
    } else {
        invocation.standardOutput = "/dev/full";
    }
    const ToolRun run = runTool(invocation);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "corvid-iconv: cannot write to " + outputName + ": No space left on device\n");
}

// Three bytes are far less than a buffer, so their failure must be noticed even if it comes with
// the last write before exit. The large input can fail while there is still more to read.
INSTANTIATE_TEST_SUITE_P(Devices, FullDevice,
                         ::testing::Values(FullDeviceCase{"StdoutSmall", false, 3},
                                           FullDeviceCase{"StdoutLarge", false, 3 * defaultInputBufferSize},
                                           FullDeviceCase{"OutputOptionSmall", true, 3},
                                           FullDeviceCase{"OutputOptionLarge", true, 3 * defaultInputBufferSize}),
                         [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(ToolConversion, UnknownConversionNamesBothCodesetsAndTheReason) {
    const auto output = locale.scratch("never-created.txt");
    const auto input = locale.file("in.txt", "abc");
    // The input file exists and the output path is usable, so the unknown pair is the one thing
    // left to fail.
    const ToolRun run = convert({"-f", "nowhere", "-t", "nothing", "-o", output.string(), input.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "corvid-iconv: cannot convert from nowhere to nothing: no converter for this pair\n");
    // The conversion has to be opened before the output file; in the other order a mistyped
    // codeset would leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(output)) << "the output is created only for a conversion that exists";
}

TEST_F(ToolConversion, OverlongSearchDirectoryIsNamedAsTheReason) {
    ToolInvocation invocation;
    // The directory is 251 characters long, and a converter's path still has to be added to it.
    // The tool must report that length and not the usual "no converter for this pair".
    invocation.locpath = "/" + std::string(250, 'd');
    invocation.arguments = {"-f", "lower", "-t", "upper"};
    const ToolRun run = runTool(invocation);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "corvid-iconv: cannot convert from lower to upper: a search directory plus a converter "
                          "path is too long\n");
}

TEST_F(ToolConversion, RefusesToWriteOverAnInput) {
    const auto input = locale.file("same.txt", "keep me");
    // Opening the output for writing would empty the file before it was read. The refusal has to
    // come first, which the unchanged content at the end confirms.
    const ToolRun run = convert({"-f", "lower", "-t", "upper", "-o", input.string(), input.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "corvid-iconv: " + input.string() +
                              " is both input and output; write the output to another file\n");
    EXPECT_EQ(readFileBytes(input), "keep me");
}

TEST_F(ToolConversion, MissingInputFileIsReported) {
    // The path is made up but no file is written to it; the expected message depends on that.
    const auto missing = locale.scratch("missing.txt");
    const ToolRun run = convert({"-f", "lower", "-t", "upper", missing.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "corvid-iconv: cannot open " + missing.string() + ": No such file or directory\n");
}

// Sets no search path, since the command lines below end before a conversion is opened.
ToolRun runWithArguments(std::vector<std::string> arguments) {
    ToolInvocation invocation;
    invocation.arguments = std::move(arguments);
    return runTool(invocation);
}

TEST(ToolCommandLine, VersionHelpAndUsageErrors) {
    const ToolRun version = runWithArguments({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // The version macro is joined to its neighbours as adjacent literals, so it has to expand to a
    // string literal.
    EXPECT_EQ(version.output, "corvid-iconv (corvid iconv) " CORVID_PROJECT_VERSION "\n");

    const ToolRun help = runWithArguments({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // With position 0, rfind can match at the very start alone. This makes it a prefix test, and
    // the help text after the first line may change freely.
    EXPECT_EQ(help.output.rfind("Usage: corvid-iconv -f FROM -t TO [-c] [-o OUTPUT] [FILE...]\n", 0), 0u);

    const ToolRun usage = runWithArguments({"-f", "x"});
    // A wrong command line exits with 2, while the failed conversions above exit with 1, so
    // scripts can tell them apart.
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_EQ(usage.output, "");
    EXPECT_EQ(usage.errors, "corvid-iconv: both -f FROM and -t TO are required\n"
                            "Try 'corvid-iconv --help' for more information.\n");
}

} // namespace
} // namespace corvid::test
