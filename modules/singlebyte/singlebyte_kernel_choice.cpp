// Which bulk kernels this process runs: picked once, at the first
// descriptor built, from a list ordered by priority. The best choice comes
// first; "plain", which leaves everything to the plain loops, comes last
// and runs everywhere.
#include <bit>
#include <iterator>

#include "singlebyte_exec.hpp"
#include "singlebyte_kernels.hpp"

namespace corvid::bundled {
namespace {

bool runsEverywhere() noexcept { return true; }

bool runsOnLittleEndianHosts() noexcept { return std::endian::native == std::endian::little; }

#if defined(__x86_64__)
// The compiler's CPU check also asks the operating system (XGETBV) whether
// it saves the wider registers, so a "yes" means the kernel can run.
bool cpuHasAvx512bw() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("popcnt");
}

bool cpuHasAvx2() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}
#endif

template <DecodeKernel decode, EncodeKernel encode>
constexpr SingleByteKernels kernels(const char *name, bool (*runsHere)() noexcept) {
    return {name, runsHere, decode, encode, decodeExec<decode>, encodeExec<encode>};
}

constexpr SingleByteKernels choices[] = {
#if defined(__x86_64__)
    kernels<x86::decodeAvx512bw, x86::encodeAvx512bw>("avx512bw", cpuHasAvx512bw),
    kernels<decodeBlocks, x86::encodeAvx2>("avx2", cpuHasAvx2),
#endif
    kernels<decodeBlocks, encodeBlocks>("blocks", runsOnLittleEndianHosts),
    kernels<decodeNothing, encodeNothing>("plain", runsEverywhere),
};

const SingleByteKernels &firstThatRuns() noexcept {
    for (const SingleByteKernels &choice : choices) {
        if (choice.runsHere()) {
            return choice;
        }
    }
    return choices[std::size(choices) - 1];
}

} // namespace

// A function-local static: asked once per process, thread-safe on first use.
const SingleByteKernels &chosenKernels() noexcept {
    static const SingleByteKernels &choice = firstThatRuns();
    return choice;
}

std::span<const SingleByteKernels> everySingleByteKernel() noexcept { return choices; }

} // namespace corvid::bundled
