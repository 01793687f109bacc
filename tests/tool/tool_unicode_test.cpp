// The bundled Unicode family as a newcomer meets it through the tool: the
// listing names its module and pairs, and a text with a character beyond
// U+FFFF goes from UTF-8 through UTF-16 and UTF-32 and back unchanged.
#include <gtest/gtest.h>

#include <string>

#include "support/locale_tree.hpp"
#include "tool_run.hpp"

namespace corvid::test {
namespace {

// Runs the tool with real arguments and judges it by exit status, captured output and written
// files. One test searches the plain and the explained listing for expected lines; the other sends
// a text down a chain of files, where each conversion reads what the one before it wrote.
TEST(ToolBundledUnicode, TheListingNamesTheCodesetsModuleAndPairs) {
    ToolInvocation names;
    names.arguments = {"-l"};
    const ToolRun codesets = runTool(names);
    ASSERT_EQ(codesets.exitCode, 0) << codesets.errors;
    for (const char *line : {"UTF-16 UTF16 CSUTF16", "UTF-8 UTF8 CSUTF8 CP65001"}) {
        // The line feed put before both strings ties a match to the start of a line, the first
        // line included, while further names may follow.
        EXPECT_NE(("\n" + codesets.output).find("\n" + std::string(line)), std::string::npos) << line;
    }
    ToolInvocation list;
    list.arguments = {"--explain", "-l"};
    const ToolRun run = runTool(list);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.output.find("    unicode"), std::string::npos) << "the module file";
    for (const char *alias : {"UTF-16_UTF-8 -> unicode", "UTF-8_UTF-8 -> unicode", "UCS-2_UTF-32 -> unicode",
                              "UNICODEFFFE_UTF-7 -> unicode", "UTF-8_UCS-2 -> utf8"}) {
        EXPECT_NE(run.output.find("    " + std::string(alias) + "\n"), std::string::npos) << alias;
    }
}

TEST(ToolBundledUnicode, AnEmojiSurvivesEveryStep) {
    const LocaleTree tree;
    // F0 9F 98 80 is U+1F600, which UTF-16 holds as the surrogate pair D83D DE00.
    const std::string text = "caf\xC3\xA9 \xF0\x9F\x98\x80\n";
    const auto utf8 = tree.root() / "utf8.txt";
    writeFileBytes(utf8, text);
    std::filesystem::path previous = utf8;
    std::string previousName = "UTF-8";
    for (const char *name : {"UTF-16", "UTF-32BE", "UTF-7", "UTF-16LE", "UTF-8", "UCS-4"}) {
        const auto next = tree.root() / (std::string(name) + ".txt");
        ToolInvocation step;
        step.arguments = {"-f", previousName, "-t", name, "-o", next.string(), previous.string()};
        const ToolRun run = runTool(step);
        ASSERT_EQ(run.exitCode, 0) << previousName << " -> " << name << ": " << run.errors;
        previous = next;
        previousName = name;
    }
    ToolInvocation back;
    // Without -o the result is captured in run.output; equality with the text also shows that the
    // byte-order mark from the first step was not carried along.
    back.arguments = {"-f", previousName, "-t", "utf8", previous.string()};
    const ToolRun run = runTool(back);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, text);
    EXPECT_EQ(readFileBytes(tree.root() / "UTF-16.txt").substr(0, 2), "\xFF\xFE") << "a byte-order mark, as glibc writes";
}

} // namespace
} // namespace corvid::test
