// Searching a list: exact matches only, the halving order, long keys, and
// the handle's life.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "alias_list_fixtures.hpp"
#include "platform/fault_injection.hpp"

namespace corvid::test {
namespace {

using namespace std::string_literals;

// A value pointer that no lookup could produce, to see whether it was written.
const char untouchedMarker[] = "untouched";

struct LookupCase {
    const char *what;
    std::string text;
    std::string key;
    int status;
    const char *value; // null when not found
};

TEST(AliasListLookup, FindsOnlyEqualNames) {
    const std::string list = "ISO8859-1_ISO8859-15 8859-1.so\nABC abc\nABCDE abcde\nlower low\nUPPER up\n";
    const std::vector<LookupCase> cases = {
        {"equal name", list, "ISO8859-1_ISO8859-15", aliasFound, "8859-1.so"},
        {"equal short name among its extensions", list, "ABC", aliasFound, "abc"},
        {"equal long name", list, "ABCDE", aliasFound, "abcde"},
        {"name that is a prefix of the key", list, "ABCD", aliasNotFound, nullptr},
        {"name that begins with the key", list, "AB", aliasNotFound, nullptr},
        {"letter case differs: upper key, lower name", list, "LOWER", aliasNotFound, nullptr},
        {"letter case differs: lower key, upper name", list, "upper", aliasNotFound, nullptr},
        {"lower-case name with its exact key", list, "lower", aliasFound, "low"},
        {"key longer than the longest name", list, "ISO8859-1_ISO8859-15X", aliasNotFound, nullptr},
        {"empty key", list, "", aliasNotFound, nullptr},
        {"key before every name", list, "!", aliasNotFound, nullptr},
        {"key after every name", list, "\xff", aliasNotFound, nullptr},
        {"empty list", "# nothing\n", "ABC", aliasNotFound, nullptr},
        {"empty list, empty key", "", "", aliasNotFound, nullptr},
        {"name with a NUL inside matches its text before the NUL", "AB\0CD v\n"s, "AB", aliasFound, "v"},
        {"high-byte name", "\xc3\xa9T\xff e\n", "\xc3\xa9T\xff", aliasFound, "e"},
    };
    for (const LookupCase &row : cases) {
        SCOPED_TRACE(row.what);
        const OwnedAliasList built = buildFromText(row.text);
        ASSERT_NE(built, nullptr);
        const char *value = untouchedMarker;
        EXPECT_EQ(lookupAlias(row.key.c_str(), &value, built.get()), row.status);
        if (row.value == nullptr) {
            EXPECT_EQ(value, nullptr);
        } else {
            ASSERT_NE(value, nullptr);
            EXPECT_STREQ(value, row.value);
        }
    }
}

TEST(AliasListLookup, ValuePointsIntoTheListAtItsEntry) {
    const OwnedAliasList list = buildFromText("NINEBYTES v\nA 12CHARVALUE!\n");
    ASSERT_NE(list, nullptr);
    const char *value = nullptr;
    // The text stands at byte 28 as the file held it, each token ended by a
    // NUL in place of the white space behind it; sorted, "A" is entry 0 and
    // "NINEBYTES" entry 1.
    ASSERT_EQ(lookupAlias("NINEBYTES", &value, list.get()), aliasFound);
    EXPECT_EQ(value, reinterpret_cast<const char *>(list.get()) + 28 + 10);
    EXPECT_EQ(value, aliasValueAt(list.get(), 1));
    ASSERT_EQ(lookupAlias("A", &value, list.get()), aliasFound);
    EXPECT_EQ(value, reinterpret_cast<const char *>(list.get()) + 28 + 14);
    EXPECT_EQ(value, aliasValueAt(list.get(), 0));
}

TEST(AliasListLookup, NullListGivesThreeAndNullsTheValue) {
    const char *value = untouchedMarker;
    EXPECT_EQ(lookupAlias("ABC", &value, nullptr), aliasNoList);
    EXPECT_EQ(value, nullptr);
}

TEST(AliasListLookup, KeysLongerThanEveryNameAreNotFound) {
    // Each key lies in an exact-size heap block, so reading it too far shows
    // under AddressSanitizer.
    const OwnedAliasList list = buildFromText("A a\n");
    ASSERT_NE(list, nullptr);
    for (const std::size_t length : {std::size_t{3}, std::size_t{4}, std::size_t{5}, std::size_t{4096}}) {
        SCOPED_TRACE(length);
        const auto key = std::make_unique<char[]>(length + 1);
        std::memset(key.get(), 'A', length);
        key[length] = '\0';
        const char *value = untouchedMarker;
        EXPECT_EQ(lookupAlias(key.get(), &value, list.get()), aliasNotFound);
        EXPECT_EQ(value, nullptr);
    }
}

TEST(AliasListLookup, ProbesTheMiddleRecordRoundedDown) {
    // With equal names the probe order decides which record is found: the
    // first probe of a window of n is at index floor(n / 2) within it.
    struct ProbeCase {
        const char *what;
        const char *text;
        std::size_t foundRecord;
    };
    const std::vector<ProbeCase> cases = {
        {"three equal: first probe at 1", "K 1\nK 2\nK 3\n", 1},
        {"four equal: first probe at 2", "K 1\nK 2\nK 3\nK 4\n", 2},
        {"two equal: first probe at 1", "K 1\nK 2\n", 1},
        // K K M N O: probe 2 is M, the key is smaller, the window becomes
        // records 0 and 1, whose probe is at 1.
        {"smaller: window before the probe", "K 1\nK 2\nM m\nN n\nO o\n", 1},
        // A B C K K K: probe 3 is K and found at once.
        {"equal at the first probe", "A a\nB b\nC c\nK 1\nK 2\nK 3\n", 3},
        // A B C D K K: probe 3 is D, the key is greater, the window becomes
        // records 4 and 5, whose probe is at 4 + 1.
        {"greater: window after the probe", "A a\nB b\nC c\nD d\nK 1\nK 2\n", 5},
        // A K K K K Z Z: probe 3 is K.
        {"seven records", "A a\nK 1\nK 2\nK 3\nK 4\nZ z\nZ y\n", 3},
    };
    for (const ProbeCase &row : cases) {
        SCOPED_TRACE(row.what);
        const OwnedAliasList list = buildFromText(row.text);
        ASSERT_NE(list, nullptr);
        const char *value = nullptr;
        ASSERT_EQ(lookupAlias("K", &value, list.get()), aliasFound);
        EXPECT_EQ(value, aliasValueAt(list.get(), static_cast<std::uint32_t>(row.foundRecord)));
    }
}

std::string randomName(std::mt19937 &generator) {
    // Upper-case letters, digits, "-" and a few high bytes, 1 to 24 bytes.
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.\x80\xc3\xff";
    std::uniform_int_distribution<std::size_t> length(1, 24);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string name(length(generator), ' ');
    for (char &byte : name) {
        byte = alphabet[pick(generator)];
    }
    return name;
}

TEST(AliasListLookup, ThousandRandomNamesAreAllFoundAndOthersAreNot) {
    std::mt19937 generator(20240611);
    std::set<std::string> names;
    while (names.size() < 1000) {
        names.insert(randomName(generator));
    }
    // The file order is shuffled; the values tell the entries apart.
    std::vector<std::string> fileOrder(names.begin(), names.end());
    std::shuffle(fileOrder.begin(), fileOrder.end(), generator);
    std::string text;
    for (const std::string &name : fileOrder) {
        text += name + "\tto-" + name + "\r\n";
    }
    const OwnedAliasList list = buildFromText(text);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->recordCount, 1000u);
    EXPECT_TRUE(namesAscend(*list));

    for (const std::string &name : names) {
        const char *value = nullptr;
        ASSERT_EQ(lookupAlias(name.c_str(), &value, list.get()), aliasFound) << name;
        EXPECT_EQ(std::string(value), "to-" + name);
    }
    int absentTried = 0;
    while (absentTried < 1000) {
        const std::string candidate = randomName(generator);
        if (names.count(candidate) != 0) {
            continue;
        }
        ++absentTried;
        const char *value = untouchedMarker;
        ASSERT_EQ(lookupAlias(candidate.c_str(), &value, list.get()), aliasNotFound) << candidate;
        EXPECT_EQ(value, nullptr);
    }
}

TEST(AliasListLookup, ComparesInPlaceWithoutAllocating) {
    const OwnedAliasList list = buildFromText("A a\nB b\n");
    ASSERT_NE(list, nullptr);
    const long madeBefore = platform::faults::allocationsMade();
    const char *value = nullptr;
    EXPECT_EQ(lookupAlias("B", &value, list.get()), aliasFound);
    EXPECT_EQ(lookupAlias("C", &value, list.get()), aliasNotFound);
    EXPECT_EQ(lookupAlias("TOOLONGKEY", &value, list.get()), aliasNotFound);
    EXPECT_EQ(platform::faults::allocationsMade(), madeBefore);
}

TEST(AliasListRelease, FreeNullsTheHandleAndASecondFreeDoesNothing) {
    AliasList *list = buildFromText("A a\n").release();
    ASSERT_NE(list, nullptr);
    const long liveBefore = platform::faults::allocationsLive();
    freeAliasList(&list);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(platform::faults::allocationsLive(), liveBefore - 1);
    freeAliasList(&list);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(platform::faults::allocationsLive(), liveBefore - 1);
}

} // namespace
} // namespace corvid::test
