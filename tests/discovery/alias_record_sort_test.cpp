// The order of a built list: every shape of name against a plain reference
// sort, and lists already in order kept as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "alias_list_fixtures.hpp"
#include "alias_text_model.hpp"
#include "platform/fault_injection.hpp"
#include "support/locale_tree.hpp"

namespace corvid::test {
namespace {

// Names in unsigned byte order up to their first NUL, as the search reads them.
std::vector<std::string> referenceOrder(std::vector<std::string> names) {
    for (std::string &name : names) {
        name = name.c_str();
    }
    std::sort(names.begin(), names.end()); // char_traits<char> compares as unsigned char
    return names;
}

std::vector<std::string> namesOf(const AliasList &list) {
    std::vector<std::string> names;
    for (const AliasEntry &entry : recordsOf(list)) {
        names.push_back(entry.first);
    }
    return names;
}

// One list shape: names made from an index and a random source.
struct ShapeCase {
    const char *name;
    std::string (*makeName)(int index, std::mt19937 &random);
};

std::string randomBytes(std::mt19937 &random, std::size_t length, unsigned char lowest) {
    std::uniform_int_distribution<int> byte(lowest, 0xFF);
    std::string text;
    while (text.size() < length) {
        const auto b = static_cast<unsigned char>(byte(random));
        if (!((b >= 0x09 && b <= 0x0D) || b == 0x20 || b == '#' || b == ';')) {
            text.push_back(static_cast<char>(b));
        }
    }
    return text;
}

const ShapeCase shapes[] = {
    // Names that differ early, of any byte a token may hold.
    {"AnyBytes",
     [](int, std::mt19937 &random) {
         return randomBytes(random, std::uniform_int_distribution<std::size_t>(1, 20)(random), 0x21);
     }},
    // Bytes from 0x80 up sort after ASCII.
    {"HighBytes", [](int, std::mt19937 &random) { return randomBytes(random, 3, 0x70); }},
    // Long shared beginnings of every length around the eight-byte steps, so
    // that ties are broken at every depth.
    {"SharedBeginnings",
     [](int index, std::mt19937 &random) {
         const std::size_t shared = std::uniform_int_distribution<std::size_t>(0, 33)(random);
         return std::string(shared, 'P') + std::to_string(index % 37);
     }},
    // Names that are beginnings of other names, ending on and around chunk edges.
    {"PrefixesOfEachOther",
     [](int index, std::mt19937 &) { return std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ").substr(0, 1 + index % 26); }},
    // Runs of equal names, short and long.
    {"EqualNames",
     [](int index, std::mt19937 &) {
         return index % 3 == 0 ? std::string("SAME") : std::string(40, 'L') + std::to_string(index % 4);
     }},
    // The generated lists' pattern: codeset spellings paired with UCS-2 names.
    {"CodesetPairs",
     [](int index, std::mt19937 &) {
         static const char *const ucs[] = {"UCS-2", "UCS-2LE", "UNICODELITTLE"};
         const std::string codeset = (index % 2 == 0 ? "ISO-8859-" : "WINDOWS-125") + std::to_string(index / 6);
         const std::string other = ucs[(index / 2) % 3];
         return index % 4 < 2 ? codeset + "_" + other : other + "_" + codeset;
     }},
    // A NUL inside a token ends the stored name.
    {"NulInsideTokens",
     [](int index, std::mt19937 &random) {
         std::string name = "N" + std::to_string(index % 50);
         name += '\0';
         return name + randomBytes(random, 5, 0x21);
     }},
};

struct SortCase {
    ShapeCase shape;
    int count;
};

void PrintTo(const SortCase &c, std::ostream *os) { *os << c.shape.name << "/" << c.count; }

class RecordSort : public ::testing::TestWithParam<SortCase> {};

TEST_P(RecordSort, OrdersLikeAPlainSortAndKeepsEveryRecord) {
    const SortCase &c = GetParam();
    std::mt19937 random(static_cast<unsigned>(c.count) * 7919u);
    std::string text;
    std::vector<std::string> names;
    std::multiset<AliasEntry> entries;
    for (int i = 0; i < c.count; ++i) {
        const std::string name = c.shape.makeName(i, random);
        const std::string value = "v" + std::to_string(i);
        text += name + " " + value + "\n";
        names.push_back(name);
        entries.emplace(name.c_str(), value);
    }
    const std::vector<std::string> expected = referenceOrder(names);

    const OwnedAliasList byKeys = buildFromText(text);
    ASSERT_NE(byKeys, nullptr);
    EXPECT_EQ(namesOf(*byKeys), expected);
    const std::vector<AliasEntry> records = recordsOf(*byKeys);
    EXPECT_EQ(std::multiset<AliasEntry>(records.begin(), records.end()), entries);
}

std::vector<SortCase> sortCases() {
    std::vector<SortCase> cases;
    for (const ShapeCase &shape : shapes) {
        for (const int count : {2, 3, 17, 1000}) {
            cases.push_back({shape, count});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Shapes, RecordSort, ::testing::ValuesIn(sortCases()), [](const auto &row) {
    return std::string(row.param.shape.name) + "_" + std::to_string(row.param.count);
});

TEST(RecordSortTies, AreBrokenAmongTheirOwnNamesOnly) {
    // The two A names tie in their first eight bytes and again in the next
    // eight, which equal the first eight bytes of the Z name behind them: the
    // Z name must not join their tie, or its "0" would sort before their "1".
    const OwnedAliasList list = buildFromText("ZZZZZZZZ0 z\nAAAAAAAAZZZZZZZZ2 b\nAAAAAAAAZZZZZZZZ1 a\n");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(namesOf(*list), (std::vector<std::string>{"AAAAAAAAZZZZZZZZ1", "AAAAAAAAZZZZZZZZ2", "ZZZZZZZZ0"}));
}

long allocationsDuring(const std::function<void()> &work) {
    const long before = platform::faults::allocationsMade();
    work();
    return platform::faults::allocationsMade() - before;
}

// ---- Lists already in order ---------------------------------------------------

struct OrderCase {
    const char *what;
    std::string text;
    bool inOrder; // as strcmp orders the stored names
};

// A list whose names already ascend keeps its records exactly in file order
// (equal names included); one out of order, even
// in its last pair only or in a way only unsigned bytes or lengths decide,
// comes out sorted.
TEST(RecordSortInOrder, KeepsFileOrderOrSortsAsStrcmpDecides) {
    using namespace std::string_literals;
    std::string ascending;
    for (int i = 100; i < 400; ++i) {
        ascending += "NAME" + std::to_string(i) + " v" + std::to_string(i) + "\n";
    }
    const std::vector<OrderCase> cases = {
        {"ascending", ascending, true},
        {"ascending but the last two swapped", ascending + "NAME401 a\nNAME400 b\n", false},
        {"equal names in a row", "A 1\nK 2\nK 3\nK 4\nZ 5\n", true},
        {"a name before the longer one it begins", "AB 1\nABC 2\n", true},
        {"a longer name before its beginning", "ABC 1\nAB 2\n", false},
        {"a high byte after ASCII", "A\x7f 1\nA\x80 2\n", true},
        {"a high byte before ASCII", "A\x80 1\nA\x7f 2\n", false},
        {"names that differ only behind a NUL", "AB\0Z 1\nAB\0A 2\nAB 3\n"s, true},
        {"a NUL making a longer token sort first", "AB\0ZZ 1\nAA 2\n"s, false},
        {"dropped names and comments do not count", "B 1\nA\n# Z\nC 2\n", true},
    };
    for (const OrderCase &row : cases) {
        SCOPED_TRACE(row.what);
        OwnedAliasList list;
        const long allocations = allocationsDuring([&] { list = buildFromText(row.text); });
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(namesAscend(*list));
        std::vector<AliasEntry> fileOrder;
        for (const auto &[name, value] : modelEntries(row.text)) {
            fileOrder.emplace_back(name.c_str(), value.c_str());
        }
        EXPECT_EQ(allocations, 1); // the block alone: the sort works in place
        if (row.inOrder) {
            EXPECT_EQ(recordsOf(*list), fileOrder);
        } else {
            EXPECT_NE(recordsOf(*list), fileOrder);
        }
    }
}

} // namespace
} // namespace corvid::test
