// What the CPU this process runs on offers to the vector kernels, asked
// once. Header-only: the library and each bundled module (separate shared
// libraries) compile the same probe, so all of them judge a CPU alike.
#pragma once

#include <bit>
#include <cstdint>

namespace corvid::kernels {

// One bit per capability a kernel may need; a kernel lists all it needs.
struct CpuFeature {
    static constexpr std::uint32_t littleEndian = 1u << 0; // a 64-bit word holds four UCS-2 characters in order
    static constexpr std::uint32_t popcnt = 1u << 1;
    static constexpr std::uint32_t bmi2 = 1u << 2;
    static constexpr std::uint32_t avx2 = 1u << 3;
    static constexpr std::uint32_t avx512bw = 1u << 4;
    static constexpr std::uint32_t avx512vl = 1u << 5;
    static constexpr std::uint32_t avx512vbmi = 1u << 6;  // permutes of bytes across the register
    static constexpr std::uint32_t avx512vbmi2 = 1u << 7; // compress of bytes and 16-bit units
};

inline std::uint32_t probeCpuFeatures() noexcept {
    std::uint32_t features = std::endian::native == std::endian::little ? CpuFeature::littleEndian : 0;
#if defined(__x86_64__)
    // The compiler's check also asks the operating system (XGETBV) whether
    // it saves the wider registers, so a "yes" means the code can run.
    __builtin_cpu_init();
    features |= __builtin_cpu_supports("popcnt") ? CpuFeature::popcnt : 0;
    features |= __builtin_cpu_supports("bmi2") ? CpuFeature::bmi2 : 0;
    features |= __builtin_cpu_supports("avx2") ? CpuFeature::avx2 : 0;
    features |= __builtin_cpu_supports("avx512bw") ? CpuFeature::avx512bw : 0;
    features |= __builtin_cpu_supports("avx512vl") ? CpuFeature::avx512vl : 0;
    features |= __builtin_cpu_supports("avx512vbmi") ? CpuFeature::avx512vbmi : 0;
    features |= __builtin_cpu_supports("avx512vbmi2") ? CpuFeature::avx512vbmi2 : 0;
#endif
    return features;
}

// A function-local static: probed once per process (per shared library),
// thread-safe on first use.
inline std::uint32_t cpuFeatures() noexcept {
    static const std::uint32_t features = probeCpuFeatures();
    return features;
}

} // namespace corvid::kernels
