// UCS-2 names with the alias file "ucs.als", each case in a probe process:
// the alias text is loaded once per process, from the LOCPATH the process
// started with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corvid/iconv.h"
#include "support/locale_tree.hpp"
#include "support/probe_client.hpp"
#include "support/table_bytes.hpp"

namespace corvid::test {
namespace {

using namespace std::string_literals;

// The "ucs2 NAME" commands for `names`, in order.
std::vector<std::string> questions(const std::vector<std::string> &names) {
    std::vector<std::string> commands;
    for (const auto &name : names) {
        commands.push_back("ucs2");
        commands.push_back(name);
    }
    return commands;
}

// The answers ("1" or "0") of the probe's "ucs2 ANSWER ERR" lines.
std::string answersOf(const ProbeRun &run) {
    std::string answers;
    for (const auto &line : run.lines) {
        if (line.rfind("ucs2 ", 0) == 0 && line.size() > 5) {
            answers += line[5];
        }
    }
    return answers;
}

// ---- Without an alias file ----------------------------------------------------------------

TEST(Ucs2Names, CanonicalNameNeedsNoFileAndOthersAreNotUcs2) {
    LocaleTree tree;
    const ProbeRun run = runProbe({"seterr", "0", "ucs2", "UCS-2", "ucs2", "ucs-2", "ucs2", "UCS-2 ", "ucs2", "UCS-2"},
                                  tree.directory("empty").string());
    ASSERT_EQ(run.exitCode, 0);
    // The first answer leaves the error number alone: no file was looked for.
    // The next ones find no file anywhere (EINVAL) and look again each time.
    const std::vector<std::string> expected = {"ucs2 1 0", "ucs2 0 36", "ucs2 0 36", "ucs2 1 36"};
    EXPECT_EQ(run.lines, expected);
}

// ---- The scan of the file -------------------------------------------------------------------

struct FileCase {
    const char *name;
    std::string content;
    std::vector<std::string> names;
    const char *answers; // one "1" or "0" per name
};

void PrintTo(const FileCase &c, std::ostream *os) { *os << c.name; }

const FileCase fileCases[] = {
    {"TokenIsAPrefix", "UNICODE\n", {"UNICODE", "UNICODE-X", "UNICOD", "unicode", "", "XUNICODE"}, "110000"},
    {"LowerCaseAndBlank", "ucs-2\nUCS-2\n", {"ucs-2", "UCS-2 ", "Ucs-2", "ucs-2x"}, "1101"},
    {"CommentAfterWhiteSpace", "ISO-10646 # UNICODE\nUTF-16\n", {"ISO-10646", "UNICODE", "#", "UTF-16"}, "1001"},
    {"CommentAtTheStart", "#UNICODE\nUTF-16", {"UNICODE", "#UNICODE", "UTF-16"}, "001"},
    {"HashInsideAToken", "UNICODE#1\n", {"UNICODE", "UNICODE#1", "UNICODE#12"}, "011"},
    {"CommentOnTheLastLine", "UTF-16 # last comment", {"UTF-16", "last", "comment"}, "100"},
    {"LineFeeds", "A1\nB2 # c3\nD4\n", {"A1", "B2", "c3", "D4", "A1\r"}, "11011"},
    {"CrLf", "A1\r\nB2 # c3\r\nD4\r\n", {"A1", "B2", "c3", "D4", "A1\r"}, "11011"},
    {"NulEndsTheText", "UNICODE\0UTF-16\n"s, {"UNICODE", "UTF-16"}, "10"},
    {"NulInAComment", "# x\0\nUTF-16"s, {"UTF-16"}, "0"},
};

class Ucs2AliasFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(Ucs2AliasFile, AnswersAsTheTokensSay) {
    const FileCase &c = GetParam();
    LocaleTree tree;
    tree.write(joinPath({"d", "uconvTab", "ucs.als"}), c.content);
    const ProbeRun run = runProbe(questions(c.names), (tree.root() / "d").string());
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), c.names.size());
    EXPECT_EQ(answersOf(run), c.answers);
}

INSTANTIATE_TEST_SUITE_P(Cases, Ucs2AliasFile, ::testing::ValuesIn(fileCases),
                         [](const ::testing::TestParamInfo<FileCase> &c) { return std::string(c.param.name); });

// ---- Loading ----------------------------------------------------------------------------------------

TEST(Ucs2Load, EmptyFileIsAFailedLoadAndTheNextQuestionLooksAgain) {
    LocaleTree tree;
    const auto file = tree.write(joinPath({"d", "uconvTab", "ucs.als"}), "");
    const ProbeRun run = runProbe({"ucs2", "UNICODE", "ucs2", "UCS-2", "writefile", file.string(), toHex("UNICODE\n"),
                                   "ucs2", "UNICODE"},
                                  (tree.root() / "d").string());
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 4u);
    EXPECT_EQ(run.lines[0].substr(0, 6), "ucs2 0");
    EXPECT_EQ(run.lines[1].substr(0, 6), "ucs2 1");
    EXPECT_EQ(run.lines[2], "writefile ok");
    EXPECT_EQ(run.lines[3].substr(0, 6), "ucs2 1");
}

TEST(Ucs2Load, MissingFileFailsWithEinvalUntilItAppears) {
    LocaleTree tree;
    const auto file = tree.directory("d") / "uconvTab" / "ucs.als";
    const ProbeRun run = runProbe({"ucs2", "UNICODE", "writefile", file.string(), toHex("UNICODE"), "seterr", "0",
                                   "ucs2", "UNICODE", "ucs2", "UNICODE-2"},
                                  (tree.root() / "d").string());
    ASSERT_EQ(run.exitCode, 0);
    const std::vector<std::string> expected = {"ucs2 0 36", "writefile ok", "ucs2 1 0", "ucs2 1 0"};
    EXPECT_EQ(run.lines, expected);
}

TEST(Ucs2Load, FirstDirectoryHoldingTheFileIsTheOneUsed) {
    LocaleTree tree;
    tree.directory("none");
    tree.write(joinPath({"first", "uconvTab", "ucs.als"}), "A1\n");
    tree.write(joinPath({"second", "uconvTab", "ucs.als"}), "B2\n");
    const std::string locpath =
        joinPath({tree.rootText(), "none"}) + ";" + joinPath({tree.rootText(), "first"}) + ";" +
        joinPath({tree.rootText(), "second"});
    const ProbeRun run = runProbe(questions({"A1", "B2"}), locpath);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(answersOf(run), "10");
}

// A file that the size query finds but that cannot be opened ends the load,
// although a later directory holds a readable copy; the load's number is
// EINVAL, as for no file, not the host's EACCES.
TEST(Ucs2Load, UnreadableFileInTheFirstDirectoryFailsAlthoughALaterOneIsFine) {
    LocaleTree tree;
    tree.write(joinPath({"first", "uconvTab", "ucs.als"}), "OTHER\n");
    tree.write(joinPath({"second", "uconvTab", "ucs.als"}), "UNICODE\n");
    const std::string first = joinPath({tree.rootText(), "first"});
    const std::string second = joinPath({tree.rootText(), "second"});
    const std::string locpath = first + ";" + second;
    const std::string firstFile = joinPath({first, "uconvTab", "ucs.als"});

    std::vector<std::string> commands = {"failopen", firstFile};
    for (const std::string &question : questions({"UNICODE", "UNICODE", "UCS-2"})) {
        commands.push_back(question);
    }
    const ProbeRun blocked = runProbe(commands, locpath);
    ASSERT_EQ(blocked.exitCode, 0);
    EXPECT_EQ(answersOf(blocked), "001");
    ASSERT_GE(blocked.lines.size(), 1u);
    EXPECT_EQ(blocked.lines.front(), "ucs2 0 " + std::to_string(ICONV_EINVAL));

    const ProbeRun alone = runProbe(questions({"UNICODE"}), second);
    ASSERT_EQ(alone.exitCode, 0);
    EXPECT_EQ(answersOf(alone), "1");
}

// Anything but a regular file named ucs.als (a directory, here) counts as
// no file: the walk goes on to the next directory, and with none behind it
// the load's number is EINVAL, not the host's EISDIR.
TEST(Ucs2Load, DirectoryNamedLikeTheFileCountsAsNoFile) {
    LocaleTree tree;
    tree.directory(joinPath({"first", "uconvTab", "ucs.als"}));
    tree.write(joinPath({"second", "uconvTab", "ucs.als"}), "UNICODE\n");
    const std::string first = joinPath({tree.rootText(), "first"});
    const std::string second = joinPath({tree.rootText(), "second"});

    const ProbeRun onward = runProbe(questions({"UNICODE", "UCS-2"}), first + ";" + second);
    ASSERT_EQ(onward.exitCode, 0);
    EXPECT_EQ(answersOf(onward), "11");

    const ProbeRun alone = runProbe(questions({"UNICODE"}), first);
    ASSERT_EQ(alone.exitCode, 0);
    ASSERT_EQ(alone.lines.size(), 1u);
    EXPECT_EQ(alone.lines.front(), "ucs2 0 " + std::to_string(ICONV_EINVAL));
}

// A directory path of exactly `length` characters inside the tree. Paths
// short enough for every host are created, with an alias file in them, so
// that only the length rule can refuse them.
std::string directoryOfLength(const LocaleTree &tree, std::size_t length) {
    std::string path = tree.rootText();
    while (path.size() < length) {
        const std::size_t room = length - path.size() - 1; // behind the separator
        const std::size_t piece = room > 200 ? 150 : room;
        path += separator;
        path.append(piece, 'x');
    }
    constexpr std::size_t creatableEverywhere = 259 - 17; // Windows' MAX_PATH
    if (length <= creatableEverywhere) {
        const auto folder = std::filesystem::path(path) / "uconvTab";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "ucs.als", std::ios::binary) << "UNICODE\n";
    }
    return path;
}

struct LengthCase {
    std::size_t length;
    bool searched;
};

void PrintTo(const LengthCase &c, std::ostream *os) { *os << c.length; }

class Ucs2DirectoryLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(Ucs2DirectoryLength, DirectoryPlusSeventeenMustFitIn256) {
    const LengthCase &c = GetParam();
    LocaleTree tree;
    const std::string directory = directoryOfLength(tree, c.length);
    ASSERT_EQ(directory.size(), c.length);
    // A later directory whose file lists more: used only if the walk went on.
    LocaleTree other;
    other.write(joinPath({"d", "uconvTab", "ucs.als"}), "UNICODE OTHER\n");
    const ProbeRun run = runProbe({"seterr", "0", "ucs2", "UNICODE", "ucs2", "OTHER"},
                                  directory + ";" + joinPath({other.rootText(), "d"}));
    ASSERT_EQ(run.exitCode, 0);
    const std::vector<std::string> searched = {"ucs2 1 0", "ucs2 0 0"};
    const std::vector<std::string> refused = {"ucs2 0 86", "ucs2 0 86"};
    EXPECT_EQ(run.lines, c.searched ? searched : refused);
}

INSTANTIATE_TEST_SUITE_P(Lengths, Ucs2DirectoryLength,
                         ::testing::Values(LengthCase{239, true}, LengthCase{240, false}, LengthCase{300, false},
                                           LengthCase{600, false}),
                         [](const ::testing::TestParamInfo<LengthCase> &c) { return std::to_string(c.param.length); });

TEST(Ucs2Load, AfterASuccessfulLoadTheFileNoLongerMatters) {
    LocaleTree tree;
    const auto file = tree.write(joinPath({"d", "uconvTab", "ucs.als"}), "UNICODE\n");
    const ProbeRun run = runProbe({"ucs2", "UNICODE", "writefile", file.string(), toHex("OTHER\n"), "ucs2", "UNICODE",
                                   "ucs2", "OTHER", "removefile", file.string(), "ucs2", "UNICODE", "ucs2", "OTHER"},
                                  (tree.root() / "d").string());
    ASSERT_EQ(run.exitCode, 0);
    const std::vector<std::string> expected = {"ucs2 1 0", "writefile ok", "ucs2 1 0", "ucs2 0 0",
                                               "removefile ok", "ucs2 1 0", "ucs2 0 0"};
    EXPECT_EQ(run.lines, expected);
}

TEST(Ucs2Load, AliasesShapeTheConversionName) {
    // A source listed in ucs.als is written "UCS-2" in the table's file name.
    LocaleTree tree;
    tree.write(joinPath({"d", "uconvTab", "ucs.als"}), "UNICODE\n");
    TableSpec fields;
    fields.map = upperCasingMap();
    tree.write(joinPath({"d", "iconvTab", "UCS-2_XYZ"}), tableBytes(fields));
    const ProbeRun run = runProbe({"open", "xyz", "UNICODE-LE", "conv", "6162", "2", "close"},
                                  (tree.root() / "d").string());
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines, (std::vector<std::string>{"open ok", "conv 0 0 0 0 4142", "close 0 0"}));
}

} // namespace
} // namespace corvid::test
