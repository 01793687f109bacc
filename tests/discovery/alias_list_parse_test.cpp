// How list text becomes records: tokens, comments, ";", line ends, and the
// layout of the block that holds the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "alias_list_fixtures.hpp"

namespace corvid::test {
namespace {

using namespace std::string_literals;

// Feeds list text to the builder and checks the block that comes back. The rows of parseCases
// drive two tests: one compares the records with the expected entries, the other builds the same
// text with carriage returns added and compares the two lists. The other tests look at the block
// itself: its header words, the offsets of its texts, its size limit and the order of many
// records. Where a list is expected, a null result ends the test before the list is read.
struct ParseCase {
    const char *what;
    // A std::string, since some rows hold NUL bytes: with the s suffix, "A\0XYZ v\n" keeps all 8
    // bytes, where a plain literal would be cut after the A.
    std::string text;
    std::vector<AliasEntry> entries; // in name order
};

// Exact entries, in sorted order, for each text.
const std::vector<ParseCase> &parseCases() {
    // Built on the first call and shared by both tests that loop over it, so the returned
    // reference stays valid. Tokens pair up within a line, and a line feed drops a name still
    // waiting: in "A a X\nB b\n" the X waits for a value, the line feed discards it, and B starts
    // a new pair instead of becoming X's value.
    static const std::vector<ParseCase> cases = {
        {"empty text", "", {}},
        {"white space and comments only", " \t\n# one\n\n  # two words\r\n\v\f\r", {}},
        {"one entry", "A_B a.so\n", {{"A_B", "a.so"}}},
        {"last value is the last byte", "A a\nB b", {{"A", "a"}, {"B", "b"}}},
        {"comment without line end ends the list", "A a\n# tail, no line end", {{"A", "a"}}},
        {"comment at start of file", "#A a\nB b\n", {{"B", "b"}}},
        {"last token of the file is a dropped name", "A a\nB", {{"A", "a"}}},
        {"last token before trailing blanks is dropped", "A a\nB  \t", {{"A", "a"}}},
        {"semicolon at start of file", ";A a\nB b\n", {}},
        {"semicolon at line start ends all later lines", "A a\n; B b\nC c\n", {{"A", "a"}}},
        {"semicolon after a value on the same line", "A a ; B b\nC c\n", {{"A", "a"}}},
        {"semicolon after a comment line", "A a\n# note\n;B b\n", {{"A", "a"}}},
        {"semicolon drops the waiting name", "A a\nB ;b\n", {{"A", "a"}}},
        {"semicolon inside a token is a token byte", "A;x a;b\n", {{"A;x", "a;b"}}},
        {"hash inside a value is a token byte", "A a#b c\nD d\n", {{"A", "a#b"}, {"D", "d"}}},
        {"hash inside a name is a token byte", "A#1 a\n", {{"A#1", "a"}}},
        {"name alone on its line", "A\nB b\n", {{"B", "b"}}},
        {"name alone, blanks before the line end", "A \t \nB b\n", {{"B", "b"}}},
        {"name alone, blank lines after it", "A\n\n\n  B b\n", {{"B", "b"}}},
        {"name followed by a comment only", "A # some words a b\nB b\n", {{"B", "b"}}},
        {"name directly before a comment token", "A #b\nC c\n", {{"C", "c"}}},
        {"comment after the value changes nothing", "A a # x y z w v\nB b # q\n", {{"A", "a"}, {"B", "b"}}},
        {"name before a comment that runs to the end of the file", "A a\nB # no line end", {{"A", "a"}}},
        {"comment lines between entries", "A a\n# one\n# two\nB b\n", {{"A", "a"}, {"B", "b"}}},
        {"carriage returns alone pair across", "A\rB\rC\rD\r", {{"A", "B"}, {"C", "D"}}},
        {"carriage returns alone among blanks", "A \r B \rC\r\r D\r", {{"A", "B"}, {"C", "D"}}},
        {"carriage returns alone, odd token dropped at the end", "A\rB\rC", {{"A", "B"}}},
        {"tab, vertical tab and form feed separate within a line", "A\tB\vC\fD", {{"A", "B"}, {"C", "D"}}},
        {"four tokens on a line", "A a B b\n", {{"A", "a"}, {"B", "b"}}},
        {"three tokens on a line", "A a X\nB b\n", {{"A", "a"}, {"B", "b"}}},
        {"five tokens on a line", "A a B b X\nC c\n", {{"A", "a"}, {"B", "b"}, {"C", "c"}}},
        {"blanks around tokens", "  \t A \t a \t \n", {{"A", "a"}}},
        {"letter case is kept", "abc Def\nABC dEF\n", {{"ABC", "dEF"}, {"abc", "Def"}}},
        {"control and high bytes are token bytes", "A\x01\x7f\xff v\x80\n", {{"A\x01\x7f\xff", "v\x80"}}},
        {"high bytes sort after ASCII", "\x80 h\n~ t\nZ z\n\xff f\n",
         {{"Z", "z"}, {"~", "t"}, {"\x80", "h"}, {"\xff", "f"}}},
        {"a prefix sorts first", "ABC 3\nAB 2\nABCD 4\nA 1\n", {{"A", "1"}, {"AB", "2"}, {"ABC", "3"}, {"ABCD", "4"}}},
        {"long shared prefixes sort by their tails", "ABCDEFGHIJ 2\nABCDEFGHI 1\nABCDEFGHIK 3\nABCDEFGH 0\n",
         {{"ABCDEFGH", "0"}, {"ABCDEFGHI", "1"}, {"ABCDEFGHIJ", "2"}, {"ABCDEFGHIK", "3"}}},
        {"NUL inside a name ends its text", "A\0XYZ v\n"s, {{"A", "v"}}},
        {"NUL inside a value ends its text", "A v\0w\n"s, {{"A", "v"}}},
    };
    return cases;
}

// Every line feed preceded by a carriage return.
std::string withCarriageReturns(std::string_view text) {
    std::string out;
    for (const char byte : text) {
        // A carriage return already in front of the line feed is not looked for, so "\r\n" becomes
        // "\r\r\n". The extra byte is plain white space to the reader and ends no line. Text
        // without a line feed comes back unchanged.
        if (byte == '\n') {
            out += '\r';
        }
        out += byte;
    }
    return out;
}

TEST(AliasListParse, EachTextGivesExactlyItsEntries) {
    for (const ParseCase &row : parseCases()) {
        SCOPED_TRACE(row.what);
        const OwnedAliasList list = buildFromText(row.text);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(recordsOf(*list), row.entries);
        EXPECT_EQ(list->recordCount, row.entries.size());
    }
}

TEST(AliasListParse, CarriageReturnLineFeedGivesTheSameEntriesAsLineFeed) {
    for (const ParseCase &row : parseCases()) {
        SCOPED_TRACE(row.what);
        const OwnedAliasList plain = buildFromText(row.text);
        // The two lists are compared with each other, while the test above ties the plain one to
        // the table. Only records and counts can match: each added byte lengthens the stored text,
        // so header and block sizes may differ.
        const OwnedAliasList crlf = buildFromText(withCarriageReturns(row.text));
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(crlf, nullptr);
        EXPECT_EQ(recordsOf(*crlf), recordsOf(*plain));
        EXPECT_EQ(crlf->recordCount, plain->recordCount);
    }
}

TEST(AliasListParse, TheSameLinesEndedByCarriageReturnsAlonePairAcross) {
    // One line per name and value: with line feeds every name is dropped,
    // with carriage returns alone the file is one line.
    const std::string lines = "A\nB\nC\nD\nE\n";
    const OwnedAliasList fed = buildFromText(lines);
    ASSERT_NE(fed, nullptr);
    // Each name is still waiting for its value when the line feed arrives, so none of the five
    // becomes a record.
    EXPECT_EQ(fed->recordCount, 0u);

    std::string returns = lines;
    std::replace(returns.begin(), returns.end(), '\n', '\r');
    const OwnedAliasList returned = buildFromText(returns);
    ASSERT_NE(returned, nullptr);
    // Five tokens on one line make two pairs. E waits for a value until the text ends and is
    // dropped.
    EXPECT_EQ(recordsOf(*returned), (std::vector<AliasEntry>{{"A", "B"}, {"C", "D"}}));
}

struct DimensionCase {
    const char *what;
    std::string text;
    std::uint32_t recordCount;
    // Lengths are in bytes without the terminator, measured over kept pairs up to the white space
    // behind the token, not to its first NUL. "A\0\0\0 v\0\0\n" therefore gives 4 and 3, though
    // its texts read as "A" and "v".
    std::uint32_t longestName;
    std::uint32_t longestValue;
};

TEST(AliasListParse, HeaderWordsFollowTheWholeFile) {
    const std::vector<DimensionCase> cases = {
        {"no entries", "# nothing\n", 0, 0, 0},
        {"dropped names are not measured", "LONGDROPPEDNAME\nA b\n", 1, 1, 1},
        {"third token is not measured", "A b VERYLONGTHIRD\n", 1, 1, 1},
        {"longest of each kind, from different entries", "ABCDEFGHI v\nA 123456789012\n", 2, 9, 12},
        {"NUL bytes count toward the lengths", "A\0\0\0 v\0\0\n"s, 1, 4, 3},
        {"a value's hash tail counts", "A v#123\n", 1, 1, 5},
    };
    for (const DimensionCase &row : cases) {
        SCOPED_TRACE(row.what);
        const OwnedAliasList list = buildFromText(row.text);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->reserved, 0u);
        // The text, its NUL, and padding to four bytes, then the entries.
        EXPECT_EQ(list->headerSize, 28 + (row.text.size() + 1 + 3) / 4 * 4);
        EXPECT_EQ(list->recordCount, row.recordCount);
        EXPECT_EQ(list->longestName, row.longestName);
        EXPECT_EQ(list->longestValue, row.longestValue);
        EXPECT_EQ(list->entrySize, 8u);
        // For "A b VERYLONGTHIRD\n" the text has 18 bytes; with its NUL that is 19, padded to 20,
        // so headerSize is 28 + 20 = 48. One entry of 8 bytes makes the block 56. The dropped
        // third token still takes room in the text, though not in the lengths.
        EXPECT_EQ(list->blockSize, list->headerSize + row.recordCount * 8);
    }
}

TEST(AliasListParse, EmptyListIsAHeaderOnly) {
    const OwnedAliasList list = buildFromText("  # only a comment");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->recordCount, 0u);
    // The stored text counts as part of headerSize, so an empty list is still larger than the 28
    // fixed bytes. With no entries, the place where they would start is also the block's end.
    EXPECT_EQ(list->blockSize, list->headerSize);
}

TEST(AliasListParse, EntriesPointAtTextsTerminatedWhereTheyStand) {
    // These 35 bytes and one NUL fill 36 exactly, so this text needs no padding. Of the "\r\n"
    // only the "\r" behind the token becomes a NUL; the line feed stays. The literal for the
    // stored bytes is split before "12CHARVALUE!" because "\0" followed directly by 12 would be
    // read as the single octal escape "\012".
    const std::string text = "NINEBYTES v\nA 12CHARVALUE!\r\nMID mid";
    const OwnedAliasList list = buildFromText(text);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->recordCount, 3u);
    EXPECT_EQ(list->longestName, 9u);
    EXPECT_EQ(list->longestValue, 12u);
    // The file's bytes at byte 28, the white space behind every token turned
    // into a NUL, a NUL behind the last value, padding, then three entries.
    const std::string stored("NINEBYTES\0v\0A\0" "12CHARVALUE!\0\nMID\0mid\0", 36);
    const auto *block = reinterpret_cast<const char *>(list.get());
    EXPECT_EQ(std::string(block + 28, stored.size()), stored);
    ASSERT_EQ(list->headerSize, 28u + 36);
    ASSERT_EQ(list->blockSize, 28u + 36 + 3 * 8);

    const std::vector<AliasEntry> expected = {{"A", "12CHARVALUE!"}, {"MID", "mid"}, {"NINEBYTES", "v"}};
    // Offsets count from the start of the block, not from the text or the entries. A stands 12
    // bytes into the text, so entry 0 holds 28 + 12 = 40 for the name and 42 for the value.
    // Sorting reorders the entries while the texts stay in file order, which is why NINEBYTES,
    // first in the file, is entry 2.
    const auto *entries = reinterpret_cast<const AliasEntryOffsets *>(block + list->headerSize);
    for (std::uint32_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(block + entries[i].name, expected[i].first.c_str());
        EXPECT_STREQ(block + entries[i].value, expected[i].second.c_str());
        // EXPECT_EQ on character pointers compares addresses, so the accessors must point into
        // this block; an equal text elsewhere would fail.
        EXPECT_EQ(aliasNameAt(list.get(), i), block + entries[i].name);
        EXPECT_EQ(aliasValueAt(list.get(), i), block + entries[i].value);
    }
}

// The block stays within 3 bytes per byte of text, plus 34, whatever the
// shape: the densest lists, one huge token among short entries, and a
// NUL-filled file like a sparse one.
TEST(AliasListParse, BlockIsBoundedByThreeTimesTheText) {
    // A layout that gave every record room for the longest value would need 4,001 times 1 MiB
    // here. With offsets, the long value is stored once and each short entry adds its own text and
    // 8 bytes.
    std::string oneHugeValue = "BIG " + std::string(std::size_t{1} << 20, 'v') + "\n";
    for (int i = 0; i < 4000; ++i) {
        oneHugeValue += "N" + std::to_string(i) + " v\n";
    }
    std::string densest;
    for (int i = 0; i < 3000; ++i) {
        densest += "A B\n";
    }
    // In the last row the 100,000 NUL bytes form one long token, since NUL is not white space. It
    // waits as a name until the text ends and is dropped, leaving one entry.
    const struct {
        const char *what;
        std::string text;
    } cases[] = {
        {"one 1 MiB value and 4,000 short entries", oneHugeValue},
        {"entries of one-byte tokens", densest},
        {"the same without the last line feed", densest.substr(0, densest.size() - 1)},
        {"four tokens a line", "A B C D\nE F G H"},
        {"NUL bytes behind an entry", "A B\n" + std::string(100000, '\0')},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        const OwnedAliasList list = buildFromText(row.text);
        ASSERT_NE(list, nullptr);
        // "A B\n" is the costliest shape: 4 bytes of text plus an 8-byte entry make 12, three per
        // byte. For 3,000 such lines the block is 28 + 12,004 + 24,000 = 36,032 bytes, against a
        // limit of 36,034.
        EXPECT_LE(list->blockSize, 3 * row.text.size() + 34);
    }
}

TEST(AliasListParse, NullTextIsAnEmptyListOnlyWhenItsSizeIsZero) {
    // Calls the builder directly, because pointer and size have to be chosen independently of each
    // other.
    const OwnedAliasList empty(buildAliasList(nullptr, 0));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->recordCount, 0u);
    // A size of 5 promises bytes that a null pointer cannot supply, so the answer is null and not
    // an empty list.
    EXPECT_EQ(buildAliasList(nullptr, 5), nullptr);
}

TEST(AliasListParse, ManyEntriesComeOutSortedWithTheirOwnValues) {
    std::string text;
    std::vector<AliasEntry> expected;
    // Names in falling order with shared long prefixes, so the sort has work
    // beyond the first eight bytes.
    for (int i = 999; i >= 0; --i) {
        // The prefix has 13 bytes, so the digits that decide lie beyond the first eight. They are
        // not padded, so text order is not number order: "SHAREDPREFIX-10" comes before
        // "SHAREDPREFIX-2", and merely reversing the file would not pass.
        const std::string name = "SHAREDPREFIX-" + std::to_string(i);
        // Each value belongs to one index, so a value that ended up with another name would show.
        const std::string value = "value" + std::to_string(i * 7);
        text += name + " " + value + "\n";
        expected.emplace_back(name, value);
    }
    std::sort(expected.begin(), expected.end());
    const OwnedAliasList list = buildFromText(text);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(recordsOf(*list), expected);
}

TEST(AliasListParse, EqualNamesKeepEveryRecord) {
    // Runs of equal names, short and longer than eight bytes, among others:
    // the sort may order equal names either way but must lose or repeat none.
    std::string text;
    std::multiset<AliasEntry> expected;
    for (int i = 0; i < 300; ++i) {
        // Each of the three kinds gets 100 of the 300 records. The N names repeat as well, since i
        // % 17 has only 17 results: i = 2 and i = 53 both give "N2".
        const std::string name = i % 3 == 0 ? "SAME" : i % 3 == 1 ? "SAMELONGERNAME" : "N" + std::to_string(i % 17);
        // The values are all different, which lets the multiset notice a lost or doubled record
        // even among equal names.
        const std::string value = "v" + std::to_string(i);
        text += name + " " + value + "\n";
        expected.emplace(name, value);
    }
    const OwnedAliasList list = buildFromText(text);
    ASSERT_NE(list, nullptr);
    // Order needs its own check, because the multiset comparison below sorts both sides and would
    // accept the records in any order.
    EXPECT_TRUE(namesAscend(*list));
    const std::vector<AliasEntry> records = recordsOf(*list);
    EXPECT_EQ(std::multiset<AliasEntry>(records.begin(), records.end()), expected);
}

} // namespace
} // namespace corvid::test
