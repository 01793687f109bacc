// Which table kernel this process runs: picked once, at the first table
// descriptor built, from lists ordered by priority. The best choice comes
// first; the plain loop comes last and runs everywhere.
#include "converters/table_kernels.hpp"
#include "converters/table_kernels_x86.hpp"

#include <iterator>

namespace corvid {
namespace {

template <PlainTableKernel Kernel>
std::int32_t CORVID_CALL plainExec(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
                                   std::uint32_t *outbytesleft) {
    return convertByTableUsing(Kernel, cd, inbuf, inbytesleft, outbuf, outbytesleft);
}

template <MarkedTableKernel Kernel>
std::int32_t CORVID_CALL markedExec(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
                                    std::uint32_t *outbytesleft) {
    return convertByTableWithMarkersUsing(Kernel, cd, inbuf, inbytesleft, outbuf, outbytesleft);
}

bool runsEverywhere() noexcept { return true; }

#if defined(__x86_64__)
// The compiler's CPU check also asks the operating system (XGETBV) whether
// it saves the wider registers, so a "yes" means the kernel can run.
bool cpuHasAvx512bw() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("popcnt");
}

bool cpuHasAvx2() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}
#endif

// No 16-byte tier: on a Skylake-SP Xeon a 16-shuffle SSSE3 lookup made
// 0.7 GB/s against the plain loop's 1.0, and SSE2 marker tests around
// scalar lookups 0.9 GB/s against the plain marked loop's 1.1; a CPU with
// SSSE3 but no AVX2 is better served by the plain loops.
template <class Kernel>
struct KernelChoice {
    const char *name;
    bool (*runsHere)() noexcept;
    Kernel kernel;
    ConverterExecOperation exec;
};

constexpr KernelChoice<PlainTableKernel> plainChoices[] = {
#if defined(__x86_64__)
    {"avx512bw", cpuHasAvx512bw, x86::translatePlainAvx512bw, plainExec<x86::translatePlainAvx512bw>},
    {"avx2", cpuHasAvx2, x86::translatePlainAvx2, plainExec<x86::translatePlainAvx2>},
#endif
    {"plain", runsEverywhere, translatePlain, plainExec<translatePlain>},
};

constexpr KernelChoice<MarkedTableKernel> markedChoices[] = {
#if defined(__x86_64__)
    {"avx512bw", cpuHasAvx512bw, x86::translateMarkedAvx512bw, markedExec<x86::translateMarkedAvx512bw>},
    {"avx2", cpuHasAvx2, x86::translateMarkedAvx2, markedExec<x86::translateMarkedAvx2>},
#endif
    {"plain", runsEverywhere, translateMarked, markedExec<translateMarked>},
};

static_assert(std::size(plainChoices) <= maxTableKernels && std::size(markedChoices) <= maxTableKernels,
              "raise maxTableKernels with the lists");

template <class Kernel, std::size_t count>
const KernelChoice<Kernel> &firstThatRuns(const KernelChoice<Kernel> (&choices)[count]) noexcept {
    for (const KernelChoice<Kernel> &choice : choices) {
        if (choice.runsHere()) {
            return choice;
        }
    }
    return choices[count - 1];
}

template <class Kernel, std::size_t count>
TableKernelList<Kernel> thoseThatRun(const KernelChoice<Kernel> (&choices)[count]) noexcept {
    TableKernelList<Kernel> list;
    for (const KernelChoice<Kernel> &choice : choices) {
        if (choice.runsHere()) {
            list.entries[list.count++] = {choice.name, choice.kernel};
        }
    }
    return list;
}

// Function-local statics: asked once per process, thread-safe on first use.
const KernelChoice<PlainTableKernel> &plainChoice() noexcept {
    static const KernelChoice<PlainTableKernel> &choice = firstThatRuns(plainChoices);
    return choice;
}

const KernelChoice<MarkedTableKernel> &markedChoice() noexcept {
    static const KernelChoice<MarkedTableKernel> &choice = firstThatRuns(markedChoices);
    return choice;
}

} // namespace

PlainTableKernel plainTableKernel() noexcept { return plainChoice().kernel; }
MarkedTableKernel markedTableKernel() noexcept { return markedChoice().kernel; }

ConverterExecOperation selectPlainTableExec() noexcept { return plainChoice().exec; }
ConverterExecOperation selectMarkedTableExec() noexcept { return markedChoice().exec; }

TableKernelList<PlainTableKernel> availablePlainTableKernels() noexcept { return thoseThatRun(plainChoices); }
TableKernelList<MarkedTableKernel> availableMarkedTableKernels() noexcept { return thoseThatRun(markedChoices); }

} // namespace corvid
