// Table kernels for CPUs with AVX2: 32 bytes a step through the shared
// telescoped vpshufb lookup (kernels/telescoped_lookup_avx2.hpp).
//
// A map that changes the bytes of few rows of 16 (same high nibble) and
// keeps every other byte as it is, as between two codesets of one family
// (ISO-8859-1 and ISO-8859-15 differ in two rows), takes a cheaper lookup:
// per changed row one shuffle of what the row changes (the XOR of byte and
// entry) and a compare that keeps it in that row's lanes.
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

// The rows of a map that change bytes, when there are few: beyond
// mostChangedRows the telescoped lookup costs less.
constexpr int mostChangedRows = 4;

struct ChangedRows {
    int count = 0; // mostChangedRows + 1: too many
    __m256i highNibble[mostChangedRows]; // the row's number in every byte
    __m256i change[mostChangedRows];     // map[16 * row + i] ^ (16 * row + i), in both 128-bit lanes
};

CORVID_AVX2_CODE inline ChangedRows findChangedRows(const std::uint8_t *map) noexcept {
    ChangedRows rows;
    const __m128i identity = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (int row = 0; row < 16; ++row) {
        const __m128i own = _mm_xor_si128(_mm_set1_epi8(static_cast<char>(16 * row)), identity);
        const __m128i change =
            _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(map + 16 * row)), own);
        if (_mm_testz_si128(change, change) != 0) {
            continue;
        }
        if (rows.count == mostChangedRows) {
            rows.count = mostChangedRows + 1;
            return rows;
        }
        rows.highNibble[rows.count] = _mm256_set1_epi8(static_cast<char>(row));
        rows.change[rows.count] = _mm256_broadcastsi128_si256(change);
        ++rows.count;
    }
    return rows;
}

CORVID_AVX2_CODE inline __m256i translateChangedRows(const ChangedRows &rows, __m256i input) noexcept {
    const __m256i nibbles = _mm256_set1_epi8(0x0F);
    const __m256i highNibble = _mm256_and_si256(_mm256_srli_epi16(input, 4), nibbles);
    const __m256i lowNibble = _mm256_and_si256(input, nibbles);
    __m256i changes = _mm256_setzero_si256();
    for (int r = 0; r < rows.count; ++r) {
        const __m256i inRow = _mm256_cmpeq_epi8(highNibble, rows.highNibble[r]);
        changes = _mm256_xor_si256(changes, _mm256_and_si256(inRow, _mm256_shuffle_epi8(rows.change[r], lowNibble)));
    }
    return _mm256_xor_si256(input, changes);
}

// The two lookups of a call: the one for few changed rows where the map
// has few, else the telescoped one.
struct CallLookup {
    ChangedRows changed;
    TelescopedRows<16> rows;

    CORVID_AVX2_CODE explicit CallLookup(const std::uint8_t *map) noexcept : changed(findChangedRows(map)) {
        if (changed.count > mostChangedRows) {
            rows = buildShuffleRows(map);
        }
    }

    template <bool keepsAscii>
    CORVID_AVX2_CODE __m256i translate(__m256i input) const noexcept {
        return changed.count <= mostChangedRows ? translateChangedRows(changed, input)
                                                : translateBlock<keepsAscii>(rows, input);
    }
};

template <bool keepsAscii>
CORVID_AVX2_CODE void translatePlainBlocks(const std::uint8_t *map, const std::uint8_t *in, std::uint8_t *out,
                                           std::size_t n) noexcept {
    if (n < vectorBytes) {
        translatePlain(map, in, out, n);
        return;
    }
    const CallLookup lookup(map);
    std::size_t i = 0;
    for (; n - i >= vectorBytes; i += vectorBytes) {
        storeVector(out + i, lookup.translate<keepsAscii>(loadVector(in + i)));
    }
    translatePlain(map, in + i, out + i, n - i);
}

template <bool keepsAscii>
CORVID_AVX2_CODE MarkedRun translateMarkedBlocks(const TableImage &table, const std::uint8_t *in, std::uint8_t *out,
                                                 std::size_t n) noexcept {
    if (n < vectorBytes) {
        return translateMarked(table, in, out, n);
    }
    const CallLookup lookup(table.byteMap);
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
        const __m256i mapped = lookup.translate<keepsAscii>(input);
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
