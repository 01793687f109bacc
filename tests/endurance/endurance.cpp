// corvid_endurance [CYCLES]: opens, converts and closes CYCLES times (one
// million by default) over each kind of converter, a table, a module and a
// chain through UCS-2, and prints the resident memory and the library's
// live heap blocks before and after each kind. Memory must not grow.
//
// It builds its own locale tree and runs itself again with LOCPATH set,
// since the library reads LOCPATH when it is loaded.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(__linux__)
#include <unistd.h>
#endif

#include "corvid/iconv.h"
#include "platform/fault_injection.hpp"
#include "support/live_blocks.hpp"
#include "support/bridge_module.hpp"
#include "support/locale_tree.hpp"
#include "support/process.hpp"
#include "support/table_bytes.hpp"

namespace {

using namespace corvid::test;

long residentKilobytes() {
#if defined(__linux__)
    std::FILE *statm = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    long resident = 0;
    if (statm != nullptr) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
#else
    return -1;
#endif
}

bool cycle(const char *to, const char *from, const std::string &input, std::size_t outputSize) {
    IconvHandle cd = iconvOpen(to, from);
    if (cd == ICONV_INVALID_HANDLE) {
        return false;
    }
    std::string in = input;
    char output[64];
    char *inPointer = in.data();
    char *outPointer = output;
    auto inLeft = static_cast<std::uint32_t>(in.size());
    auto outLeft = static_cast<std::uint32_t>(outputSize);
    const bool converted = iConv(cd, &inPointer, &inLeft, &outPointer, &outLeft) != -1 && inLeft == 0;
    return iconvClose(cd) == 0 && converted;
}

int runCycles(long cycles) {
    struct Kind {
        const char *label;
        const char *to;
        const char *from;
        const char *input;
        std::size_t outputSize;
    };
    const Kind kinds[] = {
        {"table", "UPPER", "LOWER", "endurance", 9},
        {"module", "UCS-2", "ALPHA", "endurance", 18},
        {"chain", "BETA", "ALPHA", "endurance", 9},
    };
    int status = 0;
    for (const Kind &kind : kinds) {
        cycle(kind.to, kind.from, kind.input, kind.outputSize); // first loads, out of the count
        const long residentBefore = residentKilobytes();
        const long liveBefore = liveOutsideTheListCache();
        const auto start = std::chrono::steady_clock::now();
        long failures = 0;
        for (long i = 0; i < cycles; ++i) {
            failures += cycle(kind.to, kind.from, kind.input, kind.outputSize) ? 0 : 1;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const long residentAfter = residentKilobytes();
        const long liveAfter = liveOutsideTheListCache();
        std::printf("%-6s %ld cycles in %.1f s (%.2f us each), %ld failed; resident %ld kB -> %ld kB; "
                    "live heap blocks %ld -> %ld\n",
                    kind.label, cycles, seconds, seconds * 1e6 / static_cast<double>(cycles), failures,
                    residentBefore, residentAfter, liveBefore, liveAfter);
        if (failures != 0 || liveAfter != liveBefore) {
            status = 1;
        }
    }
    return status;
}

} // namespace

int main(int argc, char **argv) {
    const long cycles = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    if (std::getenv("CORVID_ENDURANCE_CHILD") != nullptr) {
        return runCycles(cycles);
    }
    LocaleTree tree;
    const auto directory = tree.directory("d");
    installUcs2Bridge(directory);
    TableSpec upper;
    upper.map = upperCasingMap();
    tree.write(joinPath({"d", "iconvTab", "LOWER_UPPER"}), tableBytes(upper));
#if defined(__linux__)
    const std::string self = "/proc/self/exe";
#else
    const std::string self = argv[0];
#endif
    const ProcessResult child = runProcess(self, {std::to_string(cycles)},
                                           {{"LOCPATH", directory.string()}, {"CORVID_ENDURANCE_CHILD", "1"}});
    std::fputs(child.output.c_str(), stdout);
    return child.exitCode;
}
