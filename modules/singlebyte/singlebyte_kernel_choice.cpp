// Which bulk kernels this process runs: the list, best first, "plain"
// (which leaves everything to the plain loops) last, and the choice made
// once, at the first descriptor built.
#include "singlebyte_exec.hpp"
#include "singlebyte_kernels.hpp"

namespace corvid::bundled {
namespace {

using kernels::CpuFeature;

template <DecodeKernel decode, EncodeKernel encode, DirectFastPath toUtf8, DirectFastPath fromUtf8>
constexpr SingleByteKernels singleByteKernels() noexcept {
    return {decode, encode, decodeExec<decode>, encodeExec<encode>,
            toUtf8, fromUtf8, toUtf8Exec<toUtf8>, fromUtf8Exec<fromUtf8>};
}

constexpr kernels::KernelEntry<SingleByteKernels> singleByteKernelList[] = {
#if defined(__x86_64__)
    {"avx512vbmi2",
     CpuFeature::avx512bw | CpuFeature::avx512vl | CpuFeature::avx512vbmi | CpuFeature::avx512vbmi2 |
         CpuFeature::avx2 | CpuFeature::popcnt,
     singleByteKernels<x86::decodeAvx512vbmi, x86::encodeAvx512bw, x86::toUtf8Avx512vbmi2, x86::fromUtf8Avx512vbmi2>()},
    {"avx512bw", CpuFeature::avx512bw | CpuFeature::avx512vl | CpuFeature::avx2 | CpuFeature::popcnt,
     singleByteKernels<x86::decodeAvx512bw, x86::encodeAvx512bw, x86::toUtf8Avx512bw, x86::fromUtf8Avx512bw>()},
    {"avx2", CpuFeature::avx2 | CpuFeature::popcnt,
     singleByteKernels<x86::decodeAvx2, x86::encodeAvx2, x86::toUtf8Avx2, x86::fromUtf8Avx2>()},
#endif
    {"blocks", CpuFeature::littleEndian, singleByteKernels<decodeBlocks, encodeBlocks, toUtf8Blocks, fromUtf8Blocks>()},
    {"plain", 0, singleByteKernels<decodeNothing, encodeNothing, noDirectFastPath, noDirectFastPath>()},
};
static_assert(kernels::isWellOrdered(singleByteKernelList), "best first, one name once, \"plain\" last");

} // namespace

const kernels::KernelEntry<SingleByteKernels> &chosenSingleByteKernels() noexcept {
    // A function-local static: chosen once per process, thread-safe on first use.
    static const kernels::KernelEntry<SingleByteKernels> &chosen =
        kernels::chooseKernel(singleByteKernelList, kernelSetting(), kernels::cpuFeatures());
    return chosen;
}

kernels::KernelList<SingleByteKernels> singleByteKernelsThatRun() noexcept {
    return kernels::kernelsThatRun(singleByteKernelList, kernels::cpuFeatures());
}

} // namespace corvid::bundled
