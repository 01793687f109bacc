// Loading list files: the path, the file's faults, the heap's faults, and
// sizes the header cannot describe.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "alias_list_fixtures.hpp"
#include "platform/fault_injection.hpp"
#include "support/locale_tree.hpp"

#if !defined(_WIN32)
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define CORVID_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature. The call needs an #if of its own, because a
// compiler without that macro could not parse it on the #elif line.
#define CORVID_TEST_ASAN 1
#endif
#endif

#ifdef CORVID_TEST_ASAN
// A directory where the list should be reports an absurd size; the load asks
// the heap for it and must see the heap's null, not AddressSanitizer's abort.
extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options() {
    return "allocator_may_return_null=1";
}
#endif

namespace corvid::test {
namespace {

// The leading separator belongs to this part: the load puts it straight behind the directory, so
// the two lengths simply add up.
const std::string listPath = std::string(1, separator) + "iconv" + separator + "iconv.lst";

// A handle value that no load produces, to see whether the handle was written.
AliasList *const unwritten = reinterpret_cast<AliasList *>(alignof(AliasList) * 16);

// The list is a raw handle that the test must free itself, and only when status is aliasLoaded;
// after a failure it still holds `unwritten`, which points at no list and must not be freed.
struct Loaded {
    int status;
    AliasList *list;
};

Loaded loadFrom(const std::string &directory, const std::string &relative = listPath) {
    // The handle starts at the marker, so a failing load that wrote anything to it, even null, is
    // noticed.
    Loaded result{0, unwritten};
    result.status = loadAliasList(directory.c_str(), static_cast<std::uint32_t>(directory.size()), relative.c_str(),
                                  &result.list);
    return result;
}

TEST(AliasListLoad, ReadsTheFileIntoSortedRecords) {
    LocaleTree tree;
    // One text mixes CRLF line ends, a comment line, a comment behind a value, names out of order
    // and a last line without a line end.
    tree.write("iconv/iconv.lst", "# modules\r\nZ_A z.so\r\nB_C bc.so # comment\r\nA_B ab.so");
    Loaded loaded = loadFrom(tree.rootText());
    ASSERT_EQ(loaded.status, aliasLoaded);
    ASSERT_NE(loaded.list, unwritten);
    ASSERT_NE(loaded.list, nullptr);
    EXPECT_EQ(recordsOf(*loaded.list),
              (std::vector<AliasEntry>{{"A_B", "ab.so"}, {"B_C", "bc.so"}, {"Z_A", "z.so"}}));
    const char *value = nullptr;
    EXPECT_EQ(lookupAlias("B_C", &value, loaded.list), aliasFound);
    EXPECT_STREQ(value, "bc.so");
    // `value` points into the list's block, so it must not be read after this.
    freeAliasList(&loaded.list);
}

TEST(AliasListLoad, FailuresGiveOneAndLeaveTheHandleAlone) {
    struct FailureCase {
        const char *what;
        const char *relative; // written under the tree, or null for nothing
        const char *bytes;
    };
    // A null path leaves the tree empty. Writing iconv.lst/inner makes iconv.lst itself a
    // directory, so the path exists but is no file.
    const std::vector<FailureCase> cases = {
        {"missing file", nullptr, nullptr},
        {"empty file", "iconv/iconv.lst", ""},
        {"a directory where the file should be", "iconv/iconv.lst/inner", "A a\n"},
    };
    for (const FailureCase &row : cases) {
        SCOPED_TRACE(row.what);
        LocaleTree tree;
        if (row.relative != nullptr) {
            tree.write(row.relative, row.bytes);
        }
        // Counted before the load and compared after it, so a block that the failing path forgot
        // to release shows as a difference.
        const long liveBefore = platform::faults::allocationsLive();
        const Loaded loaded = loadFrom(tree.rootText());
        EXPECT_EQ(loaded.status, aliasNotLoaded);
        EXPECT_EQ(loaded.list, unwritten);
        EXPECT_EQ(platform::faults::allocationsLive(), liveBefore);
    }
}

TEST(AliasListLoad, ContentWithoutEntriesLoadsAsAnEmptyList) {
    LocaleTree tree;
    // A name with no value behind it makes no entry, so this list is empty though its file is not.
    // A file of no bytes fails to load instead.
    tree.write("iconv/iconv.lst", "\n# nothing but comments\n   \nLONELYNAME\n");
    Loaded loaded = loadFrom(tree.rootText());
    ASSERT_EQ(loaded.status, aliasLoaded);
    EXPECT_EQ(loaded.list->recordCount, 0u);
    EXPECT_EQ(loaded.list->blockSize, loaded.list->headerSize); // the text, and no entry behind it
    // Starts non-null, so the null found below must have been written by the lookup.
    const char *value = "untouched";
    EXPECT_EQ(lookupAlias("LONELYNAME", &value, loaded.list), aliasNotFound);
    EXPECT_EQ(value, nullptr);
    freeAliasList(&loaded.list);
}

TEST(AliasListLoad, UsesOnlyTheFirstDirectoryLengthBytes) {
    // The open passes its path buffer, which already holds more behind the directory.
    LocaleTree tree;
    tree.write("iconv/iconv.lst", "K v\n");
    const std::string directory = tree.rootText();
    // A load that went by the NUL instead of the length would look for the list below
    // ISO8859-1_ISO8859-15 and fail.
    const std::string buffer = directory + separator + "iconv" + separator + "ISO8859-1_ISO8859-15";
    Loaded loaded{0, unwritten};
    loaded.status = loadAliasList(buffer.c_str(), static_cast<std::uint32_t>(directory.size()), listPath.c_str(),
                                  &loaded.list);
    ASSERT_EQ(loaded.status, aliasLoaded);
    EXPECT_EQ(recordsOf(*loaded.list), (std::vector<AliasEntry>{{"K", "v"}}));
    freeAliasList(&loaded.list);
}

// The directory padded with "./" steps to exactly `length` bytes.
std::string paddedDirectory(const std::string &root, std::size_t length) {
    std::string directory = root;
    // Each step adds two bytes and still names the same directory, so at most one byte remains to
    // be filled. A root of 20 bytes padded to 25 takes two steps to 24 and then one separator. A
    // root already longer than `length` comes back unchanged.
    while (directory.size() + 2 <= length) {
        directory += separator;
        directory += '.';
    }
    if (directory.size() < length) {
        directory += separator; // a doubled separator reads as one
    }
    return directory;
}

TEST(AliasListLoad, PathOfExactly1024BytesWithItsNulLoadsAndOneMoreIsRefused) {
    LocaleTree tree;
    tree.write("iconv/iconv.lst", "K v\n");
    // The 1024 bytes include the NUL, so both parts together may take 1023. listPath has 16, which
    // leaves 1007 for the directory.
    const std::size_t fitting = 1023 - listPath.size();
    // Padding can only lengthen the root, so a temporary directory that is too long already would
    // spoil both halves of the test.
    ASSERT_LT(tree.rootText().size() + 2, fitting);

    const long liveBefore = platform::faults::allocationsLive();
    // The padded path still names the list written above, so its length is the only reason to
    // refuse it.
    const Loaded tooLong = loadFrom(paddedDirectory(tree.rootText(), fitting + 1));
    EXPECT_EQ(tooLong.status, aliasNotLoaded);
    EXPECT_EQ(tooLong.list, unwritten);
    EXPECT_EQ(platform::faults::allocationsLive(), liveBefore);

#ifdef _WIN32
    // The refusal above has been checked by now; only the fitting path is left out.
    GTEST_SKIP() << "the host's file functions refuse paths this long";
#else
    Loaded fits = loadFrom(paddedDirectory(tree.rootText(), fitting));
    ASSERT_EQ(fits.status, aliasLoaded);
    EXPECT_EQ(recordsOf(*fits.list), (std::vector<AliasEntry>{{"K", "v"}}));
    freeAliasList(&fits.list);
#endif
}

TEST(AliasListLoad, OversizedPathPartsAreRefusedBeforeTheyAreRead) {
    // Each directory text is an exact-size heap block holding only
    // `available` bytes: a length beyond them must be refused before any copy.
    struct PathCase {
        const char *what;
        std::size_t available;
        std::uint32_t directoryLength;
        std::size_t relativeLength;
    };
    // A directory of 1023 bytes with one byte behind it needs 1025 with the NUL, one too many, and
    // so does one byte with 1023 behind it. The length 0xFFFFFFFF catches a sum taken in 32 bits:
    // adding 1 would wrap it to 0, which seems to fit.
    const std::vector<PathCase> cases = {
        {"directory length 1024", 1024, 1024, 1},
        {"directory length 1023 with a one-byte relative path", 1023, 1023, 1},
        {"directory length far beyond its text", 8, 0xFFFFFFFFu, 1},
        {"directory length just past the buffer", 8, 0x80000000u, 1},
        {"relative path of 1023 bytes", 1, 1, 1023},
        {"relative path of 100000 bytes", 0, 0, 100000},
    };
    for (const PathCase &row : cases) {
        SCOPED_TRACE(row.what);
        const auto directory = std::make_unique<char[]>(row.available == 0 ? 1 : row.available);
        // Filled to the last byte with no NUL behind it, so a load that searched for the end of
        // the directory would run off the block.
        std::memset(directory.get(), 'd', row.available);
        const auto relative = std::make_unique<char[]>(row.relativeLength + 1);
        std::memset(relative.get(), 'r', row.relativeLength);
        relative[row.relativeLength] = '\0';
        AliasList *list = unwritten;
        EXPECT_EQ(loadAliasList(directory.get(), row.directoryLength, relative.get(), &list), aliasNotLoaded);
        EXPECT_EQ(list, unwritten);
    }
}

TEST(AliasListLoad, NullArgumentsAreRefused) {
    AliasList *list = unwritten;
    // This call and the next share one handle, checked after both. The last call has no handle at
    // all, so its status is all there is to see.
    EXPECT_EQ(loadAliasList(nullptr, 4, listPath.c_str(), &list), aliasNotLoaded);
    EXPECT_EQ(loadAliasList("/tmp", 4, nullptr, &list), aliasNotLoaded);
    EXPECT_EQ(list, unwritten);
    EXPECT_EQ(loadAliasList("/tmp", 4, listPath.c_str(), nullptr), aliasNotLoaded);
}

// Runs `work` with the (n+1)-th allocation from now failing; reports whether
// the failure was delivered.
template <typename Work> bool withAllocationFailing(long successfulAllocations, Work work) {
    platform::faults::failAllocationAfter(successfulAllocations);
    work();
    const bool delivered = platform::faults::allocationFailureDelivered();
    // Disarms the injection. A failure that `work` never reached would otherwise strike some later
    // allocation outside it.
    platform::faults::failAllocationAfter(-1);
    return delivered;
}

// The names stand in descending order, so each entry has to change its place to match
// unsortedListEntries.
const char *const unsortedList = "Z_A z\nM_N m\nB_C b\nA_B a\n";
const std::vector<AliasEntry> unsortedListEntries = {{"A_B", "a"}, {"B_C", "b"}, {"M_N", "m"}, {"Z_A", "z"}};

TEST(AliasListLoad, FailedBlockAllocationGivesOneAndLeaksNothing) {
    LocaleTree tree;
    tree.write("iconv/iconv.lst", unsortedList);
    // The list block, which the file is read into, is the load's only allocation.
    for (const long failing : {0L}) {
        SCOPED_TRACE(failing);
        const long liveBefore = platform::faults::allocationsLive();
        Loaded loaded{0, unwritten};
        // The failure must have been delivered; otherwise the load never asked for memory and the
        // checks below would prove nothing.
        EXPECT_TRUE(withAllocationFailing(failing, [&] { loaded = loadFrom(tree.rootText()); }));
        EXPECT_EQ(loaded.status, aliasNotLoaded);
        EXPECT_EQ(loaded.list, unwritten);
        EXPECT_EQ(platform::faults::allocationsLive(), liveBefore);
    }
}

TEST(AliasListLoad, EveryAllocationFailingInTurnLeaksNothing) {
    LocaleTree tree;
    tree.write("iconv/iconv.lst", unsortedList);
    const long liveBefore = platform::faults::allocationsLive();
    // Each round lets one more allocation succeed, until a load ends before it reaches the failing
    // one. With a single allocation, round 0 fails and round 1 loads and ends the loop. The test
    // needs no change if the load comes to allocate more often.
    for (long failing = 0;; ++failing) {
        SCOPED_TRACE(failing);
        Loaded loaded{0, unwritten};
        const bool delivered = withAllocationFailing(failing, [&] { loaded = loadFrom(tree.rootText()); });
        // The status decides here, not `delivered`: a load may get over a failed allocation, but
        // then it must give the complete list.
        if (loaded.status == aliasLoaded) {
            EXPECT_EQ(recordsOf(*loaded.list), unsortedListEntries);
            freeAliasList(&loaded.list);
        } else {
            EXPECT_EQ(loaded.status, aliasNotLoaded);
            EXPECT_EQ(loaded.list, unwritten);
        }
        // Checked after either branch, when a loaded list has been freed again, so each round must
        // end at the count it began with.
        EXPECT_EQ(platform::faults::allocationsLive(), liveBefore);
        // With no failure delivered the load ran undisturbed, so it has no excuse for not
        // succeeding.
        if (!delivered) {
            EXPECT_EQ(loaded.status, aliasLoaded);
            break;
        }
    }
}

TEST(AliasListBuild, FailedBlockAllocationGivesNullAndLeaksNothing) {
    const long liveBefore = platform::faults::allocationsLive();
    // The owner frees the list should the build succeed against expectation.
    OwnedAliasList list;
    EXPECT_TRUE(withAllocationFailing(0, [&] { list.reset(buildAliasList(
                                                   reinterpret_cast<const unsigned char *>(unsortedList),
                                                   std::strlen(unsortedList))); }));
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(platform::faults::allocationsLive(), liveBefore);
}

TEST(AliasListBuild, BlockSizesBeyondThirtyTwoBitsAreRefused) {
    struct SizeCase {
        std::uint64_t recordCount;
        std::uint64_t textBytes;
        std::optional<std::uint32_t> blockSize;
    };
    constexpr std::uint64_t word = 0xFFFFFFFFu;
    // A block takes 28 bytes of header, 8 for each record and the text: 3 records and 35 bytes
    // make 87. The fifth row is the largest count that fits without text, 536870908 records,
    // ending 3 bytes below the limit. In the last row a plain 64-bit sum would wrap round to 19
    // and look valid, so the parts have to be checked before they are added.
    const std::vector<SizeCase> cases = {
        {0, 0, 28},
        {3, 35, 28 + 3 * 8 + 35},
        {1, word - 36, 0xFFFFFFFFu}, // exactly fills the word
        {1, word - 35, std::nullopt}, // one byte more
        {(word - 28) / 8, 0, 28 + ((word - 28) / 8) * 8},
        {word, 0, std::nullopt},
        {word + 1, 0, std::nullopt},
        {0, word + 1, std::nullopt},
        {~std::uint64_t{0}, ~std::uint64_t{0}, std::nullopt},
    };
    for (const SizeCase &row : cases) {
        SCOPED_TRACE(testing::Message() << row.recordCount << " entries, " << row.textBytes << " bytes of text");
        EXPECT_EQ(aliasBlockSize(row.recordCount, row.textBytes), row.blockSize);
    }
}

// One entry with a 1 MiB value and 4,000 short entries: records as wide as
// the widest would take 4 GB; the block takes a few bytes more than the file.
std::string oneHugeValueList() {
    std::string text = "BIG " + std::string(std::size_t{1} << 20, 'v') + "\n";
    for (int i = 0; i < 4000; ++i) {
        text += "NAME" + std::to_string(i) + " value" + std::to_string(i) + "\n";
    }
    return text;
}

TEST(AliasListLoad, OneHugeValueAmongShortEntriesCostsAboutTheFile) {
    LocaleTree tree;
    const std::string text = oneHugeValueList();
    tree.write("iconv/iconv.lst", text);
    const long liveBefore = platform::faults::allocationsLive();
    Loaded loaded = loadFrom(tree.rootText());
    ASSERT_EQ(loaded.status, aliasLoaded);
    EXPECT_EQ(loaded.list->recordCount, 4001u);
    // The header, the text, 8 bytes for each of the 4001 entries and 4 bytes to spare: the long
    // value is paid for once, not once per record.
    EXPECT_LE(loaded.list->blockSize, 28 + text.size() + 4 + 4001 * 8);
    const char *value = nullptr;
    ASSERT_EQ(lookupAlias("BIG", &value, loaded.list), aliasFound);
    EXPECT_EQ(std::strlen(value), std::size_t{1} << 20);
    ASSERT_EQ(lookupAlias("NAME3999", &value, loaded.list), aliasFound);
    EXPECT_STREQ(value, "value3999");
    freeAliasList(&loaded.list);
    EXPECT_EQ(platform::faults::allocationsLive(), liveBefore);
}

#if !defined(_WIN32)
// A sparse file of 2 GiB (all NUL bytes but one entry at its start) is
// larger than any list may be: it is refused by its size, before anything
// is allocated or read.
TEST(AliasListLoad, SparseFileOfTwoGigabytesIsRefusedWithoutReading) {
    LocaleTree tree;
    const std::string path = tree.write("iconv/iconv.lst", "A a\n").string();
    // The shift is done in off_t because 2 << 30 does not fit a 32-bit int. Growing a file this
    // way adds NUL bytes without writing them, though a file system may refuse, and then the test
    // is skipped.
    if (truncate(path.c_str(), off_t{2} << 30) != 0) {
        GTEST_SKIP() << "this file system cannot make a 2 GiB sparse file";
    }
    // Counts allocations made, not those live: a block allocated and released again would leave
    // the live count as it was.
    const long madeBefore = platform::faults::allocationsMade();
    const Loaded loaded = loadFrom(tree.rootText());
    EXPECT_EQ(loaded.status, aliasNotLoaded);
    EXPECT_EQ(loaded.list, unwritten);
    EXPECT_EQ(platform::faults::allocationsMade(), madeBefore);
}

// A list one byte larger than the largest allowed is refused by its size alone.
TEST(AliasListLoad, ListOneByteOverTheLargestSizeIsRefused) {
    LocaleTree tree;
    const std::string path = tree.write("iconv/iconv.lst", "A a\n").string();
    // One byte over the bound, so a check that is off by one shows here, where the 2 GiB file
    // would not reveal it.
    if (truncate(path.c_str(), static_cast<off_t>(largestAliasListFile + 1)) != 0) {
        GTEST_SKIP() << "this file system cannot make a sparse file of that size";
    }
    const long madeBefore = platform::faults::allocationsMade();
    EXPECT_EQ(loadFrom(tree.rootText()).status, aliasNotLoaded);
    EXPECT_EQ(platform::faults::allocationsMade(), madeBefore);
}
#endif

} // namespace
} // namespace corvid::test
