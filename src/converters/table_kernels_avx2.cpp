// Table kernels for CPUs with AVX2: 32 bytes a step through the shared
// telescoped vpshufb lookup (kernels/telescoped_lookup_avx2.hpp).
#include "converters/table_kernels_x86.hpp"

#if defined(__x86_64__)

#include <immintrin.h>

#include "kernels/telescoped_lookup_avx2.hpp"

// Every function of this file may use AVX2; only the choice in
// table_kernel_choice.cpp, made after asking the CPU, reaches them.
#define CORVID_AVX2_CODE [[gnu::target("avx2,popcnt")]]

namespace corvid::x86 {
namespace {

constexpr std::size_t vectorBytes = 32;
using kernels::avx2::TelescopedRows;

// The map's 16 rows, 512 bytes built on every call: calls shorter than one
// vector go straight to the plain loop.
CORVID_AVX2_CODE inline TelescopedRows<16> buildShuffleRows(const std::uint8_t *map) noexcept {
    return kernels::avx2::buildTelescopedRows<16>(map);
}

CORVID_AVX2_CODE inline __m256i translateVector(const TelescopedRows<16> &rows, __m256i input) noexcept {
    return kernels::avx2::lookUp(rows, input);
}

CORVID_AVX2_CODE inline __m256i loadVector(const std::uint8_t *at) noexcept {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
}

CORVID_AVX2_CODE inline void storeVector(std::uint8_t *at, __m256i value) noexcept {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(at), value);
}

CORVID_AVX2_CODE inline std::uint32_t laneMask(__m256i bytes) noexcept {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes));
}

// A table that keeps ASCII reads a vector of ASCII as it is, and the
// other vectors through the upper half of the lookup alone.
template <bool keepsAscii>
CORVID_AVX2_CODE inline __m256i translateBlock(const TelescopedRows<16> &rows, __m256i input) noexcept {
    if constexpr (keepsAscii) {
        if (laneMask(input) == 0) {
            return input;
        }
        // blendv takes the looked-up byte where the input's top bit is set.
        return _mm256_blendv_epi8(input, kernels::avx2::lookUpUpperHalf(rows, input), input);
    } else {
        return translateVector(rows, input);
    }
}

template <bool keepsAscii>
CORVID_AVX2_CODE void translatePlainBlocks(const std::uint8_t *map, const std::uint8_t *in, std::uint8_t *out,
                                           std::size_t n) noexcept {
    if (n < vectorBytes) {
        translatePlain(map, in, out, n);
        return;
    }
    const TelescopedRows<16> rows = buildShuffleRows(map);
    std::size_t i = 0;
    for (; n - i >= vectorBytes; i += vectorBytes) {
        storeVector(out + i, translateBlock<keepsAscii>(rows, loadVector(in + i)));
    }
    translatePlain(map, in + i, out + i, n - i);
}

template <bool keepsAscii>
CORVID_AVX2_CODE MarkedRun translateMarkedBlocks(const TableImage &table, const std::uint8_t *in, std::uint8_t *out,
                                                 std::size_t n) noexcept {
    if (n < vectorBytes) {
        return translateMarked(table, in, out, n);
    }
    const TelescopedRows<16> rows = buildShuffleRows(table.byteMap);
    const __m256i invalidMarker = _mm256_set1_epi8(static_cast<char>(table.invalidMarker));
    const __m256i substituteMarker = _mm256_set1_epi8(static_cast<char>(table.substituteMarker));
    const __m256i substituteByte = _mm256_set1_epi8(static_cast<char>(table.substituteByte));
    const std::uint32_t invalidInForce = table.invalidFlag != 0 ? ~std::uint32_t{0} : 0;
    const __m256i substituteInForce = _mm256_set1_epi8(table.substituteFlag != 0 ? -1 : 0);

    MarkedRun run{0, 0};
    std::size_t i = 0;
    for (; n - i >= vectorBytes; i += vectorBytes) {
        const __m256i input = loadVector(in + i);
        if (keepsAscii && laneMask(input) == 0) {
            // No marker is an ASCII byte here (keepsAsciiWithMarkers).
            storeVector(out + i, input);
            continue;
        }
        const __m256i mapped = translateBlock<keepsAscii>(rows, input);
        if ((laneMask(_mm256_cmpeq_epi8(mapped, invalidMarker)) & invalidInForce) != 0) {
            // AVX2 has no byte-masked store: the plain loop converts the
            // bytes before the invalid one and stops on it.
            const MarkedRun rest = translateMarked(table, in + i, out + i, vectorBytes);
            run.converted = i + rest.converted;
            run.substituted += rest.substituted;
            return run;
        }
        const __m256i substituted = _mm256_and_si256(_mm256_cmpeq_epi8(mapped, substituteMarker), substituteInForce);
        storeVector(out + i, _mm256_blendv_epi8(mapped, substituteByte, substituted));
        run.substituted += static_cast<std::uint32_t>(__builtin_popcount(laneMask(substituted)));
    }
    const MarkedRun rest = translateMarked(table, in + i, out + i, n - i);
    run.converted = i + rest.converted;
    run.substituted += rest.substituted;
    return run;
}

} // namespace

CORVID_AVX2_CODE void translatePlainAvx2(const std::uint8_t *map, const std::uint8_t *in, std::uint8_t *out,
                                         std::size_t n) noexcept {
    translatePlainBlocks<false>(map, in, out, n);
}

CORVID_AVX2_CODE void translatePlainKeepingAsciiAvx2(const std::uint8_t *map, const std::uint8_t *in,
                                                     std::uint8_t *out, std::size_t n) noexcept {
    translatePlainBlocks<true>(map, in, out, n);
}

CORVID_AVX2_CODE MarkedRun translateMarkedAvx2(const TableImage &table, const std::uint8_t *in, std::uint8_t *out,
                                               std::size_t n) noexcept {
    return translateMarkedBlocks<false>(table, in, out, n);
}

CORVID_AVX2_CODE MarkedRun translateMarkedKeepingAsciiAvx2(const TableImage &table, const std::uint8_t *in,
                                                           std::uint8_t *out, std::size_t n) noexcept {
    return translateMarkedBlocks<true>(table, in, out, n);
}

} // namespace corvid::x86

#undef CORVID_AVX2_CODE

#endif
