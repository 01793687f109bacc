// Which fast path this process's multi-byte descriptors run: the list,
// best first, and the choice made once, at the first descriptor built.
// "portable" is the scalar fast path alone, which runs everywhere, so the
// normal choice never reaches "plain", the per-character loop, which is
// there for the tests and for CORVID_KERNEL=plain.
#include "multibyte_kernels.hpp"

#include "module_support.hpp"

namespace corvid::bundled::multibyte {
namespace {

using kernels::CpuFeature;

constexpr kernels::KernelEntry<MultiByteKernels> multiByteKernelList[] = {
#if defined(__x86_64__)
    {"avx512vbmi2",
     CpuFeature::avx512bw | CpuFeature::avx512vl | CpuFeature::avx512vbmi | CpuFeature::avx512vbmi2 | CpuFeature::bmi2 |
         CpuFeature::popcnt,
     {true, x86::decodeToUtf8Vbmi2, x86::decodeToUtf16leVbmi2, x86::encodeFromUtf8Vbmi2, x86::encodeFromUtf16leVbmi2}},
#endif
    {"portable", 0, {true, nullptr, nullptr, nullptr, nullptr}},
    {"plain", 0, {false, nullptr, nullptr, nullptr, nullptr}},
};
static_assert(kernels::isWellOrdered(multiByteKernelList), "best first, one name once, \"plain\" last");

} // namespace

const kernels::KernelEntry<MultiByteKernels> &chosenMultiByteKernels() noexcept {
    // A function-local static: chosen once per process, thread-safe on first use.
    static const kernels::KernelEntry<MultiByteKernels> &chosen =
        kernels::chooseKernel(multiByteKernelList, kernelSetting(), kernels::cpuFeatures());
    return chosen;
}

kernels::KernelList<MultiByteKernels> multiByteKernelsThatRun() noexcept {
    return kernels::kernelsThatRun(multiByteKernelList, kernels::cpuFeatures());
}

} // namespace corvid::bundled::multibyte
