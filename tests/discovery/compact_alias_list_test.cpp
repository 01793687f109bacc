// The compact form of a list: which texts it takes, and that on every text
// it takes a lookup finds exactly what the general form finds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "alias_list_fixtures.hpp"
#include "discovery/compact_alias_list.hpp"
#include "platform/fault_injection.hpp"
#include "support/locale_tree.hpp"

namespace corvid::test {
namespace {

using namespace std::string_literals;

OwnedAliasList compactFromText(const std::string &text) {
    const auto copy = std::make_unique<unsigned char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.data(), text.size());
    return OwnedAliasList(buildCompactAliasList(copy.get(), text.size()));
}

// The keys worth asking: every name, and its neighbours in the order.
std::vector<std::string> probesFor(const AliasList &general) {
    std::vector<std::string> probes = {"", "~~~~", "\x01", "\xff\xff"};
    for (const AliasEntry &entry : recordsOf(general)) {
        const std::string &name = entry.first;
        probes.push_back(name);
        probes.push_back(name + "X");
        probes.push_back(name + "\x01");
        probes.push_back(name.substr(0, name.size() - 1));
        std::string bumped = name;
        bumped.back() = static_cast<char>(static_cast<unsigned char>(bumped.back()) + 1);
        probes.push_back(bumped);
    }
    return probes;
}

// Both forms answer every probe alike, and their headers agree where the
// cache and the tools read them.
void expectSameAnswers(const std::string &text) {
    const OwnedAliasList general = buildFromText(text);
    const OwnedAliasList compact = compactFromText(text);
    ASSERT_TRUE(general && compact);
    ASSERT_TRUE(isCompactAliasList(compact.get()));
    EXPECT_EQ(compact->recordCount, general->recordCount);
    EXPECT_EQ(compact->longestName, general->longestName);
    EXPECT_EQ(compact->longestValue, general->longestValue);
    EXPECT_EQ(compact->blockSize, general->blockSize);
    for (const std::string &key : probesFor(*general)) {
        SCOPED_TRACE(testing::Message() << "key \"" << key << "\"");
        const char *generalValue = nullptr;
        const char *compactValue = nullptr;
        const int generalStatus = lookupAlias(key.c_str(), &generalValue, general.get());
        ASSERT_EQ(lookupAlias(key.c_str(), &compactValue, compact.get()), generalStatus);
        if (generalStatus == aliasFound) {
            EXPECT_STREQ(compactValue, generalValue);
        } else {
            EXPECT_EQ(compactValue, nullptr);
        }
    }
}

struct ShapeCase {
    const char *what;
    std::string text;
    bool compact;
};

std::string valuesList(int distinct) {
    std::string text;
    for (int i = 0; i < distinct; ++i) {
        text += "K" + std::to_string(1000 + i) + " v" + std::to_string(i) + "\n";
    }
    return text;
}

TEST(CompactAliasList, TakesTheGeneratedShapeOnlyAndAnswersAsTheGeneralForm) {
    const std::vector<ShapeCase> cases = {
        {"names in order", "A a\nB b\nC c\n", true},
        {"no line feed at the end", "A a\nB b", true},
        {"comments and empty lines", "# head ; x\n\nA a\n# middle\nB b\n\n#", true},
        {"only comments", "# one\n# two\n", true},
        {"a name that begins the next", "AB x\nABC y\nABCD z\n", true},
        {"bytes from 0x80 on after 0x7F", "A\x7f a\nA\x80 b\nA\xff c\n", true},
        {"# inside a name, ; inside a value", "A#B x;y\nB;C x#y\n", true},
        {"a name of 255 bytes", std::string(255, 'N') + " v\n", true},
        {"64 values", valuesList(64), true},
        {"out of order at the very end", "A a\nB b\nC c\nBB x\n", false},
        {"a name twice", "A a\nA b\n", false},
        {"a name twice with the same value", "A a\nB b\nB b\n", false},
        {"a name before its own beginning", "ABC y\nAB x\n", false},
        {"0x80 before 0x7F", "A\x80 b\nA\x7f a\n", false},
        {"a NUL in a name", "A\0B x\nC y\n"s, false},
        {"a NUL in a comment", "#\0\nA a\n"s, false},
        {"carriage return and line feed", "A a\r\nB b\r\n", false},
        {"a tab between name and value", "A\ta\n", false},
        {"two blanks between name and value", "A  a\n", false},
        {"a third token", "A a b\n", false},
        {"a name alone", "A a\nB\n", false},
        {"a name and a blank at the end", "A a\nB ", false},
        {"a blank before the name", " A a\n", false},
        {"a value that begins a comment", "A #a\n", false},
        {"the end of the list", "A a\n;\nB b\n", false},
        {"a name of 256 bytes", std::string(256, 'N') + " v\n", false},
        {"a control byte in a name", "A\x01 a\nB b\n", false},
        {"a long name, then a short one after it", std::string(70, 'A') + " a\nB b\n", true},
        {"a long name, then a short one before it", std::string(70, 'B') + " a\nA b\n", false},
        {"a short name, then a long one that begins with it", "AAAA a\n" + std::string(70, 'A') + " b\n", true},
        {"names that agree in their first 32 bytes", std::string(32, 'A') + "B a\n" + std::string(32, 'A') + "C b\n",
         true},
        {"names that agree in their first 32 bytes, out of order",
         std::string(32, 'A') + "C a\n" + std::string(32, 'A') + "B b\n", false},
        {"65 values", valuesList(65), false},
    };
    // A text whose lines have fewer than a few hundred bytes behind them is
    // read line by line; with a long comment behind, the same lines are read
    // by the fast reading, which must decide alike.
    const std::string longComment = "# " + std::string(300, 'c');
    for (const ShapeCase &row : cases) {
        std::vector<std::string> texts = {row.text};
        if (!row.text.empty() && row.text.back() == '\n') {
            texts.push_back(row.text + longComment);
            texts.push_back(row.text + row.text + longComment); // and each line again after itself
        }
        for (std::size_t i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(testing::Message() << row.what << (i == 0 ? "" : i == 1 ? ", a comment behind" : ", twice"));
            // Twice: every name comes twice, and a list of names is refused.
            const bool expected = i < 2 ? row.compact : row.compact && buildFromText(row.text)->recordCount == 0;
            const OwnedAliasList compact = compactFromText(texts[i]);
            EXPECT_EQ(compact != nullptr, expected);
            if (compact != nullptr && expected) {
                expectSameAnswers(texts[i]);
            }
        }
    }
}

// Names in runs that share long beginnings, as the generated lists' do, for
// counts around the restarts of the front coding.
TEST(CompactAliasList, FindsEveryNameAroundTheRestarts) {
    for (const int count : {1, 2, 15, 16, 17, 31, 32, 33, 100, 257}) {
        SCOPED_TRACE(testing::Message() << count << " entries");
        std::string text;
        for (int i = 0; i < count; ++i) {
            const int group = i / 7;
            text += "CP" + std::to_string(100 + group) + "_ISO-8859-" + std::to_string(10 + i % 7) + " m" +
                    std::to_string(i % 3) + "\n";
        }
        expectSameAnswers(text);
    }
}

TEST(CompactAliasList, IsNoEmptyList) {
    EXPECT_EQ(buildCompactAliasList(reinterpret_cast<const unsigned char *>(""), 0), nullptr);
    EXPECT_EQ(buildCompactAliasList(nullptr, 0), nullptr);
}

// A file of many pieces: lines and comments cross the pieces' edges.
TEST(CompactAliasList, LoadsAFileReadInPieces) {
    std::string text = "# " + std::string(30000, 'c') + "\n";
    for (int i = 0; i < 6000; ++i) {
        text += "NAME" + std::to_string(100000 + i) + "_" + std::string(static_cast<std::size_t>(i % 23), 'x') +
                " value" + std::to_string(i % 5) + "\n";
        if (i % 1000 == 999) {
            text += "# a comment between entries\n";
        }
    }
    text.pop_back(); // the last line without its line feed
    LocaleTree tree;
    const std::string path = tree.write("iconv.lst", text).string();
    std::optional<platform::FileIdentity> identity;
    const CompactLoad load = loadCompactAliasListAt(path.c_str(), &identity, 32);
    AliasList *loaded = load.list;
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(load.otherShape);
    EXPECT_EQ(identity.has_value(), platform::hostKnowsFileIdentity); // (Windows tells none)
    EXPECT_EQ(loaded->recordCount, 6000u);
    const OwnedAliasList general = buildFromText(text);
    for (const AliasEntry &entry : recordsOf(*general)) {
        const char *value = nullptr;
        ASSERT_EQ(lookupAlias(entry.first.c_str(), &value, loaded), aliasFound) << entry.first;
        EXPECT_EQ(value, entry.second);
    }
    platform::release(reinterpret_cast<unsigned char *>(loaded) - 32);
}

TEST(CompactAliasList, RefusesAFileWithALineLongerThanAPiece) {
    LocaleTree tree;
    const std::string path = tree.write("iconv.lst", "A a\n# " + std::string(40000, 'c') + "\nB b\n").string();
    const CompactLoad refused = loadCompactAliasListAt(path.c_str(), nullptr, 0);
    EXPECT_EQ(refused.list, nullptr);
    EXPECT_TRUE(refused.otherShape);
}

TEST(CompactAliasList, AMissingFileIsNoListRatherThanAnotherShape) {
    LocaleTree tree;
    const std::string path = (tree.root() / "missing.lst").string();
    const CompactLoad missing = loadCompactAliasListAt(path.c_str(), nullptr, 0);
    EXPECT_EQ(missing.list, nullptr);
    EXPECT_FALSE(missing.otherShape);
}

// Either allocation (the piece, the list) failing leaves no list, as the
// general load's failing block does: a text in shape is never read twice.
TEST(CompactAliasList, AFailedAllocationIsNoListRatherThanAnotherShape) {
    LocaleTree tree;
    const std::string path = tree.write("iconv.lst", "A a\nB b\n").string();
    for (const long failing : {0L, 1L}) {
        SCOPED_TRACE(testing::Message() << failing << " allocations before the failure");
        platform::faults::failAllocationAfter(failing);
        const CompactLoad load = loadCompactAliasListAt(path.c_str(), nullptr, 0);
        const bool delivered = platform::faults::allocationFailureDelivered();
        platform::faults::failAllocationAfter(-1);
        EXPECT_TRUE(delivered);
        EXPECT_EQ(load.list, nullptr);
        EXPECT_FALSE(load.otherShape);
    }
}

} // namespace
} // namespace corvid::test
