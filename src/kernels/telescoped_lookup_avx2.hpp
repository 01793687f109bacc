// A byte table of up to 256 entries looked up 32 indices at a time with
// AVX2, shared by every AVX2 kernel that looks bytes up (the library's
// table kernels, the single-byte module's encoder).
//
// vpshufb looks up 16 bytes by the low nibble of each index byte and gives 0
// where the index has bit 7 set. The table is cut into rows of 16 bytes,
// and a saturating add turns each row's lookup on or off:
//   adds(b, 0x70 - 16 * j) keeps bit 7 clear exactly when b < 16 * (j + 1)
// while keeping the low nibble, so lookup j sees every byte of rows 0..j.
// Storing row j XOR row j + 1 (the last row of a half as it is) makes the
// XOR of lookups j..last telescope to row j. A 256-entry table has two
// halves of eight rows; the upper half sees the index with bit 7 flipped.
// That is 16 adds, 16 shuffles and 16 XORs per 32 bytes with no blend; a
// blend tree over the high nibble (15 vpblendvb of two micro-ops each)
// measured slower. The rows cost 32 bytes each and are built from the
// table at each kernel call, which is why kernels send short calls to
// their portable loops.
//
// Each function carries the AVX2 target itself, so only a kernel chosen
// after asking the CPU may call it.
#pragma once

#if defined(__x86_64__)

#include <cstdint>
#include <immintrin.h>

namespace corvid::kernels::avx2 {

inline constexpr int rowBytes = 16;
inline constexpr int rowsPerHalf = 8;

// `rows` telescoped rows (4 for 64 entries, 8 for 128, 16 for 256), each
// in both 128-bit lanes: vpshufb stays inside a lane.
template <int rows>
struct TelescopedRows {
    static_assert(rows == 16 || (rows >= 1 && rows <= rowsPerHalf), "one half of up to 8 rows, or two full halves");
    __m256i row[rows];
};

template <int rows>
[[gnu::target("avx2")]] inline TelescopedRows<rows> buildTelescopedRows(const std::uint8_t *table) noexcept {
    TelescopedRows<rows> built;
    constexpr int perHalf = rows < rowsPerHalf ? rows : rowsPerHalf;
    for (int r = 0; r < rows; ++r) {
        const __m128i own = _mm_loadu_si128(reinterpret_cast<const __m128i *>(table + rowBytes * r));
        const bool lastOfHalf = r % perHalf == perHalf - 1;
        const __m128i next = lastOfHalf ? _mm_setzero_si128()
                                        : _mm_loadu_si128(reinterpret_cast<const __m128i *>(table + rowBytes * (r + 1)));
        built.row[r] = _mm256_broadcastsi128_si256(_mm_xor_si128(own, next));
    }
    return built;
}

[[gnu::target("avx2")]] inline __m256i rowOpening(int row) noexcept {
    return _mm256_set1_epi8(static_cast<char>(0x70 - rowBytes * row));
}

// The entries of two tables at the same 32 indices, sharing the adds
// (each index below 16 * rows).
template <int rows>
[[gnu::target("avx2")]] inline void lookUpPair(const TelescopedRows<rows> &first, const TelescopedRows<rows> &second,
                                               __m256i index, __m256i &fromFirst, __m256i &fromSecond) noexcept {
    constexpr int perHalf = rows < rowsPerHalf ? rows : rowsPerHalf;
    __m256i firstLower = _mm256_setzero_si256();
    __m256i secondLower = _mm256_setzero_si256();
    for (int r = 0; r < perHalf; ++r) {
        const __m256i open = _mm256_adds_epu8(index, rowOpening(r));
        firstLower = _mm256_xor_si256(firstLower, _mm256_shuffle_epi8(first.row[r], open));
        secondLower = _mm256_xor_si256(secondLower, _mm256_shuffle_epi8(second.row[r], open));
    }
    if constexpr (rows <= rowsPerHalf) {
        fromFirst = firstLower;
        fromSecond = secondLower;
    } else {
        const __m256i flipped = _mm256_xor_si256(index, _mm256_set1_epi8(static_cast<char>(0x80)));
        __m256i firstUpper = _mm256_setzero_si256();
        __m256i secondUpper = _mm256_setzero_si256();
        for (int r = 0; r < rowsPerHalf; ++r) {
            const __m256i open = _mm256_adds_epu8(flipped, rowOpening(r));
            firstUpper = _mm256_xor_si256(firstUpper, _mm256_shuffle_epi8(first.row[rowsPerHalf + r], open));
            secondUpper = _mm256_xor_si256(secondUpper, _mm256_shuffle_epi8(second.row[rowsPerHalf + r], open));
        }
        // Each index found its entry in one half and 0 in the other.
        fromFirst = _mm256_or_si256(firstLower, firstUpper);
        fromSecond = _mm256_or_si256(secondLower, secondUpper);
    }
}

// The entries of one table at 32 indices (each below 16 * rows).
template <int rows>
[[gnu::target("avx2")]] inline __m256i lookUp(const TelescopedRows<rows> &table, __m256i index) noexcept {
    constexpr int perHalf = rows < rowsPerHalf ? rows : rowsPerHalf;
    __m256i lower = _mm256_setzero_si256();
    for (int r = 0; r < perHalf; ++r) {
        lower = _mm256_xor_si256(lower, _mm256_shuffle_epi8(table.row[r], _mm256_adds_epu8(index, rowOpening(r))));
    }
    if constexpr (rows <= rowsPerHalf) {
        return lower;
    } else {
        const __m256i flipped = _mm256_xor_si256(index, _mm256_set1_epi8(static_cast<char>(0x80)));
        __m256i upper = _mm256_setzero_si256();
        for (int r = 0; r < rowsPerHalf; ++r) {
            upper = _mm256_xor_si256(upper, _mm256_shuffle_epi8(table.row[rowsPerHalf + r],
                                                                _mm256_adds_epu8(flipped, rowOpening(r))));
        }
        return _mm256_or_si256(lower, upper);
    }
}

// The entries of a 256-entry table at the indices from 128 on, and 0 at the
// others: half the work of lookUp, for a table whose lower half is known.
[[gnu::target("avx2")]] inline __m256i lookUpUpperHalf(const TelescopedRows<16> &table, __m256i index) noexcept {
    const __m256i flipped = _mm256_xor_si256(index, _mm256_set1_epi8(static_cast<char>(0x80)));
    __m256i upper = _mm256_setzero_si256();
    for (int r = 0; r < rowsPerHalf; ++r) {
        upper = _mm256_xor_si256(
            upper, _mm256_shuffle_epi8(table.row[rowsPerHalf + r], _mm256_adds_epu8(flipped, rowOpening(r))));
    }
    return upper;
}

} // namespace corvid::kernels::avx2

#endif
