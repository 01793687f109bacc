// Table kernels for CPUs with AVX2.
//
// vpshufb looks up 16 bytes by the low nibble of each index byte and gives 0
// where the index has bit 7 set. The map is cut into its 16 rows of 16
// bytes, and a saturating add turns each row's lookup on or off:
//   adds(b, 0x70 - 16 * j) keeps bit 7 clear exactly when b < 16 * (j + 1)
// while keeping the low nibble, so lookup j sees every byte of rows 0..j.
// Storing row j XOR row j + 1 for j < 7 (row 7 as it is) makes the XOR of
// lookups j..7 telescope to row j. The upper eight rows go the same way
// with bit 7 of the input flipped. That is 16 adds, 16 shuffles and 16 XORs
// per 32 bytes with no blend; a blend tree over the high nibble (15
// vpblendvb of two micro-ops each) measured slower.
#include "converters/table_kernels_x86.hpp"

#if defined(__x86_64__)

#include <immintrin.h>

// Every function of this file may use AVX2; only the choice in
// table_kernel_choice.cpp, made after asking the CPU, reaches them.
#define CORVID_AVX2_CODE [[gnu::target("avx2,popcnt")]]

namespace corvid::x86 {
namespace {

constexpr std::size_t vectorBytes = 32;
constexpr int rowsPerHalf = 8;

// The 16 telescoped rows, each in both 128-bit lanes (vpshufb stays inside
// a lane): 512 bytes built from the map on every call, which is why calls
// shorter than one vector go straight to the plain loop.
struct ShuffleRows {
    __m256i lower[rowsPerHalf];
    __m256i upper[rowsPerHalf];
};

CORVID_AVX2_CODE inline __m256i telescopedRow(const std::uint8_t *half, int row) noexcept {
    const __m128i own = _mm_loadu_si128(reinterpret_cast<const __m128i *>(half + 16 * row));
    if (row == rowsPerHalf - 1) {
        return _mm256_broadcastsi128_si256(own);
    }
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(half + 16 * (row + 1)));
    return _mm256_broadcastsi128_si256(_mm_xor_si128(own, next));
}

CORVID_AVX2_CODE inline ShuffleRows buildShuffleRows(const std::uint8_t *map) noexcept {
    ShuffleRows rows;
    for (int row = 0; row < rowsPerHalf; ++row) {
        rows.lower[row] = telescopedRow(map, row);
        rows.upper[row] = telescopedRow(map + 128, row);
    }
    return rows;
}

CORVID_AVX2_CODE inline __m256i translateVector(const ShuffleRows &rows, __m256i input) noexcept {
    const __m256i flipped = _mm256_xor_si256(input, _mm256_set1_epi8(static_cast<char>(0x80)));
    __m256i lower = _mm256_setzero_si256();
    __m256i upper = _mm256_setzero_si256();
    for (int row = 0; row < rowsPerHalf; ++row) {
        const __m256i open = _mm256_set1_epi8(static_cast<char>(0x70 - 16 * row));
        lower = _mm256_xor_si256(lower, _mm256_shuffle_epi8(rows.lower[row], _mm256_adds_epu8(input, open)));
        upper = _mm256_xor_si256(upper, _mm256_shuffle_epi8(rows.upper[row], _mm256_adds_epu8(flipped, open)));
    }
    // Each byte found its value in one half and 0 in the other.
    return _mm256_or_si256(lower, upper);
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

} // namespace

CORVID_AVX2_CODE void translatePlainAvx2(const std::uint8_t *map, const std::uint8_t *in, std::uint8_t *out,
                                         std::size_t n) noexcept {
    if (n < vectorBytes) {
        translatePlain(map, in, out, n);
        return;
    }
    const ShuffleRows rows = buildShuffleRows(map);
    std::size_t i = 0;
    for (; n - i >= vectorBytes; i += vectorBytes) {
        storeVector(out + i, translateVector(rows, loadVector(in + i)));
    }
    translatePlain(map, in + i, out + i, n - i);
}

CORVID_AVX2_CODE MarkedRun translateMarkedAvx2(const TableImage &table, const std::uint8_t *in, std::uint8_t *out,
                                               std::size_t n) noexcept {
    if (n < vectorBytes) {
        return translateMarked(table, in, out, n);
    }
    const ShuffleRows rows = buildShuffleRows(table.byteMap);
    const __m256i invalidMarker = _mm256_set1_epi8(static_cast<char>(table.invalidMarker));
    const __m256i substituteMarker = _mm256_set1_epi8(static_cast<char>(table.substituteMarker));
    const __m256i substituteByte = _mm256_set1_epi8(static_cast<char>(table.substituteByte));
    const std::uint32_t invalidInForce = table.invalidFlag != 0 ? ~std::uint32_t{0} : 0;
    const __m256i substituteInForce = _mm256_set1_epi8(table.substituteFlag != 0 ? -1 : 0);

    MarkedRun run{0, 0};
    std::size_t i = 0;
    for (; n - i >= vectorBytes; i += vectorBytes) {
        const __m256i mapped = translateVector(rows, loadVector(in + i));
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

} // namespace corvid::x86

#undef CORVID_AVX2_CODE

#endif
