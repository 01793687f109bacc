// Which table kernels this process runs: the list, best first, "plain"
// last, and the choice made once, at the first table descriptor built.
#include <string_view>

#include "converters/table_kernels.hpp"
#include "converters/table_kernels_x86.hpp"
#include "platform/platform.hpp"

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

template <PlainTableKernel plain, MarkedTableKernel marked, PlainTableKernel plainKeepingAscii = plain,
          MarkedTableKernel markedKeepingAscii = marked>
constexpr TableKernels tableKernels() noexcept {
    return {plain,           marked,           plainKeepingAscii,           markedKeepingAscii,
            plainExec<plain>, markedExec<marked>, plainExec<plainKeepingAscii>, markedExec<markedKeepingAscii>};
}

using kernels::CpuFeature;

// No 16-byte tier: on a Skylake-SP Xeon a 16-shuffle SSSE3 lookup made
// 0.7 GB/s against the plain loop's 1.0, and SSE2 marker tests around
// scalar lookups 0.9 GB/s against the plain marked loop's 1.1; a CPU with
// SSSE3 but no AVX2 is better served by the plain loops.
constexpr kernels::KernelEntry<TableKernels> tableKernelList[] = {
#if defined(__x86_64__)
    {"avx512vbmi", CpuFeature::avx512bw | CpuFeature::avx512vbmi | CpuFeature::popcnt,
     tableKernels<x86::translatePlainAvx512vbmi, x86::translateMarkedAvx512vbmi,
                  x86::translatePlainKeepingAsciiAvx512vbmi, x86::translateMarkedKeepingAsciiAvx512vbmi>()},
    {"avx512bw", CpuFeature::avx512bw | CpuFeature::popcnt,
     tableKernels<x86::translatePlainAvx512bw, x86::translateMarkedAvx512bw, x86::translatePlainKeepingAsciiAvx512bw,
                  x86::translateMarkedKeepingAsciiAvx512bw>()},
    {"avx2", CpuFeature::avx2 | CpuFeature::popcnt,
     tableKernels<x86::translatePlainAvx2, x86::translateMarkedAvx2, x86::translatePlainKeepingAsciiAvx2,
                  x86::translateMarkedKeepingAsciiAvx2>()},
#endif
    // The per-character loops serve every table alike.
    {"plain", 0, tableKernels<translatePlain, translateMarked>()},
};
static_assert(kernels::isWellOrdered(tableKernelList), "best first, one name once, \"plain\" last");

} // namespace

const kernels::KernelEntry<TableKernels> &chosenTableKernels() noexcept {
    // A function-local static: chosen once per process, thread-safe on first use.
    static const kernels::KernelEntry<TableKernels> &chosen = kernels::chooseKernel(
        tableKernelList, platform::environmentValue(kernels::kernelSettingName).value_or(std::string_view{}),
        kernels::cpuFeatures());
    return chosen;
}

kernels::KernelList<TableKernels> tableKernelsThatRun() noexcept {
    return kernels::kernelsThatRun(tableKernelList, kernels::cpuFeatures());
}

} // namespace corvid
