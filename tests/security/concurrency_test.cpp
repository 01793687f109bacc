// Many threads opening, converting and closing at once over shared modules,
// tables and the first load of "ucs.als": every thread gets its own results
// and its own error numbers. Run under ThreadSanitizer by the thread preset.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "corvid/iconv.h"
#include "support/bridge_module.hpp"
#include "support/child_process.hpp"
#include "support/locale_tree.hpp"
#include "support/table_bytes.hpp"

namespace corvid::test {
namespace {

constexpr int threadCount = 16;
constexpr int roundsPerThread = 40;

std::string convertOnce(IconvHandle cd, std::string input) {
    std::string output(input.size(), '\0');
    char *in = input.data();
    char *out = output.data();
    auto inLeft = static_cast<std::uint32_t>(input.size());
    auto outLeft = static_cast<std::uint32_t>(output.size());
    if (iConv(cd, &in, &inLeft, &out, &outLeft) == -1) {
        return "error " + std::to_string(iconvError());
    }
    return output;
}

TEST(Concurrency, ThreadsShareModulesTablesAndTheAliasLoad) {
    LocaleTree tree;
    const auto directory = tree.directory("d");
    installUcs2Bridge(directory);
    TableSpec upper;
    upper.map = upperCasingMap();
    tree.write(joinPath({"d", "iconvTab", "LOWER_UPPER"}), tableBytes(upper));
    tree.write(joinPath({"d", "uconvTab", "ucs.als"}), "UNICODELITTLE UCS-2LE\n");
    expectChildPasses("ConcurrencyChild.ThreadsShareModulesTablesAndTheAliasLoad", directory.string());
}

TEST(ConcurrencyChild, ThreadsShareModulesTablesAndTheAliasLoad) {
    CORVID_CHILD_ONLY();
    std::atomic<int> waiting{threadCount};
    std::atomic<int> failures{0};
    auto worker = [&](int id) {
        // Start together, so that the first open of every thread races for
        // the first load of the alias file.
        waiting.fetch_sub(1);
        while (waiting.load() > 0) {
            std::this_thread::yield();
        }
        errno = id; // each thread's error number is its own
        const std::string text = "thread " + std::to_string(id) + " caf\xE9";
        for (int round = 0; round < roundsPerThread; ++round) {
            IconvHandle table = iconvOpen("UPPER", "lower");
            IconvHandle chain = iconvOpen("BETA", "ALPHA");
            IconvHandle missing = iconvOpen("NOWHERE", "ALPHA");
            const int missingError = iconvError();
            bool ok = table != ICONV_INVALID_HANDLE && chain != ICONV_INVALID_HANDLE &&
                      missing == ICONV_INVALID_HANDLE && missingError == ICONV_EINVAL;
            if (ok) {
                errno = id;
                ok = convertOnce(table, "abc") == "ABC" && iconvError() == id &&
                     convertOnce(chain, text) == "thread " + std::to_string(id) + " cafe" && iconvError() == id;
            }
            // Names listed in ucs.als count as UCS-2: no fallback for them.
            ok = ok && iconvOpen("UNICODELITTLE", "NOWHERE") == ICONV_INVALID_HANDLE;
            if (table != ICONV_INVALID_HANDLE) {
                ok = iconvClose(table) == 0 && ok;
            }
            if (chain != ICONV_INVALID_HANDLE) {
                ok = iconvClose(chain) == 0 && ok;
            }
            if (!ok) {
                failures.fetch_add(1);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int id = 1; id <= threadCount; ++id) {
        threads.emplace_back(worker, 100 + id);
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
} // namespace corvid::test
