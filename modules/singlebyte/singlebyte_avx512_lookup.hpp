// The word lookups of the AVX-512BW kernels, shared by the UCS-2 kernels
// (singlebyte_kernels_avx512bw.cpp) and the direct UTF-8 ones
// (singlebyte_direct_avx512.cpp): a 256-entry table of 16-bit entries in
// eight registers, and the packed encoder (PackedEncoder in
// singlebyte_tables.hpp) over it.
#pragma once

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "singlebyte_tables.hpp"

// Every function of a file that includes this may use AVX-512BW; only the
// choice in singlebyte_kernel_choice.cpp, made after asking the CPU,
// reaches them.
#define CORVID_AVX512BW_CODE [[gnu::target("avx512bw,avx512vl,popcnt")]]

namespace corvid::bundled::x86 {
namespace {

constexpr std::size_t vectorCharacters = 32;

struct WordTable {
    __m512i quarter[4][2]; // entries 64q .. 64q + 63
};

CORVID_AVX512BW_CODE inline WordTable loadWordTable(const std::uint16_t *entries) noexcept {
    WordTable table;
    for (int q = 0; q < 4; ++q) {
        table.quarter[q][0] = _mm512_loadu_si512(entries + 64 * q);
        table.quarter[q][1] = _mm512_loadu_si512(entries + 64 * q + 32);
    }
    return table;
}

// Entry `index & 0xFF` of the table for each word; the bits above 7 of an
// index are ignored.
CORVID_AVX512BW_CODE inline __m512i lookUp(const WordTable &table, __m512i index) noexcept {
    const __m512i first = _mm512_permutex2var_epi16(table.quarter[0][0], index, table.quarter[0][1]);
    const __m512i second = _mm512_permutex2var_epi16(table.quarter[1][0], index, table.quarter[1][1]);
    const __m512i third = _mm512_permutex2var_epi16(table.quarter[2][0], index, table.quarter[2][1]);
    const __m512i fourth = _mm512_permutex2var_epi16(table.quarter[3][0], index, table.quarter[3][1]);
    // One mask from the shuffle port, one from the other (vpmovw2m): the
    // permutes keep the shuffle port busiest.
    const __mmask32 oddQuarter = _mm512_test_epi16_mask(index, _mm512_set1_epi16(0x40));
    const __mmask32 upperHalf = _mm512_movepi16_mask(_mm512_slli_epi16(index, 8));
    const __m512i lower = _mm512_mask_blend_epi16(oddQuarter, first, second);
    const __m512i upper = _mm512_mask_blend_epi16(oddQuarter, third, fourth);
    return _mm512_mask_blend_epi16(upperHalf, lower, upper);
}

// The lanes below `remaining` (all of them from 32 on).
constexpr __mmask32 lanesBelow(std::size_t remaining) noexcept {
    return remaining >= vectorCharacters ? ~__mmask32{0} : (__mmask32{1} << remaining) - 1;
}

// The lanes below the lowest lane of `stops`, or `lanes` when it has none.
inline __mmask32 lanesBefore(__mmask32 stops, __mmask32 lanes) noexcept {
    return stops != 0 ? (stops & (0 - stops)) - 1 : lanes;
}

struct PackedTables {
    WordTable slots;
    __m512i keys[2];
    __m128i lowShift, highShift;
    __m512i tagBits, directBelow;
};

CORVID_AVX512BW_CODE inline PackedTables loadPackedTables(const PackedEncoder &packed) noexcept {
    return {loadWordTable(packed.slots),
            {_mm512_loadu_si512(packed.keys), _mm512_loadu_si512(packed.keys + 32)},
            _mm_cvtsi32_si128(packed.keyShifts[0]),
            _mm_cvtsi32_si128(packed.keyShifts[1]),
            _mm512_set1_epi16(static_cast<short>(packed.tagBits)),
            _mm512_set1_epi16(static_cast<short>(packed.directBelow))};
}

struct EncodedVector {
    __m512i bytes;    // in the low half of each word
    __mmask32 vouched; // lanes whose byte is right
};

CORVID_AVX512BW_CODE inline EncodedVector encodeVector(const PackedTables &tables, __m512i units) noexcept {
    const __m512i keyIndex = _mm512_xor_si512(_mm512_srl_epi16(units, tables.lowShift),
                                              _mm512_srl_epi16(units, tables.highShift));
    const __m512i key = _mm512_permutex2var_epi16(tables.keys[0], keyIndex, tables.keys[1]);
    const __m512i slot = lookUp(tables.slots, _mm512_add_epi16(units, key));
    constexpr int xorOfThree = 0x96;
    const __m512i tag = _mm512_ternarylogic_epi32(key, slot, _mm512_and_si512(units, tables.tagBits), xorOfThree);
    const __mmask32 owned = _mm512_testn_epi16_mask(tag, _mm512_set1_epi16(static_cast<short>(0xFF00)));
    const __mmask32 direct = _mm512_cmplt_epu16_mask(units, tables.directBelow);
    return {_mm512_mask_blend_epi16(direct, slot, units), static_cast<__mmask32>(owned | direct)};
}

// Two vectors' bytes (each in the low half of its word) as 64 bytes in
// order: vpackuswb and one vpermq, where two vpmovwb would take four
// micro-ops on the shuffle port.
CORVID_AVX512BW_CODE inline __m512i narrowPair(__m512i first, __m512i second) noexcept {
    const __m512i lowHalves = _mm512_set1_epi16(0xFF);
    // vpackuswb packs within 128-bit lanes: qword 2k of its result is lane
    // k of the first vector, qword 2k + 1 lane k of the second.
    const __m512i packed =
        _mm512_packus_epi16(_mm512_and_si512(first, lowHalves), _mm512_and_si512(second, lowHalves));
    return _mm512_maskz_permutexvar_epi64(0xFF, _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), packed);
}

} // namespace
} // namespace corvid::bundled::x86

#endif
