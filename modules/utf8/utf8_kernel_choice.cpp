// Which fast path this process's UTF-8 descriptors run: the list, best
// first, and the choice made once, at the first descriptor built. The
// portable path runs everywhere, so the normal choice never reaches
// "plain", the per-character loop after it, which is there for the tests
// and for CORVID_KERNEL=plain.
#include "utf8_kernels.hpp"

#include "utf8_exec.hpp"

namespace corvid::bundled {
namespace {

template <Utf8FastPath decode, Utf8FastPath encode>
constexpr Utf8Execs utf8Execs() noexcept {
    return {decode, encode, decodeExec<decode>, encodeExec<encode>};
}

// The AVX-512 entry is named for its family of registers like the other
// families' (one CORVID_KERNEL name forces them all), but it also needs
// VBMI's byte permutes and VBMI2's compress, which replace the AVX2 path's
// shuffle tables: the AVX2 steps at 64 bytes with those tables were slower
// than AVX2 itself.
constexpr kernels::KernelEntry<Utf8Execs> utf8ExecList[] = {
#if defined(__x86_64__)
    {"avx512bw", x86::avx512KernelNeeds, utf8Execs<x86::utf8ToUcs2Avx512, x86::ucs2ToUtf8Avx512>()},
    {"avx2", x86::avx2KernelNeeds, utf8Execs<x86::decodeAvx2, x86::encodeAvx2>()},
#endif
    {"portable", 0, utf8Execs<portable::decodePortable, portable::encodePortable>()},
    {"plain", 0, utf8Execs<noFastPath, noFastPath>()},
};
static_assert(kernels::isWellOrdered(utf8ExecList), "best first, one name once, \"plain\" last");

} // namespace

const kernels::KernelEntry<Utf8Execs> &chosenUtf8Execs() noexcept {
    // A function-local static: chosen once per process, thread-safe on first use.
    static const kernels::KernelEntry<Utf8Execs> &chosen =
        kernels::chooseKernel(utf8ExecList, kernelSetting(), kernels::cpuFeatures());
    return chosen;
}

kernels::KernelList<Utf8Execs> utf8ExecsThatRun() noexcept {
    return kernels::kernelsThatRun(utf8ExecList, kernels::cpuFeatures());
}

} // namespace corvid::bundled
