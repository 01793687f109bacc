// What a family's process-wide choice must be, read from the test's own
// environment: the entry CORVID_KERNEL names when this CPU runs it, else
// the first entry the CPU runs. CTest runs the choice tests once without
// the setting and once under each of a few settings.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "kernels/kernel_choice.hpp"

namespace corvid::test {

template <class Kernels>
std::string expectedChoice(const kernels::KernelList<Kernels> &running) {
    const char *setting = std::getenv("CORVID_KERNEL");
    if (setting != nullptr) {
        for (const kernels::KernelEntry<Kernels> &entry : running) {
            if (std::string_view(entry.name) == setting) {
                return entry.name;
            }
        }
    }
    return running.entries[0].name;
}

// The widest vectors of the CPU, the normal choice of the families that
// have a kernel of that name.
inline std::string widestVectorsHere() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") ? "avx512bw" : __builtin_cpu_supports("avx2") ? "avx2" : "";
#else
    return "";
#endif
}

} // namespace corvid::test
