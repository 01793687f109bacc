// Every bundled module's init, and the example module's, called on one core
// from many threads at once, as opens in several threads call it: inits that
// fail store the core's error while others build descriptors from the same
// core. Under ThreadSanitizer (the thread preset) a plain read or write of
// the shared field is reported; everywhere, each descriptor must come out
// whole.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bundled_cores.hpp"
#include "bundled_fixture.hpp"

namespace corvid::bundled_test {
namespace {

struct InitNames {
    std::string tocode;
    std::string fromcode;
};

// For every module of the manifest, the inits it accepts: each of its
// codesets to and from UCS-2 (empty text) and, for a module that converts
// pairs directly, each codeset to the first.
std::map<std::string, std::vector<InitNames>> acceptedInits() {
    std::map<std::string, std::vector<InitNames>> inits;
    std::map<std::string, std::string> firstOfPairs;
    for (const ManifestCodeset &codeset : bundledManifest().codesets) {
        std::vector<InitNames> &names = inits[codeset.module];
        if (names.size() < 8) {
            names.push_back({"", codeset.canonical});
            names.push_back({codeset.canonical, ""});
        }
        if (!codeset.pairsModule.empty()) {
            const std::string &first = firstOfPairs.emplace(codeset.pairsModule, codeset.canonical).first->second;
            inits[codeset.pairsModule].push_back({first, codeset.canonical});
        }
    }
    return inits;
}

// Threads that each run `rounds` inits on `core`, every other one refused.
void initFromManyThreads(ConverterCore *core, const std::vector<InitNames> &accepted) {
    constexpr int threads = 8;
    constexpr int rounds = 200;
    std::atomic<int> broken{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int round = 0; round < rounds; ++round) {
                const InitNames &names = accepted[(t + round) % accepted.size()];
                const bool refused = round % 2 == 1;
                ConversionDescriptor *descriptor =
                    core->header.init(core, refused ? "NO-SUCH-CODESET" : names.tocode.c_str(),
                                      refused ? "NO-SUCH-CODESET" : names.fromcode.c_str());
                if (refused) {
                    broken += descriptor != nullptr;
                    continue;
                }
                if (descriptor == nullptr || descriptor->header.magic != CORVID_CONVERTER_MAGIC ||
                    descriptor->header.kind != CORVID_CONVERTER_KIND || descriptor->header.init != nullptr ||
                    descriptor->header.exec == nullptr || descriptor->header.error != 0) {
                    ++broken;
                    continue;
                }
                broken += descriptor->header.close(descriptor) != 0;
            }
        });
    }
    go = true;
    for (std::thread &worker : workers) {
        worker.join();
    }
    EXPECT_EQ(broken.load(), 0);
    EXPECT_EQ(__atomic_load_n(&core->header.error, __ATOMIC_RELAXED), CORVID_EINVAL) << "the last refusal stays";
}

TEST(ModuleInitRace, EveryBundledModuleInitsOnManyThreadsAtOnce) {
    const auto inits = acceptedInits();
    ASSERT_GE(inits.size(), 2u);
    for (const auto &[module, accepted] : inits) {
        SCOPED_TRACE(module);
        ConverterCore *core = bundledCore(module);
        ASSERT_NE(core, nullptr);
        initFromManyThreads(core, accepted);
    }
}

TEST(ModuleInitRace, TheExampleModuleInitsOnManyThreadsAtOnce) {
    ConverterCore *core = loadCore(CORVID_EXAMPLE_MODULE);
    ASSERT_NE(core, nullptr);
    // It serves one conversion whatever the names; only running out of
    // memory makes it refuse, so every init here succeeds.
    constexpr int threads = 8;
    std::vector<std::thread> workers;
    std::atomic<int> broken{0};
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int round = 0; round < 200; ++round) {
                ConversionDescriptor *descriptor = core->header.init(core, "UPPER", "ASCII");
                if (descriptor == nullptr || descriptor->header.error != 0 || descriptor->header.exec == nullptr) {
                    ++broken;
                    continue;
                }
                broken += descriptor->header.close(descriptor) != 0;
            }
        });
    }
    for (std::thread &worker : workers) {
        worker.join();
    }
    EXPECT_EQ(broken.load(), 0);
}

} // namespace
} // namespace corvid::bundled_test
