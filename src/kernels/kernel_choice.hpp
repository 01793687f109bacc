// The one shape of a kernel choice, for every family of kernels (the
// library's table kernels, each bundled module's own): an ordered list,
// best first, whose last entry is "plain", the per-character loop, which
// needs nothing and runs everywhere. A process takes the first entry its
// CPU runs, once; the CORVID_KERNEL setting can name another entry of the
// list for tests and benchmarks. Header-only, so that the library and the
// modules (separate shared libraries) compile the same rule.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kernels/cpu_features.hpp"

namespace corvid::kernels {

// The environment setting that forces a kernel by name, in every family
// that has an entry of that name; "plain" forces the per-character loops.
inline constexpr const char *kernelSettingName = "CORVID_KERNEL";
inline constexpr std::string_view plainKernelName = "plain";

template <class Kernels>
struct KernelEntry {
    const char *name = nullptr;
    std::uint32_t needs = 0; // CpuFeature bits, all of them required
    Kernels kernels{};

    constexpr bool runsOn(std::uint32_t features) const noexcept { return (needs & ~features) == 0; }
};

// Whether a list keeps the rule every family relies on: a plain entry
// last, which runs on any CPU, and no name twice.
template <class Kernels, std::size_t count>
constexpr bool isWellOrdered(const KernelEntry<Kernels> (&list)[count]) noexcept {
    if (list[count - 1].name != plainKernelName || list[count - 1].needs != 0) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = i + 1; j < count; ++j) {
            if (std::string_view(list[i].name) == list[j].name) {
                return false;
            }
        }
    }
    return true;
}

// The entry a process runs: the one `setting` names if the CPU runs it,
// else the first the CPU runs. An empty setting, a name the list lacks or a
// kernel this CPU cannot run all give the normal choice, so a setting left
// over from another machine never stops a conversion.
template <class Kernels, std::size_t count>
constexpr const KernelEntry<Kernels> &chooseKernel(const KernelEntry<Kernels> (&list)[count], std::string_view setting,
                                                   std::uint32_t features) noexcept {
    for (const KernelEntry<Kernels> &entry : list) {
        if (entry.runsOn(features) && !setting.empty() && setting == entry.name) {
            return entry;
        }
    }
    for (const KernelEntry<Kernels> &entry : list) {
        if (entry.runsOn(features)) {
            return entry;
        }
    }
    return list[count - 1];
}

// Every entry the CPU runs, in the list's order (so "plain" last): for the
// tests and benchmarks, which hold each kernel against the plain loop.
inline constexpr std::size_t maxKernelsPerFamily = 8;

template <class Kernels>
struct KernelList {
    std::array<KernelEntry<Kernels>, maxKernelsPerFamily> entries{};
    std::size_t count = 0;

    const KernelEntry<Kernels> *begin() const noexcept { return entries.data(); }
    const KernelEntry<Kernels> *end() const noexcept { return entries.data() + count; }
    const KernelEntry<Kernels> &back() const noexcept { return entries[count - 1]; }
};

template <class Kernels, std::size_t count>
constexpr KernelList<Kernels> kernelsThatRun(const KernelEntry<Kernels> (&list)[count],
                                             std::uint32_t features) noexcept {
    static_assert(count <= maxKernelsPerFamily, "raise maxKernelsPerFamily with the lists");
    KernelList<Kernels> running;
    for (const KernelEntry<Kernels> &entry : list) {
        if (entry.runsOn(features)) {
            running.entries[running.count++] = entry;
        }
    }
    return running;
}

} // namespace corvid::kernels
