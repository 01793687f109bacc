// The scan of a loaded UCS-2 alias text, in this process: no file is read.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "discovery/ucs2_names.hpp"

namespace corvid {
namespace {

struct ScanCase {
    std::string text; // the alias text; the scan stops at its first NUL
    std::string name;
    NameCase nameCase;
    bool listed;
};

void PrintTo(const ScanCase &c, std::ostream *os) {
    *os << '"' << testing::PrintToString(c.text) << "\" / \"" << c.name << '"'
        << (c.nameCase == NameCase::upperCased ? " upper-cased" : "");
}

using namespace std::string_literals;
constexpr NameCase asGiven = NameCase::asGiven;
constexpr NameCase upper = NameCase::upperCased;

const ScanCase scanCases[] = {
    // A name matches a token that it begins with, letter case significant.
    {"UNICODE\n", "UNICODE", asGiven, true},
    {"UNICODE\n", "UNICODE-X", asGiven, true},
    {"UNICODE\n", "UNICOD", asGiven, false},
    {"UNICODE\n", "unicode", asGiven, false},
    {"UNICODE\n", "", asGiven, false},
    {"UNICODE\n", "XUNICODE", asGiven, false},
    {"A B UNICODE", "UNICODE", asGiven, true},
    // An upper-cased name is compared as if its letters were capitals.
    {"UNICODE\n", "unicode", upper, true},
    {"UNICODE\n", "Unicode-x", upper, true},
    {"ucs-2\n", "ucs-2", upper, false},
    {"ucs-2\n", "ucs-2", asGiven, true},
    {"UCS-2\n", "UCS-2 ", asGiven, true},
    // "#" after white space, or at the start, begins a comment up to the line feed.
    {"ISO-10646 # UNICODE\nUTF-16\n", "UNICODE", asGiven, false},
    {"ISO-10646 # UNICODE\nUTF-16\n", "UTF-16", asGiven, true},
    {"ISO-10646 # UNICODE\nUTF-16\n", "ISO-10646", asGiven, true},
    {"ISO-10646 # UNICODE\nUTF-16\n", "#", asGiven, false},
    {"#UNICODE\nUTF-16", "UNICODE", asGiven, false},
    {"#UNICODE\nUTF-16", "#UNICODE", asGiven, false},
    {"#UNICODE\nUTF-16", "UTF-16", asGiven, true},
    {"##\n#\nUTF-16", "UTF-16", asGiven, true},
    // Inside a token "#" is an ordinary byte.
    {"UNICODE#1\n", "UNICODE", asGiven, false},
    {"UNICODE#1\n", "UNICODE#1", asGiven, true},
    {"UNICODE#1\n", "UNICODE#12", asGiven, true},
    // A comment on the last line runs to the end of the text.
    {"UTF-16 # last comment", "UTF-16", asGiven, true},
    {"UTF-16 # last comment", "last", asGiven, false},
    {"UTF-16 # last comment", "comment", asGiven, false},
    {"UTF-16 #", "UTF-16", asGiven, true},
    // Carriage returns are white space; a comment still ends at the line feed.
    {"A1\r\nB2 # c3\r\nD4\r\n", "A1", asGiven, true},
    {"A1\r\nB2 # c3\r\nD4\r\n", "B2", asGiven, true},
    {"A1\r\nB2 # c3\r\nD4\r\n", "c3", asGiven, false},
    {"A1\r\nB2 # c3\r\nD4\r\n", "D4", asGiven, true},
    {"A1 # c3\rD4\n", "D4", asGiven, false}, // a lone carriage return ends no comment
    // Every white-space byte separates tokens.
    {"A1\tB2\vC3\fD4\rE5 F6", "C3", asGiven, true},
    {"A1\tB2\vC3\fD4\rE5 F6", "F6", asGiven, true},
    {"A1\tB2\vC3\fD4\rE5 F6", "B2\vC3", asGiven, true},
    // A NUL ends the text.
    {"UNICODE\0UTF-16\n"s, "UNICODE", asGiven, true},
    {"UNICODE\0UTF-16\n"s, "UTF-16", asGiven, false},
    {"# x\0\nUTF-16"s, "UTF-16", asGiven, false},
    {""s, "UNICODE", asGiven, false},
    {"\n\n  \t"s, "UNICODE", asGiven, false},
    // Other bytes begin no token; this scan moves past them.
    {"\x01\x80UTF-16\n", "UTF-16", asGiven, true},
    {"\x80\x01\n", "\x80\x01", asGiven, false},
    {"UTF\x80-16\n", "UT", asGiven, false},
    {"UTF\x80-16\n", "UTF", asGiven, true},
    {"UTF\x80-16\n", "-16", asGiven, true},
};

class AliasTextScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(AliasTextScan, AnswersAsTheTokensSay) {
    const ScanCase &c = GetParam();
    // Exactly sized copies: the text with its terminating NUL, the name without one.
    auto text = std::make_unique<char[]>(c.text.size() + 1);
    std::memcpy(text.get(), c.text.data(), c.text.size());
    text[c.text.size()] = '\0';
    auto name = std::make_unique<char[]>(c.name.size() + 1);
    std::memcpy(name.get(), c.name.data(), c.name.size());
    EXPECT_EQ(aliasTextListsName(text.get(), std::string_view(name.get(), c.name.size()), c.nameCase), c.listed);
}

INSTANTIATE_TEST_SUITE_P(Cases, AliasTextScan, ::testing::ValuesIn(scanCases));

TEST(AliasTextScanLineEnds, LineFeedAndCrLfFilesAnswerAlike) {
    const std::string lineFeeds = "# UCS-2 aliases\nISO-10646-UCS-2 # the ISO name\nUNICODE\n\nCSUNICODE\n";
    std::string crLf;
    for (const char byte : lineFeeds) {
        crLf += byte == '\n' ? "\r\n" : std::string(1, byte);
    }
    for (const char *name : {"ISO-10646-UCS-2", "UNICODE", "CSUNICODE", "the", "ISO", "UCS-2", "aliases", "#", ""}) {
        EXPECT_EQ(aliasTextListsName(lineFeeds.c_str(), name, NameCase::asGiven),
                  aliasTextListsName(crLf.c_str(), name, NameCase::asGiven))
            << name;
    }
}

TEST(CanonicalUcs2Name, NeedsNoAliasText) {
    // Answered before any load: these questions read no file in this process.
    EXPECT_TRUE(isUcs2Name("UCS-2"));
    EXPECT_TRUE(isUcs2Name("ucs-2", NameCase::upperCased));
    EXPECT_TRUE(isUcs2Name("Ucs-2", NameCase::upperCased));
}

} // namespace
} // namespace corvid
