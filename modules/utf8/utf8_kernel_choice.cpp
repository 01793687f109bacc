// Which fast path this process's UTF-8 descriptors run: picked once, at the
// first descriptor built, from a list ordered by priority. The best choice
// comes first; the portable path runs everywhere, and the plain loop after
// it is there for the tests.
#include "utf8_kernels.hpp"

#include <iterator>

#include "utf8_exec.hpp"

namespace corvid::bundled {
namespace {

struct Utf8Choice {
    bool (*runsHere)() noexcept;
    Utf8Execs execs;
};

bool runsEverywhere() noexcept { return true; }

#if defined(__x86_64__)
// The compiler's CPU check also asks the operating system (XGETBV) whether
// it saves the wider registers, so a "yes" means the path can run.
bool cpuHasAvx2() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}
#endif

// No AVX-512BW entry: the same steps at 64 bytes, with mask registers but
// eight table masks a step inserted and extracted lane by lane, made 1.01 ns
// a character from UCS-2 and 0.91 to it on a Skylake-SP Xeon, against 0.64
// and 0.77 for the AVX2 path of the time.
constexpr Utf8Execs plainExecs{"plain", noFastPath, noFastPath, decodeExec<noFastPath>, encodeExec<noFastPath>};

constexpr Utf8Choice utf8Choices[] = {
#if defined(__x86_64__)
    {cpuHasAvx2, {"avx2", x86::decodeAvx2, x86::encodeAvx2, decodeExec<x86::decodeAvx2>, encodeExec<x86::encodeAvx2>}},
#endif
    {runsEverywhere,
     {"portable", portable::decodePortable, portable::encodePortable, decodeExec<portable::decodePortable>,
      encodeExec<portable::encodePortable>}},
    {runsEverywhere, plainExecs},
};

static_assert(std::size(utf8Choices) <= maxUtf8Execs, "raise maxUtf8Execs with the list");

const Utf8Execs &firstThatRuns() noexcept {
    for (const Utf8Choice &choice : utf8Choices) {
        if (choice.runsHere()) {
            return choice.execs;
        }
    }
    return plainExecs;
}

} // namespace

// A function-local static: asked once per process, thread-safe on first use.
const Utf8Execs &chosenUtf8Execs() noexcept {
    static const Utf8Execs &chosen = firstThatRuns();
    return chosen;
}

Utf8ExecList availableUtf8Execs() noexcept {
    Utf8ExecList list;
    for (const Utf8Choice &choice : utf8Choices) {
        if (choice.runsHere()) {
            list.entries[list.count++] = choice.execs;
        }
    }
    return list;
}

Utf8Execs plainUtf8Execs() noexcept { return plainExecs; }

} // namespace corvid::bundled
