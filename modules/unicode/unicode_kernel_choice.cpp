// Which fast paths this process's Unicode descriptors run: the list, best
// first, and the choice made once, at the first descriptor built.
#include "unicode_kernels.hpp"

#include "module_support.hpp"

namespace corvid::bundled::unicode {
namespace {

constexpr kernels::KernelEntry<UnicodeKernels> unicodeKernelList[] = {
#if defined(__x86_64__)
    {"avx512bw", x86::avx512KernelNeeds, {x86::avx512Kernels, true}},
    {"avx2", x86::avx2KernelNeeds, {x86::avx2Kernels, true}},
#endif
    {"portable", 0, {UtfKernels{}, true}},
    {"plain", 0, {UtfKernels{}, false}},
};
static_assert(kernels::isWellOrdered(unicodeKernelList), "best first, one name once, \"plain\" last");

} // namespace

const kernels::KernelEntry<UnicodeKernels> &chosenUnicodeKernels() noexcept {
    static const kernels::KernelEntry<UnicodeKernels> &chosen =
        kernels::chooseKernel(unicodeKernelList, kernelSetting(), kernels::cpuFeatures());
    return chosen;
}

kernels::KernelList<UnicodeKernels> unicodeKernelsThatRun() noexcept {
    return kernels::kernelsThatRun(unicodeKernelList, kernels::cpuFeatures());
}

} // namespace corvid::bundled::unicode
