// What corvid-iconv does to the file named by -o: it never empties an
// input, creates or replaces the file only once an input could be opened,
// replaces it only when the run succeeds (keeping its permissions), and
// writes devices, pipes and links to them directly without replacing them.
// Run as a process on files in a temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "tool_fixtures.hpp"
#include "tool_run.hpp"

namespace corvid::test {
namespace {

namespace fs = std::filesystem;

// GoogleTest makes a new fixture object for each test, so files that one test leaves in its
// scratch folder do not change what scratchNames shows the next.
class ToolOutput : public ::testing::Test {
protected:
    ToolRun convert(std::vector<std::string> arguments, std::optional<fs::path> input = {}) {
        ToolInvocation invocation;
        invocation.arguments = std::move(arguments);
        invocation.locpath = locale.directory();
        invocation.standardInput = std::move(input);
        return runTool(invocation);
    }

    // Every name in the output's folder: a temporary file left behind shows here.
    std::set<std::string> scratchNames() const {
        std::set<std::string> names;
        for (const auto &entry : fs::directory_iterator(locale.scratch(""))) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // The mask keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the
    // file type. stat follows links, so a link reports its target.
    static unsigned permissionsOf(const fs::path &path) {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        return status.st_mode & 07777;
    }

    ToolLocale locale;
};

TEST_F(ToolOutput, RefusesToWriteOverStandardInput) {
    const auto file = locale.file("same.txt", "keep me");
    // No file argument and "-" both mean standard input, so both must be refused. runTool opens
    // the file for reading only, so lost contents could come from the tool alone.
    for (const std::vector<std::string> &inputs : {std::vector<std::string>{}, std::vector<std::string>{"-"}}) {
        std::vector<std::string> arguments{"-f", "lower", "-t", "upper", "-o", file.string()};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        const ToolRun run = convert(arguments, file);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.errors, "corvid-iconv: standard input is both input and output; write the output to another "
                              "file\n");
        EXPECT_EQ(readFileBytes(file), "keep me");
    }
}

TEST_F(ToolOutput, ADeviceMayBeBothInputAndOutput) {
    // Standard input is /dev/null here, and so is the output: nothing is destroyed.
    const ToolRun run = convert({"-f", "lower", "-t", "upper", "-o", "/dev/null"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "");
    struct stat status {};
    ASSERT_EQ(::stat("/dev/null", &status), 0);
    // Renaming a temporary file onto this path would leave a regular file here; it must still be a
    // character device.
    EXPECT_TRUE(S_ISCHR(status.st_mode));
}

// Runs that fail before or while converting leave an existing output as it
// was, and never create a new one.
enum class InputKind { file, missing, folder };

// expectedErrors joins the message from these parts. The content is not used for a missing input
// or a folder.
struct FailedRun {
    const char *name;
    InputKind kind;
    const char *content; // of the input file
    const char *before;  // the message: before + input + after
    const char *after;
    bool outputWasPrepared; // then a second line says what became of it
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row is shown as raw
// bytes, pointers included.
void PrintTo(const FailedRun &c, std::ostream *os) { *os << c.name; }

// ToolOutput already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class FailedRuns : public ToolOutput, public ::testing::WithParamInterface<FailedRun> {
protected:
    // Creates the input when called, so a test must call it before its first scratchNames, or the
    // input itself would look like a leftover file.
    fs::path input() {
        switch (GetParam().kind) {
        case InputKind::missing:
            return locale.scratch("missing.txt");
        case InputKind::folder:
            fs::create_directory(locale.scratch("folder"));
            return locale.scratch("folder");
        case InputKind::file:
            break;
        }
        return locale.file("in.txt", GetParam().content);
    }

    // In the InvalidByte row the empty before puts the input path right after the program name,
    // followed by the reason; a second line then gives the output path and the outcome, such as "
    // not created".
    std::string expectedErrors(const fs::path &in, const fs::path &out, const char *outcome) {
        std::string text = std::string("corvid-iconv: ") + GetParam().before + in.string() + GetParam().after + "\n";
        if (GetParam().outputWasPrepared) {
            text += "corvid-iconv: " + out.string() + outcome + "\n";
        }
        return text;
    }
};

TEST_P(FailedRuns, LeaveAnExistingOutputAsItWas) {
    const auto in = input();
    const auto out = locale.file("out.txt", "old contents");
    // A mode unlike the usual 0644 exposes an output that was replaced by a new file with default
    // permissions.
    fs::permissions(out, fs::perms(0640));
    const auto namesBefore = scratchNames();
    const ToolRun run = convert({"-f", "any", "-t", "strict", "-o", out.string(), in.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, expectedErrors(in, out, " left as it was"));
    EXPECT_EQ(readFileBytes(out), "old contents");
    EXPECT_EQ(permissionsOf(out), 0640u);
    EXPECT_EQ(scratchNames(), namesBefore) << "a temporary file was left behind";
}

TEST_P(FailedRuns, CreateNoOutput) {
    const auto in = input();
    const auto out = locale.scratch("new.txt");
    const auto namesBefore = scratchNames();
    const ToolRun run = convert({"-f", "any", "-t", "strict", "-o", out.string(), in.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, expectedErrors(in, out, " not created"));
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(scratchNames(), namesBefore) << "a temporary file was left behind";
}

// The ten bytes of "converted " precede the invalid one, hence offset 10; the space after \xff
// also ends the hex escape. In the first two rows no input can be opened, so the output is not
// prepared and no second line is expected.
INSTANTIATE_TEST_SUITE_P(
    Tool, FailedRuns,
    ::testing::Values(
        FailedRun{"MissingInput", InputKind::missing, "", "cannot open ", ": No such file or directory", false},
        FailedRun{"FolderAsInput", InputKind::folder, "", "cannot open ", ": Is a directory", false},
        FailedRun{"InvalidByte", InputKind::file, "converted \xff never", "", ": cannot convert byte 0xff at offset 10",
                  true}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(ToolOutput, GoesOnAfterAnInputThatCannotBeOpenedAndFails) {
    const auto first = locale.file("first.txt", "first ");
    const auto missing = locale.scratch("missing.txt");
    const auto last = locale.file("last.txt", "last");
    const auto out = locale.file("out.txt", "old");
    const ToolRun run =
        convert({"-f", "lower", "-t", "upper", "-o", out.string(), first.string(), missing.string(), last.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "corvid-iconv: cannot open " + missing.string() + ": No such file or directory\n");
    // The two readable inputs are joined in order and do replace the old contents, although the
    // exit code is 1: an input that cannot be opened does not undo the run, unlike the invalid
    // byte in FailedRuns.
    EXPECT_EQ(readFileBytes(out), "FIRST LAST");
}

TEST_F(ToolOutput, ReplacesAnExistingFileKeepingItsPermissions) {
    const auto in = locale.file("in.txt", "new");
    // Longer than the three new bytes, so a tail left by writing in place without cutting the file
    // would show.
    const auto out = locale.file("out.txt", "old contents, longer than the new");
    fs::permissions(out, fs::perms(0604));
    const auto namesBefore = scratchNames();
    const ToolRun run = convert({"-f", "lower", "-t", "upper", "-o", out.string(), in.string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(readFileBytes(out), "NEW");
    EXPECT_EQ(permissionsOf(out), 0604u);
    EXPECT_EQ(scratchNames(), namesBefore) << "a temporary file was left behind";
}

TEST_F(ToolOutput, ANewFileGetsWhatTheUmaskAllows) {
    const auto in = locale.file("in.txt", "abc");
    const auto out = locale.scratch("new.txt");
    // The umask belongs to the whole process, so it is put back right after the run. 0666 without
    // the bits of 027 gives the 0640 expected below.
    const mode_t previous = ::umask(027); // the child inherits it
    const ToolRun run = convert({"-f", "lower", "-t", "upper", "-o", out.string(), in.string()});
    ::umask(previous);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(readFileBytes(out), "ABC");
    EXPECT_EQ(permissionsOf(out), 0640u);
}

TEST_F(ToolOutput, WritesThroughALinkToARegularFileAndKeepsTheLink) {
    const auto in = locale.file("in.txt", "abc");
    const auto target = locale.file("target.txt", "old");
    const auto link = locale.scratch("link.txt");
    fs::create_symlink(target, link);
    const ToolRun run = convert({"-f", "lower", "-t", "upper", "-o", link.string(), in.string()});
    EXPECT_EQ(run.exitCode, 0);
    // Renaming a new file onto the path would replace the link itself; these checks demand that it
    // survives and that its target has the new bytes.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), target);
    EXPECT_EQ(readFileBytes(target), "ABC");
}

TEST_F(ToolOutput, WritesALinkToADeviceDirectly) {
    const auto in = locale.file("in.txt", "abc");
    const auto link = locale.scratch("null-link");
    fs::create_symlink("/dev/null", link);
    const ToolRun run = convert({"-f", "lower", "-t", "upper", "-o", link.string(), in.string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "/dev/null");
}

TEST_F(ToolOutput, WritesAPipeDirectly) {
    const auto in = locale.file("in.txt", "through the pipe");
    const auto fifo = locale.scratch("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a pipe for writing normally waits for a reader, and runTool waits for the child, so
    // the reading has to run in its own thread, started first. The stream ends when the tool
    // closes its end.
    std::thread reader([&] {
        std::ifstream pipe(fifo, std::ios::binary); // no seeking: readFileBytes asks for the size
        received.assign(std::istreambuf_iterator<char>(pipe), std::istreambuf_iterator<char>());
    });
    const ToolRun run = convert({"-f", "lower", "-t", "upper", "-o", fifo.string(), in.string()});
    // received may be read only after the join, which also makes the thread's writes visible here.
    reader.join();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(received, "THROUGH THE PIPE");
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
}

} // namespace
} // namespace corvid::test
