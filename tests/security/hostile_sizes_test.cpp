// Outside input of any size: names of up to 100,000 bytes, a LOCPATH of
// thousands of elements, a 100 MB alias list, and files of random bytes.
// Each gives the specified result, without a crash and in time linear in
// its size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "corvid/iconv.h"
#include "support/child_process.hpp"
#include "support/locale_tree.hpp"
#include "support/table_bytes.hpp"

namespace corvid::test {
namespace {

std::string randomBytes(std::size_t length, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(length, '\0');
    for (char &byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

// The longer of the open's two paths, directory + "/iconvTab/" + the
// conversion name, may have 256 characters.
constexpr std::size_t longestPath = 256;
constexpr std::size_t tableFolderLength = 10;

TEST(HostileSizes, NamesOfAnyLength) {
    LocaleTree tree;
    tree.directory("d");
    expectChildPasses("HostileSizesChild.NamesOfAnyLength", (tree.root() / "d").string());
}

TEST(HostileSizesChild, NamesOfAnyLength) {
    CORVID_CHILD_ONLY();
    const std::size_t directoryLength = std::string(std::getenv("LOCPATH")).size();
    for (const std::size_t length : {0u, 1u, 100u, 200u, 245u, 246u, 259u, 260u, 4096u, 100'000u}) {
        SCOPED_TRACE("name of " + std::to_string(length) + " bytes");
        const std::string name(length, 'N');
        // The direct open's conversion name is the name, "_" and "B"; the
        // chain through UCS-2 that follows its failure opens the name to
        // UCS-2 first, whose conversion name, the name and "_UCS-2", is the
        // longest, and reports that half's error. (Which lengths fall between
        // the two depends on the temporary folder's length.)
        const bool tooLong = directoryLength + tableFolderLength + length + 6 > longestPath;
        EXPECT_EQ(iconvOpen("B", name.c_str()), ICONV_INVALID_HANDLE);
        EXPECT_EQ(iconvError(), tooLong ? ICONV_ENAMETOOLONG : ICONV_EINVAL);
        // As a target the name ends the search just the same, but then the
        // chain through UCS-2 is tried, and its first half, B to UCS-2,
        // finds nothing.
        EXPECT_EQ(iconvOpen(name.c_str(), "B"), ICONV_INVALID_HANDLE);
        EXPECT_EQ(iconvError(), ICONV_EINVAL);
    }
}

constexpr int manyDirectories = 3000;

std::string manyElementLocpath(const LocaleTree &tree) {
    std::string locpath;
    for (int i = 0; i < manyDirectories; ++i) {
        if (i > 0) {
            locpath += ';';
        }
        locpath += (tree.root() / ("e" + std::to_string(i))).string();
    }
    return locpath;
}

TEST(HostileSizes, LocpathOfThousandsOfElements) {
    LocaleTree tree;
    TableSpec fields;
    fields.map = upperCasingMap();
    tree.write(joinPath({"e" + std::to_string(manyDirectories - 1), "iconvTab", "A_B"}), tableBytes(fields));
    const std::string locpath = manyElementLocpath(tree);
    ASSERT_GT(locpath.size(), 100'000u);
    expectChildPasses("HostileSizesChild.LocpathOfThousandsOfElements", locpath);
}

TEST(HostileSizesChild, LocpathOfThousandsOfElements) {
    CORVID_CHILD_ONLY();
    // Found in the last directory of the path.
    IconvHandle cd = iconvOpen("B", "A");
    ASSERT_NE(cd, ICONV_INVALID_HANDLE);
    EXPECT_EQ(iconvClose(cd), 0);
    // Found nowhere: every directory is searched, then the default one.
    EXPECT_EQ(iconvOpen("Y", "X"), ICONV_INVALID_HANDLE);
    EXPECT_EQ(iconvError(), ICONV_EINVAL);
}

// The full 100 MB in the plain build; a tenth of it under the sanitizers,
// which slow the parser some tenfold (the load is linear either way).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t aliasListBytes = 10u << 20;
#else
constexpr std::size_t aliasListBytes = 100u << 20;
#endif

TEST(HostileSizes, AliasListOfOneHundredMegabytes) {
    LocaleTree tree;
    std::string list;
    list.reserve(aliasListBytes + 64);
    std::mt19937 random(5);
    while (list.size() < aliasListBytes) {
        list += "K" + std::to_string(random()) + "_" + std::to_string(random()) + " V" + std::to_string(random()) + "\n";
    }
    list += "SMALL_BIG LOWER_UPPER\n";
    tree.write(joinPath({"d", "iconvTab", "iconv.lst"}), list);
    TableSpec fields;
    fields.map = upperCasingMap();
    tree.write(joinPath({"d", "iconvTab", "LOWER_UPPER"}), tableBytes(fields));
    expectChildPasses("HostileSizesChild.AliasListOfOneHundredMegabytes", (tree.root() / "d").string());
}

TEST(HostileSizesChild, AliasListOfOneHundredMegabytes) {
    CORVID_CHILD_ONLY();
    IconvHandle cd = iconvOpen("BIG", "SMALL");
    ASSERT_NE(cd, ICONV_INVALID_HANDLE);
    EXPECT_EQ(iconvClose(cd), 0);
}

TEST(HostileSizes, FilesOfRandomBytes) {
    LocaleTree tree;
    // Random tables with a valid type byte, and one without.
    for (int i = 0; i < 20; ++i) {
        std::string table = randomBytes(288 + static_cast<std::size_t>(i), static_cast<unsigned>(i));
        table[0] = i % 2 == 0 ? 's' : '2';
        tree.write(joinPath({"d", "iconvTab", "R" + std::to_string(i) + "_T"}), table);
    }
    tree.write(joinPath({"d", "iconvTab", "JUNK_T"}), randomBytes(5000, 99).replace(0, 1, "x"));
    tree.write(joinPath({"d", "iconvTab", "iconv.lst"}), randomBytes(1 << 20, 7));
    tree.write(joinPath({"d", "iconv", "iconv.lst"}), randomBytes(1 << 20, 8));
    // No token of the random alias file may begin with a capital letter, or
    // it could make the names above UCS-2 names.
    std::string aliases = randomBytes(1 << 20, 9);
    for (char &byte : aliases) {
        byte = (byte >= 'A' && byte <= 'Z') ? '0' : byte;
    }
    tree.write(joinPath({"d", "uconvTab", "ucs.als"}), aliases);
    expectChildPasses("HostileSizesChild.FilesOfRandomBytes", (tree.root() / "d").string());
}

TEST(HostileSizesChild, FilesOfRandomBytes) {
    CORVID_CHILD_ONLY();
    const std::string input = randomBytes(4096, 3);
    for (int i = 0; i < 20; ++i) {
        const std::string from = "R" + std::to_string(i);
        IconvHandle cd = iconvOpen("T", from.c_str());
        ASSERT_NE(cd, ICONV_INVALID_HANDLE) << from;
        std::string in = input;
        std::string out(input.size(), '\0');
        char *inPointer = in.data();
        char *outPointer = out.data();
        auto inLeft = static_cast<std::uint32_t>(in.size());
        auto outLeft = static_cast<std::uint32_t>(out.size());
        const std::int32_t result = iConv(cd, &inPointer, &inLeft, &outPointer, &outLeft);
        // A random marked table may refuse a byte; then the pointer stops at it.
        EXPECT_TRUE(result >= 0 || iconvError() == ICONV_EILSEQ);
        EXPECT_EQ(inLeft, outLeft);
        EXPECT_EQ(iconvClose(cd), 0);
    }
    EXPECT_EQ(iconvOpen("T", "JUNK"), ICONV_INVALID_HANDLE); // no table type: passed over
}

} // namespace
} // namespace corvid::test
