/*
 * Checks the command line parser by itself, without running the tool or opening a conversion. A
 * list of arguments goes through parse to parseCommandLine, and the tests look at the
 * ParsedCommandLine that comes back. An accepted line has options set, from which mode, codesets,
 * output path, skip flag and inputs are read; a refused one has no options and carries its message
 * in error. Spellings that must agree and messages that must match word for word are tables for
 * parameterized suites, while modes, target suffixes and the double dash have plain tests.
 */
#include <gtest/gtest.h>

#include <vector>

#include "options.hpp"

namespace corvid::tool {
namespace {

// The span only points into the vector, which lives until parseCommandLine has returned. No
// program name is put in front: the first element is already an argument.
ParsedCommandLine parse(std::vector<const char *> arguments) {
    return parseCommandLine(std::span<const char *const>(arguments.data(), arguments.size()));
}

struct SpellingCase {
    const char *name;
    std::vector<const char *> arguments;
};

// GoogleTest finds this overload through the argument's namespace and prints the name for a
// failing case instead of the struct's raw bytes.
void PrintTo(const SpellingCase &c, std::ostream *out) { *out << c.name; }

class OptionSpellingTest : public ::testing::TestWithParam<SpellingCase> {};

// Every spelling iconv(1) users type gives the same options.
TEST_P(OptionSpellingTest, GivesCodesetsOutputAndFiles) {
    const ParsedCommandLine parsed = parse(GetParam().arguments);
    // This has to be an ASSERT: the next line dereferences options, which is empty after a failed
    // parse.
    ASSERT_TRUE(parsed.options) << parsed.error;
    const ToolOptions &options = *parsed.options;
    EXPECT_EQ(options.mode, ToolMode::convert);
    EXPECT_EQ(options.fromCode, "CP1252");
    EXPECT_EQ(options.toCode, "UTF-8");
    EXPECT_EQ(options.outputPath, "out.txt");
    EXPECT_TRUE(options.skipInvalid);
    EXPECT_EQ(options.inputs, (std::vector<std::string>{"a.txt", "-"}));
}

// In "-cf" the c is a flag and the f, being last in the cluster, takes the next argument as its
// value. FilesFirst shows that a file name does not end the options.
INSTANTIATE_TEST_SUITE_P(
    Spellings, OptionSpellingTest,
    ::testing::Values(
        SpellingCase{"Separate", {"-f", "CP1252", "-t", "UTF-8", "-c", "-o", "out.txt", "a.txt", "-"}},
        SpellingCase{"Attached", {"-fCP1252", "-tUTF-8", "-c", "-oout.txt", "a.txt", "-"}},
        SpellingCase{"Long", {"--from-code=CP1252", "--to-code=UTF-8", "-c", "--output=out.txt", "a.txt", "-"}},
        SpellingCase{"LongSeparate", {"--from-code", "CP1252", "--to-code", "UTF-8", "-c", "--output", "out.txt",
                                      "a.txt", "-"}},
        SpellingCase{"ClusterEndingInValue", {"-cf", "CP1252", "-t", "UTF-8", "-o", "out.txt", "a.txt", "-"}},
        SpellingCase{"FilesFirst", {"a.txt", "-c", "-", "-f", "CP1252", "-t", "UTF-8", "-o", "out.txt"}}),
    [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

// iconv(1)'s target suffixes become the library's modifier.
TEST(Options, TargetSuffixesBecomeTheModifier) {
    // Suffixes come out in lower case, while the codeset keeps its own: "ascii//ignore" stays
    // "ascii". In the third pair translit comes first although it was written second, and the
    // empty suffix of "UTF-8//" leaves no modifier.
    for (const auto &[target, expected] :
         {std::pair{"ASCII//TRANSLIT", "ASCII@translit"}, std::pair{"ascii//ignore", "ascii@ignore"},
          std::pair{"ASCII//IGNORE//TRANSLIT", "ASCII@translit,ignore"}, std::pair{"UTF-8//", "UTF-8"},
          std::pair{"ASCII@translit", "ASCII@translit"}}) {
        const ParsedCommandLine parsed = parse({"-f", "UTF-8", "-t", target});
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->toCode, expected) << target;
    }
}

TEST(Options, DoubleDashMakesTheRestFiles) {
    // Without the "--", "-c" would set skipInvalid and "--help" would change the mode.
    const ParsedCommandLine parsed = parse({"-f", "A", "-t", "B", "--", "-c", "--help"});
    ASSERT_TRUE(parsed.options);
    EXPECT_FALSE(parsed.options->skipInvalid);
    EXPECT_EQ(parsed.options->mode, ToolMode::convert);
    EXPECT_EQ(parsed.options->inputs, (std::vector<std::string>{"-c", "--help"}));
}

TEST(Options, ModesAndTheirRequirements) {
    EXPECT_EQ(parse({"--help"}).options->mode, ToolMode::help);
    EXPECT_EQ(parse({"-h", "-f"}).options.has_value(), false); // -f lacks its value
    EXPECT_EQ(parse({"--version"}).options->mode, ToolMode::version);
    EXPECT_EQ(parse({"-V", "--help"}).options->mode, ToolMode::help);
    EXPECT_EQ(parse({"-l"}).options->mode, ToolMode::list);
    EXPECT_EQ(parse({"--list"}).options->mode, ToolMode::list);
    // The two options combine into a mode of their own in either order, so the later one must not
    // simply replace the earlier one's mode.
    EXPECT_EQ(parse({"--explain", "-l"}).options->mode, ToolMode::listSearchPath);
    EXPECT_EQ(parse({"-l", "--explain"}).options->mode, ToolMode::listSearchPath);
    EXPECT_EQ(parse({"--explain", "-f", "A", "-t", "B"}).options->mode, ToolMode::explain);
}

struct ErrorCase {
    const char *name;
    std::vector<const char *> arguments;
    // Compared whole, so a change of wording in the parser has to be repeated here. The program
    // name is not part of it.
    const char *error;
};

void PrintTo(const ErrorCase &c, std::ostream *out) { *out << c.name; }

class OptionErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(OptionErrorTest, SaysWhatIsWrong) {
    const ParsedCommandLine parsed = parse(GetParam().arguments);
    EXPECT_FALSE(parsed.options);
    EXPECT_EQ(parsed.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, OptionErrorTest,
    ::testing::Values(ErrorCase{"NoCodesets", {"a.txt"}, "both -f FROM and -t TO are required"},
                      ErrorCase{"NoTarget", {"-f", "A"}, "both -f FROM and -t TO are required"},
                      ErrorCase{"MissingValue", {"-f", "A", "-t"}, "option -t needs a value"},
                      ErrorCase{"MissingLongValue", {"--to-code"}, "option --to-code needs a value"},
                      ErrorCase{"UnknownShort", {"-q"}, "unknown option -q"},
                      ErrorCase{"UnknownLong", {"--quiet"}, "unknown option --quiet"},
                      ErrorCase{"FlagWithValue", {"--list=x"}, "option --list takes no value"},
                      ErrorCase{"ExplainWithFiles", {"--explain", "-f", "A", "-t", "B", "x"},
                                "--explain takes only -f and -t"}),
    [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
} // namespace corvid::tool
