// Every allocation an open makes may fail, one at a time, on the table,
// alias, module and chain paths: each time the open either fails with
// ENOMEM (or with EINVAL when the failure cost it an alias list and with
// it the converter), or succeeds with a descriptor that converts and
// closes; nothing leaks either way. Every file the library reads may fail
// to open, seek, tell, size or read, with the outcome that failure has.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "corvid/iconv.h"
#include "platform/fault_injection.hpp"
#include "support/live_blocks.hpp"
#include "support/bridge_module.hpp"
#include "support/child_process.hpp"
#include "support/locale_tree.hpp"
#include "support/table_bytes.hpp"

namespace corvid::test {
namespace {

namespace faults = platform::faults;

struct Pair {
    const char *to;
    const char *from;
    std::string input;
    std::string expected;
};

// LOWER_UPPER by name, SMALL_BIG by the table alias list, ALPHA to UCS-2 by
// the module alias list, ALPHA to BETA through the chain.
const Pair tableByName{"UPPER", "LOWER", "abc", "ABC"};
const Pair tableByAlias{"BIG", "SMALL", "abc", "ABC"};
const Pair moduleByAlias{"UCS-2", "ALPHA", "ab", std::string("a\0b\0", 4)};
const Pair chain{"BETA", "ALPHA", "caf\xE9", "cafe"};

void writeTree(const LocaleTree &tree) {
    const auto directory = tree.directory("d");
    // A key that only a UCS-2 name leads to the bridge (the rest are added by the install).
    tree.write(joinPath({"d", "iconv", "iconv.lst"}), "ALPHA_UNICODELITTLE ucs2bridge\n");
    installUcs2Bridge(directory);
    TableSpec upper;
    upper.map = upperCasingMap();
    tree.write(joinPath({"d", "iconvTab", "LOWER_UPPER"}), tableBytes(upper));
    tree.write(joinPath({"d", "iconvTab", "iconv.lst"}), "SMALL_BIG LOWER_UPPER\n");
    tree.write(joinPath({"d", "uconvTab", "ucs.als"}), "UCS-2LE UNICODELITTLE\n");
}

std::string convertWhole(IconvHandle cd, std::string input) {
    std::string output(input.size() * 2, '\0');
    char *in = input.data();
    char *out = output.data();
    auto inLeft = static_cast<std::uint32_t>(input.size());
    auto outLeft = static_cast<std::uint32_t>(output.size());
    if (iConv(cd, &in, &inLeft, &out, &outLeft) == -1) {
        return "error " + std::to_string(iconvError());
    }
    output.resize(output.size() - outLeft);
    return output;
}

// The UCS-2 alias text, once read, stays allocated for the life of the
// process: the one block that may outlive an open.
bool aliasTextKept = false;

void sweepAllocations(const Pair &pair) {
    SCOPED_TRACE(std::string(pair.from) + " to " + pair.to);
    long liveBefore = liveOutsideTheListCache();
    std::set<std::size_t> sizesRefused;
    bool cleanOpen = false;
    for (long allowed = 0; !cleanOpen && allowed < 500; ++allowed) {
        faults::failAllocationAfter(allowed);
        IconvHandle cd = iconvOpen(pair.to, pair.from);
        const std::int32_t error = iconvError();
        const bool delivered = faults::allocationFailureDelivered();
        faults::failAllocationAfter(-1);
        if (delivered) {
            sizesRefused.insert(faults::failedAllocationSize());
        }
        if (cd == ICONV_INVALID_HANDLE) {
            EXPECT_TRUE(delivered) << "failed without a refused allocation, error " << error;
            EXPECT_TRUE(error == ICONV_ENOMEM || error == ICONV_EINVAL) << "error " << error;
        } else {
            EXPECT_EQ(convertWhole(cd, pair.input), pair.expected) << "after " << allowed << " allocations";
            EXPECT_EQ(iconvClose(cd), 0);
            cleanOpen = !delivered;
        }
        long live = liveOutsideTheListCache();
        if (live == liveBefore + 1 && !aliasTextKept) {
            aliasTextKept = true;
            liveBefore = live;
        }
        EXPECT_EQ(live, liveBefore) << "after " << allowed << " allocations";
    }
    EXPECT_TRUE(cleanOpen);
    std::string sizes;
    for (const std::size_t size : sizesRefused) {
        sizes += " " + std::to_string(size);
    }
    std::printf("%s to %s: %zu allocation sites refused (bytes:%s)\n", pair.from, pair.to, sizesRefused.size(),
                sizes.c_str());
}

TEST(FaultSweep, EveryAllocationOfAnOpen) {
    LocaleTree tree;
    writeTree(tree);
    expectChildPasses("FaultSweepChild.EveryAllocationOfAnOpen", (tree.root() / "d").string());
}

TEST(FaultSweepChild, EveryAllocationOfAnOpen) {
    CORVID_CHILD_ONLY();
    // The first questions about UCS-2 names load ucs.als, so its allocations
    // are swept with the first pair.
    for (const Pair *pair : {&tableByName, &tableByAlias, &moduleByAlias, &chain}) {
        sweepAllocations(*pair);
    }
}

struct FileFaultCase {
    const char *label;
    faults::FileFault fault;
    const char *pathPart;
    const Pair *pair;
    bool opens; // whether the open still finds a converter
};

// What each failure costs: a table that cannot be read is no table; an
// alias list that cannot be read is no list; either way the search goes on
// and, with nothing else on the path, ends with EINVAL.
const FileFaultCase fileFaultCases[] = {
    {"table open", faults::FileFault::openFails, "LOWER_UPPER", &tableByName, false},
    {"table short read", faults::FileFault::shortRead, "LOWER_UPPER", &tableByName, false},
    {"table read error", faults::FileFault::readError, "LOWER_UPPER", &tableByName, false},
    {"table list open", faults::FileFault::openFails, "iconvTab/iconv.lst", &tableByAlias, false},
    {"table list seek", faults::FileFault::seekFails, "iconvTab/iconv.lst", &tableByAlias, false},
    {"table list position", faults::FileFault::positionFails, "iconvTab/iconv.lst", &tableByAlias, false},
    {"table list short read", faults::FileFault::shortRead, "iconvTab/iconv.lst", &tableByAlias, false},
    {"table list read error", faults::FileFault::readError, "iconvTab/iconv.lst", &tableByAlias, false},
    {"module list open", faults::FileFault::openFails, "iconv/iconv.lst", &moduleByAlias, false},
    {"module list seek", faults::FileFault::seekFails, "iconv/iconv.lst", &moduleByAlias, false},
    {"module list short read", faults::FileFault::shortRead, "iconv/iconv.lst", &moduleByAlias, false},
    {"module list read error", faults::FileFault::readError, "iconv/iconv.lst", &moduleByAlias, false},
    // The table by name needs no list, so a broken one costs nothing.
    {"table list fails, table by name", faults::FileFault::readError, "iconvTab/iconv.lst", &tableByName, true},
};

std::string hostPath(std::string path) {
    for (char &byte : path) {
        if (byte == '/') {
            byte = separator;
        }
    }
    return path;
}

TEST(FileFaults, EachFileTheOpenReads) {
    LocaleTree tree;
    writeTree(tree);
    expectChildPasses("FileFaultsChild.EachFileTheOpenReads", (tree.root() / "d").string());
}

TEST(FileFaultsChild, EachFileTheOpenReads) {
    CORVID_CHILD_ONLY();
    // A first open loads ucs.als, whose text stays allocated.
    EXPECT_EQ(iconvClose(iconvOpen(tableByName.to, tableByName.from)), 0);
    const long liveBefore = liveOutsideTheListCache();
    for (const FileFaultCase &row : fileFaultCases) {
        SCOPED_TRACE(row.label);
        const std::string part = hostPath(row.pathPart);
        faults::injectFileFault(row.fault, part.c_str());
        IconvHandle cd = iconvOpen(row.pair->to, row.pair->from);
        const std::int32_t error = iconvError();
        const long delivered = faults::fileFaultsDelivered();
        faults::injectFileFault(faults::FileFault::none, "");
        if (row.opens) {
            EXPECT_EQ(delivered, 0) << "a list is read only when the name itself finds nothing";
            ASSERT_NE(cd, ICONV_INVALID_HANDLE);
            EXPECT_EQ(convertWhole(cd, row.pair->input), row.pair->expected);
            EXPECT_EQ(iconvClose(cd), 0);
        } else {
            EXPECT_GT(delivered, 0) << "the fault was never reached";
            EXPECT_EQ(cd, ICONV_INVALID_HANDLE);
            EXPECT_EQ(error, ICONV_EINVAL);
        }
        EXPECT_EQ(liveOutsideTheListCache(), liveBefore);
    }
}

// ucs.als: a failed size query looks on along the path; a failed open or
// read makes this load fail, so the name is no UCS-2 name until a later
// question loads the file.
TEST(FileFaults, TheUcs2AliasFile) {
    LocaleTree tree;
    writeTree(tree);
    expectChildPasses("FileFaultsChild.TheUcs2AliasFile", (tree.root() / "d").string());
}

TEST(FileFaultsChild, TheUcs2AliasFile) {
    CORVID_CHILD_ONLY();
    const std::string part = hostPath("uconvTab/ucs.als");
    for (const auto fault : {faults::FileFault::sizeQueryFails, faults::FileFault::openFails,
                             faults::FileFault::shortRead, faults::FileFault::readError}) {
        faults::injectFileFault(fault, part.c_str());
        // Without the file UNICODELITTLE is no UCS-2 name: the bridge is
        // found by its alias but refuses the name, and the open fails.
        EXPECT_EQ(iconvOpen("UNICODELITTLE", "ALPHA"), ICONV_INVALID_HANDLE);
        EXPECT_GT(faults::fileFaultsDelivered(), 0);
        faults::injectFileFault(faults::FileFault::none, "");
    }
    // Once the file reads, the name is UCS-2 and the bridge serves it.
    IconvHandle cd = iconvOpen("UNICODELITTLE", "ALPHA");
    ASSERT_NE(cd, ICONV_INVALID_HANDLE);
    EXPECT_EQ(convertWhole(cd, "ab"), std::string("a\0b\0", 4));
    EXPECT_EQ(iconvClose(cd), 0);
}

} // namespace
} // namespace corvid::test
