// Many threads opening, converting and closing at once over shared modules,
// tables and the first load of "ucs.als": every thread gets its own results
// and its own error numbers. Run under ThreadSanitizer by the thread preset.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "corvid/iconv.h"
#include "support/bridge_module.hpp"
#include "support/child_process.hpp"
#include "support/locale_tree.hpp"
#include "support/table_bytes.hpp"
#include "platform/platform.hpp"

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

#if !defined(_WIN32)
// Threads loading distinct module files at once, each also asking for the
// others' paths, so that the loader's list of objects is walked by one
// thread while another's dlopen adds to it. ThreadSanitizer cannot see the
// loader's own lock that orders the two; tests/thread-sanitizer.supp says
// why that report is not a race. (The walk is the POSIX loader's.)
TEST(Concurrency, ThreadsLoadingDistinctModulesAtOnce) {
    constexpr int loaders = 8;
    constexpr int moduleCount = 64;
    LocaleTree tree;
    const auto folder = tree.directory("modules");
    std::vector<std::string> paths;
    for (int i = 0; i < moduleCount; ++i) {
        // Paths of a multiple of 8 bytes put the name's terminating NUL in a
        // shadow cell of its own, where ThreadSanitizer reports the read.
        std::string path = (folder / ("copy" + std::to_string(i) + "-")).string();
        path.resize((path.size() + 7) / 8 * 8, 'x');
        std::filesystem::copy_file(ucs2BridgeModulePath(), path);
        paths.push_back(path);
    }
    std::atomic<int> failures{0};
    auto loader = [&](int id) {
        for (int i = id; i < moduleCount; i += loaders) {
            for (int k = 0; k < loaders; ++k) { // paths that other threads load now or later
                if (platform::loadModule(paths[static_cast<std::size_t>((i + 7 * k) % moduleCount)].c_str()) == nullptr) {
                    failures.fetch_add(1);
                }
            }
            if (platform::loadModule(paths[static_cast<std::size_t>(i)].c_str()) == nullptr) {
                failures.fetch_add(1);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int id = 0; id < loaders; ++id) {
        threads.emplace_back(loader, id);
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
}
#endif

} // namespace
} // namespace corvid::test
