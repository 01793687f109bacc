// --explain and -l, and which locale data the tool uses without LOCPATH.
#include <gtest/gtest.h>

#include "platform/host_paths.hpp"
#include "support/table_bytes.hpp"
#include "tool_fixtures.hpp"
#include "tool_run.hpp"

namespace corvid::test {
namespace {

const std::string defaultDirectory(platform::defaultLocaleDirectory);

// The run names no input file, so the child reads /dev/null, the default of runTool. Nothing is
// checked here; callers expect exit code 0 when a converter is chosen and 1 when the search ends
// without one.
ToolRun explain(const std::string &locpath, const std::string &from, const std::string &to) {
    ToolInvocation invocation;
    invocation.locpath = locpath;
    invocation.arguments = {"--explain", "-f", from, "-t", to};
    return runTool(invocation);
}

// A complete table that has no name yet: the caller decides by the file name which conversion it
// stands for, and may cut it short to get a file that is no table.
std::string upperTable() {
    TableSpec fields;
    fields.map = upperCasingMap();
    return tableBytes(fields);
}

// Three directories, each failing differently before the third one's table
// alias list names a table that works.
TEST(ToolExplain, ShowsEveryPathTriedInOrderAndTheChoice) {
    const LocaleTree tree;
    const std::string empty = tree.directory("empty").string();
    const std::string faulty = tree.directory("faulty").string();
    const std::string good = tree.directory("good").string();
    // A text file under the module's name exists but cannot be loaded, which the output must tell
    // apart from a missing file. The search is then expected to go on to the .so name and the
    // alias list.
    tree.write("faulty/iconv/LOWER_UPPER", "not a library");
    tree.write("faulty/iconv/iconv.lst", "LOWER_UPPER noentry\n");
    // The alias value noentry leads here, to a library that loads but has no "instantiate". The
    // copy needs the folder faulty/iconv, which the two writes before it have made.
    std::filesystem::copy_file(moduleWithoutEntry(), faulty + "/iconv/noentry");
    // One byte short of the 288 a table needs at least. The expected output has no table alias
    // list line for this directory: a file that is there but is no table ends the attempt, and the
    // search moves to the next directory.
    tree.write("faulty/iconvTab/LOWER_UPPER", upperTable().substr(0, 287));
    // The first line must be skipped as a comment. The value upper is used letter for letter as
    // the file name, while the key is the upper-cased conversion name.
    tree.write("good/iconvTab/iconv.lst", "# spelled in lower case on purpose\nLOWER_UPPER upper\n");
    tree.write("good/iconvTab/upper", upperTable());

    const ToolRun run = explain(empty + ";" + faulty + ";" + good, "lower", "upper");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "");
    // The whole text is compared, so an extra, missing or reordered line fails. The default
    // directory appears in the search path line alone, because the third directory's table ends
    // the search before it is reached.
    EXPECT_EQ(run.output,
              "open lower -> upper\n"
              "search path: LOCPATH=" + empty + ";" + faulty + ";" + good + ", then " + defaultDirectory + "\n"
              "  conversion name LOWER_UPPER (file name of modules and tables)\n"
              "  alias key LOWER_UPPER (looked up in iconv.lst lists)\n"
              "  directory " + empty + "\n"
              "    module " + empty + "/iconv/LOWER_UPPER: no file; " + empty + "/iconv/LOWER_UPPER.so: no file\n"
              "    module alias list " + empty + "/iconv/iconv.lst: no list (missing, unreadable or without entries)\n"
              "    table " + empty + "/iconvTab/LOWER_UPPER: no file\n"
              "    table alias list " + empty + "/iconvTab/iconv.lst: no list (missing, unreadable or without entries)\n"
              "  directory " + faulty + "\n"
              "    module " + faulty + "/iconv/LOWER_UPPER: there, but it cannot be loaded; " + faulty +
              "/iconv/LOWER_UPPER.so: no file\n"
              "    module alias list " + faulty + "/iconv/iconv.lst: LOWER_UPPER -> noentry\n"
              "    module " + faulty + "/iconv/noentry: loaded, but it exports no \"instantiate\"\n"
              "    table " + faulty + "/iconvTab/LOWER_UPPER: not a table (shorter than 288 bytes, or its type byte "
              "is not \"s\" or \"2\")\n"
              "  directory " + good + "\n"
              "    module " + good + "/iconv/LOWER_UPPER: no file; " + good + "/iconv/LOWER_UPPER.so: no file\n"
              "    module alias list " + good + "/iconv/iconv.lst: no list (missing, unreadable or without entries)\n"
              "    table " + good + "/iconvTab/LOWER_UPPER: no file\n"
              "    table alias list " + good + "/iconvTab/iconv.lst: LOWER_UPPER -> upper\n"
              "    table " + good + "/iconvTab/upper: table converter built\n"
              "  chosen: table " + good + "/iconvTab/upper\n"
              "result: table " + good + "/iconvTab/upper\n");
}

// A module whose init refuses the pair: the same directory's table serves.
TEST(ToolExplain, FailedModuleInitLetsTheTableOfTheSameDirectoryServe) {
    const LocaleTree tree;
    const std::string directory = tree.directory("d").string();
    tree.directory("d/iconv");
    // This module converts between HEX and BYTES, so under this name its entry is found but its
    // init turns the pair lower and upper down. With just the .so name present, the second attempt
    // is the one that finds it.
    std::filesystem::copy_file(hexModule(), directory + "/iconv/LOWER_UPPER.so");
    tree.write("d/iconvTab/LOWER_UPPER", upperTable());
    const ToolRun run = explain(directory, "lower", "upper");
    EXPECT_EQ(run.exitCode, 0);
    const std::string module = directory + "/iconv/LOWER_UPPER.so";
    EXPECT_NE(run.output.find("    module " + module + ": core found\n"
                              "    module " + module + ": its init gave no descriptor; the search goes on, and no "
                              "chain through UCS-2 will follow\n"
                              "    table " + directory + "/iconvTab/LOWER_UPPER: table converter built\n"
                              "  chosen: table " + directory + "/iconvTab/LOWER_UPPER\n"),
              std::string::npos)
        << run.output;
}

TEST(ToolExplain, ShowsTheChainThroughUcs2AndItsTwoHalves) {
    const LocaleTree tree;
    const std::string directory = tree.directory("d").string();
    // No file is named LOWER_UPPER, so the direct search must fail before the chain starts. Both
    // halves may hold the same bytes because the test reads the explanation and checks no
    // converted text.
    tree.write("d/iconvTab/LOWER_UCS-2", upperTable());
    tree.write("d/iconvTab/UCS-2_UPPER", upperTable());
    const ToolRun run = explain(directory, "lower", "upper");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string first = directory + "/iconvTab/LOWER_UCS-2";
    const std::string second = directory + "/iconvTab/UCS-2_UPPER";
    // The fragments are searched for separately, which leaves the lines between them open, such as
    // those for the default directory. The first literal is wrapped in std::string because the
    // braced list of a range-based for needs elements of one type, and the other three are already
    // strings by concatenation.
    for (const std::string &expected :
         {std::string("  search path exhausted (36)\n"
                      "  nothing found, and neither name is a UCS-2 name: chaining through UCS-2\n"
                      "    step 1: lower -> UCS-2\n"
                      "      conversion name LOWER_UCS-2 (file name of modules and tables)\n"),
          "        table " + first + ": table converter built\n      chosen: table " + first +
              "\n    step 2: UCS-2 -> upper\n      conversion name UCS-2_UPPER (file name of modules and tables)\n",
          "        table " + second + ": table converter built\n      chosen: table " + second + "\n",
          "result: Universal UCS converter (lower -> UCS-2: table " + first + "; UCS-2 -> upper: table " + second +
              ")\n"}) {
        EXPECT_NE(run.output.find(expected), std::string::npos) << "missing:\n" << expected << "in:\n" << run.output;
    }
}

TEST(ToolExplain, FailuresEndWithTheirReason) {
    const LocaleTree tree;
    const std::string directory = tree.directory("d").string();
    tree.write("d/iconvTab/LOWER_UPPER", upperTable());

    // The modifier is no part of the file name: upper@x still leads to LOWER_UPPER. The table
    // found there is refused, and 36 ends the search instead of passing on to the next directory.
    const ToolRun modifier = explain(directory, "lower", "upper@x");
    EXPECT_EQ(modifier.exitCode, 1);
    EXPECT_NE(modifier.output.find("    table " + directory +
                                   "/iconvTab/LOWER_UPPER: a table takes no modifier: the search ends (36)\n"),
              std::string::npos)
        << modifier.output;
    EXPECT_NE(modifier.output.find("result: no conversion from lower to upper@x: no converter for this pair (36)\n"),
              std::string::npos);

    // The slash and 240 letters make 241 characters, which fit in 256. Adding
    // /iconvTab/LOWER_UPPER, 21 more, gives the 262 in the message. The test creates no such
    // directory; the length alone decides.
    const std::string longDirectory = "/" + std::string(240, 'x');
    const ToolRun tooLong = explain(longDirectory, "lower", "upper");
    EXPECT_EQ(tooLong.exitCode, 1);
    EXPECT_NE(tooLong.output.find("    length rule: " + longDirectory +
                                  "/iconvTab/LOWER_UPPER would be 262 characters, more than 256: the search ends "
                                  "(86)\n"),
              std::string::npos)
        << tooLong.output;
    EXPECT_NE(tooLong.output.find("result: no conversion from lower to upper: a search directory plus a converter "
                                  "path is too long (86)\n"),
              std::string::npos);
}

// The other endings, one row each: the line that names the reason, from
// the open's own report of it.
TEST(ToolExplain, EveryEndingNamesItsReason) {
    const LocaleTree tree;
    const std::string directory = tree.directory("d").string();
    std::filesystem::copy_file(hexModule(), tree.directory("d/iconv") / "HEX_BYTES");
    // 250 characters plus the 10 of /iconvTab/ are 260 already, over 256 before the directory is
    // counted, so this row fails however short the temporary path is.
    const std::string longValue(250, 'v');
    tree.write("d/iconvTab/iconv.lst", "LOWER_UPPER " + longValue + "\n");
    // At 301 characters the directory breaks the limit by itself, and the output shows a
    // placeholder instead of its name. The 241 characters of the test above break it only with the
    // file name added.
    const std::string unheldDirectory = "/" + std::string(300, 'x');
    struct Ending {
        const char *what;
        std::string locpath;
        const char *from;
        const char *to;
        std::string expectedLine;
    };
    const Ending endings[] = {
        {"a core without the modifier bit", directory, "HEX", "BYTES@x",
         "    the core of " + directory + "/iconv/HEX_BYTES takes no modifier, and @x is one: the search ends (36)\n"},
        {"an alias value too long for the length rule", directory, "lower", "upper",
         "    the path for " + longValue + " would be too long: the search ends (86)\n"},
        {"a directory longer than the open holds", unheldDirectory, "lower", "upper",
         "  directory (longer than 256 characters)\n"
         "    length rule: the directory alone is too long: the search ends (86)\n"},
        {"a UCS-2 name on one side", directory, "UCS-2", "nosuch",
         "  search path exhausted (36)\n  UCS-2 is a UCS-2 name: no chain through UCS-2\n  no converter\n"},
    };
    for (const Ending &ending : endings) {
        SCOPED_TRACE(ending.what);
        const ToolRun run = explain(ending.locpath, ending.from, ending.to);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.output.find(ending.expectedLine), std::string::npos) << run.output;
    }
}

// -l prints each directory's codesets.lst without its comments, a line
// that an earlier directory printed only once, in search order.
TEST(ToolList, PrintsEveryCodesetOnceWithAllItsNames) {
    const LocaleTree tree;
    // The banner, the carriage return and the blank line must not reach the output.
    tree.write("a/codesets.lst", "# banner\nLATIN1 ISO-8859-1 L1\nKOI8-R CSKOI8R\r\n\n");
    tree.write("b/codesets.lst", "LATIN1 ISO-8859-1 L1\nMINE OURS\n");
    // A directory without codesets.lst stands between the two others in the path and must neither
    // stop the listing nor add text to it.
    tree.directory("c");
    ToolInvocation invocation;
    invocation.locpath = tree.directory("a").string() + ";" + tree.directory("c").string() + ";" +
                         tree.directory("b").string();
    invocation.arguments = {"-l"};
    const ToolRun run = runTool(invocation);
    EXPECT_EQ(run.exitCode, 0);
    const std::string expected = "LATIN1 ISO-8859-1 L1\nKOI8-R CSKOI8R\nMINE OURS\n";
    // Just the beginning is compared, since what the default directory adds after it depends on
    // the machine.
    EXPECT_EQ(run.output.substr(0, expected.size()), expected);
}

TEST(ToolList, ExplainedListsModulesTablesAndBothAliasListsPerDirectory) {
    const LocaleTree tree;
    const std::string directory = tree.directory("d").string();
    const std::string other = tree.directory("other").string();
    tree.directory("d/iconv");
    std::filesystem::copy_file(hexModule(), tree.directory("d/iconv") / "HEX_BYTES");
    tree.write("d/iconv/iconv.lst", "ALIAS_HEX HEX_BYTES\nB_A HEX_BYTES\n");
    tree.write("d/iconvTab/LOWER_UPPER", upperTable());
    // Five bytes, so it is listed with a note instead of being left out. It is written after
    // LOWER_UPPER but expected before it: the order is by name, not by creation.
    tree.write("d/iconvTab/BROKEN", "short");
    tree.write("d/iconvTab/iconv.lst", "X_Y LOWER_UPPER # comment\n");
    // Named but not created, unlike other, which exists and is empty: the missing one gets a
    // single line, the empty one a line for each of the four sections.
    const std::string missing = tree.root().string() + "/missing";

    ToolInvocation invocation;
    invocation.locpath = directory + ";" + other + ";" + missing;
    invocation.arguments = {"--explain", "-l"};
    const ToolRun run = runTool(invocation);
    EXPECT_EQ(run.exitCode, 0);
    const std::string expected = directory + "\n"
                                 "  modules in iconv/:\n"
                                 "    HEX_BYTES\n"
                                 "  aliases in iconv/iconv.lst:\n"
                                 "    ALIAS_HEX -> HEX_BYTES\n"
                                 "    B_A -> HEX_BYTES\n"
                                 "  tables in iconvTab/:\n"
                                 "    BROKEN  (not a table: shorter than 288 bytes)\n"
                                 "    LOWER_UPPER\n"
                                 "  aliases in iconvTab/iconv.lst:\n"
                                 "    X_Y -> LOWER_UPPER\n" +
                                 other + "\n"
                                 "  modules in iconv/: (no such folder)\n"
                                 "  aliases in iconv/iconv.lst: (no list)\n"
                                 "  tables in iconvTab/: (no such folder)\n"
                                 "  aliases in iconvTab/iconv.lst: (no list)\n" +
                                 missing + "\n"
                                 "  (no such directory)\n" +
                                 defaultDirectory + "\n";
    EXPECT_EQ(run.output.substr(0, expected.size()), expected);
}

// Without LOCPATH the build tree's tool restarts itself with the bundled
// directory; a LOCPATH in any letter case counts as set, as the library
// matches it; a copy of the tool elsewhere relies on the default directory.
TEST(ToolLocaleChoice, BuildTreeToolFallsBackToTheBundledDirectory) {
    // Leaving locpath empty means no LOCPATH at all: childEnvironment also drops one inherited
    // from the environment of the test process.
    ToolInvocation unset;
    unset.arguments = {"--explain", "-f", "a", "-t", "b"};
    const ToolRun bundled = runTool(unset);
    EXPECT_NE(bundled.output.find("\nsearch path: LOCPATH=" CORVID_TOOL_BUNDLED_LOCALE_DIR ", then " +
                                  defaultDirectory + "\n"),
              std::string::npos)
        << bundled.output;

    ToolInvocation lowerCase = unset;
    // Passed as an extra variable because the locpath field would be written as upper-case
    // LOCPATH. Inherited spellings are removed first, so the child sees this one alone.
    lowerCase.extraEnvironment = {{"locpath", "/somewhere"}};
    const ToolRun chosen = runTool(lowerCase);
    EXPECT_NE(chosen.output.find("\nsearch path: LOCPATH=/somewhere, then " + defaultDirectory + "\n"),
              std::string::npos)
        << chosen.output;

    const LocaleTree tree;
    const std::filesystem::path copy = tree.root() / "corvid-iconv";
    // copy_file carries the permissions over, so the copy can be executed. Run from outside the
    // build tree, it must report LOCPATH as not set instead of naming the bundled directory.
    std::filesystem::copy_file(toolExecutable(), copy);
    ToolInvocation elsewhere = unset;
    elsewhere.program = copy;
    const ToolRun installed = runTool(elsewhere);
    EXPECT_NE(installed.output.find("\nsearch path: LOCPATH not set: only the default directory " +
                                    defaultDirectory + "\n"),
              std::string::npos)
        << installed.output;
}

} // namespace
} // namespace corvid::test
