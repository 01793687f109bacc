// The record sort: every shape of name against a plain reference sort, the
// eight-byte reads at the ends of name slots and of the block, and where the
// sort's scratch memory comes from.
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
#include "discovery/alias_record_sort.hpp"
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

    // The same list once more with the sort's scratch refused: the in-place
    // sort must give the same order of names.
    // A list already in order asks for no scratch at all.
    std::vector<std::string> fileOrder;
    for (const std::string &name : names) {
        fileOrder.push_back(name.c_str());
    }
    platform::faults::failAllocationAfter(1);
    const OwnedAliasList inPlace = buildFromText(text);
    const bool refused = platform::faults::allocationFailureDelivered();
    platform::faults::failAllocationAfter(-1);
    ASSERT_NE(inPlace, nullptr);
    EXPECT_EQ(refused, fileOrder != expected);
    EXPECT_EQ(namesOf(*inPlace), expected);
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
// (equal names included) and costs the block alone; one out of order, even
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
        if (row.inOrder) {
            EXPECT_EQ(recordsOf(*list), fileOrder);
            EXPECT_EQ(allocations, 1);
        } else {
            EXPECT_NE(recordsOf(*list), fileOrder);
            EXPECT_EQ(allocations, 2); // the block and the sort's keys
        }
    }
}

// ---- A block made by hand ------------------------------------------------------

// A block of exactly blockSize bytes whose slots carry bytes behind their
// NULs: the sort must read names only up to the NUL, and never past the
// block, whose last name fills its slot.
class HandMadeList {
public:
    HandMadeList(const std::vector<std::string> &names, std::uint32_t longestValue) {
        std::uint32_t longestName = 0;
        for (const std::string &name : names) {
            longestName = std::max(longestName, static_cast<std::uint32_t>(name.size()));
        }
        const std::uint32_t recordSize = longestName + longestValue + 2;
        bytes_ = sizeof(AliasList) + names.size() * recordSize;
        block_ = std::make_unique<unsigned char[]>(bytes_);
        std::memset(block_.get(), 0xA5, bytes_); // what no slot should show
        const AliasList header{0,           static_cast<std::uint32_t>(bytes_), recordSize,
                               sizeof(AliasList), static_cast<std::uint32_t>(names.size()), longestName,
                               longestValue};
        std::memcpy(block_.get(), &header, sizeof header);
        for (std::size_t i = 0; i < names.size(); ++i) {
            unsigned char *record = block_.get() + sizeof(AliasList) + i * recordSize;
            std::memcpy(record, names[i].data(), names[i].size());
            record[names[i].size()] = '\0';
            record[longestName + 1] = static_cast<unsigned char>('a' + i % 26); // a one-byte value
            if (longestValue > 0) {
                record[longestName + 2] = '\0';
            }
        }
    }
    AliasList *list() { return reinterpret_cast<AliasList *>(block_.get()); }

private:
    std::size_t bytes_ = 0;
    std::unique_ptr<unsigned char[]> block_;
};

TEST(RecordSortReads, StopAtEachNameAndAtTheBlocksEnd) {
    // Names of 1 to 19 bytes, the longest one last so that its slot reaches
    // the value slot that ends the block.
    std::vector<std::string> names;
    for (int length = 18; length >= 1; --length) {
        names.push_back(std::string(static_cast<std::size_t>(length), static_cast<char>('A' + length % 3)));
    }
    names.push_back(std::string(19, 'A'));
    HandMadeList made(names, 1);
    sortAliasRecords(made.list());
    EXPECT_EQ(namesOf(*made.list()), referenceOrder(names));
}

TEST(RecordSortReads, BytesBehindTheNulDoNotCount) {
    // "AB" with bytes behind its NUL must still sort before "ABA".
    HandMadeList made({"ABA", "AB", "ABAAAAAAAAAAAAAAAAA", "A"}, 1);
    sortAliasRecords(made.list());
    EXPECT_EQ(namesOf(*made.list()), (std::vector<std::string>{"A", "AB", "ABA", "ABAAAAAAAAAAAAAAAAA"}));
}

// ---- Where the scratch comes from ------------------------------------------------

TEST(RecordSortMemory, AListAlreadyInOrderNeedsNoScratch) {
    std::string text;
    for (int i = 100; i < 400; ++i) {
        text += "NAME" + std::to_string(i) + " v\n";
    }
    OwnedAliasList list;
    EXPECT_EQ(allocationsDuring([&] { list = buildFromText(text); }), 1); // the block alone
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(namesAscend(*list));
}

TEST(RecordSortMemory, UsesTheSpareMemoryWhenItServes) {
    HandMadeList made({"D", "C", "B", "A"}, 1);
    const std::size_t needed = 4 * 16 + made.list()->recordSize;
    // Heap memory, as the text buffer of a load is, so that its alignment serves.
    const auto spare = std::make_unique<std::uint64_t[]>(needed / 8 + 1);
    EXPECT_EQ(allocationsDuring([&] { sortAliasRecords(made.list(), spare.get(), needed); }), 0);
    EXPECT_EQ(namesOf(*made.list()), (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST(RecordSortMemory, BorrowsAHeapBlockWhenTheSpareIsTooSmallOrMisaligned) {
    const std::size_t needed = 4 * 16 + 4; // four keys and one record of 4 bytes
    const auto spare = std::make_unique<std::uint64_t[]>(needed / 8 + 2);
    struct Offer {
        void *spare;
        std::size_t bytes;
    };
    const Offer offers[] = {
        {nullptr, 0},
        {spare.get(), needed - 1},
        {reinterpret_cast<unsigned char *>(spare.get()) + 1, needed},
    };
    for (const Offer &offer : offers) {
        HandMadeList made({"D", "C", "B", "A"}, 1);
        ASSERT_EQ(made.list()->recordSize, 4u);
        EXPECT_EQ(allocationsDuring([&] { sortAliasRecords(made.list(), offer.spare, offer.bytes); }), 1);
        EXPECT_EQ(namesOf(*made.list()), (std::vector<std::string>{"A", "B", "C", "D"}));
    }
}

TEST(RecordSortMemory, ALoadSortsInItsSpentTextBuffer) {
    // A list in no order whose text is larger than the sort's keys: the load
    // allocates the text buffer and the block, and nothing for the sort.
    std::string text;
    for (int i = 400; i > 100; --i) {
        text += "NAME" + std::to_string(i) + " value-" + std::to_string(i) + "\n";
    }
    LocaleTree tree;
    tree.write("iconv/iconv.lst", text);
    const std::string directory = tree.rootText();
    const std::string relative = std::string(1, separator) + "iconv" + separator + "iconv.lst";
    AliasList *list = nullptr;
    EXPECT_EQ(allocationsDuring([&] {
                  EXPECT_EQ(loadAliasList(directory.c_str(), static_cast<std::uint32_t>(directory.size()),
                                          relative.c_str(), &list),
                            aliasLoaded);
              }),
              2);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->recordCount, 300u);
    EXPECT_TRUE(namesAscend(*list));
    freeAliasList(&list);
}

} // namespace
} // namespace corvid::test
