// The single-byte module's kernels for CPUs with AVX-512BW.
//
// Both directions come down to a lookup of 32 words in a table of 256
// 16-bit entries held in eight registers: vpermi2w looks up 64 entries
// (two registers) by the low six bits of each index word, so four permutes
// cover the four quarters and bits 6 and 7 of the index pick among them
// with two levels of masked blends. On Skylake-SP a vpermi2w is two
// micro-ops on the shuffle port, so this costs about 8 cycles per 32
// characters; a 16-shuffle vpshufb scheme needs twice that.
//
// Decoding looks the codeset bytes up in toUcs2 itself. Encoding first
// finds each character's slot through the 64-entry key table (one more
// permute) and then looks the slot up in the 256-entry slot table, whose
// tags say whether the character owns it (PackedEncoder in
// singlebyte_tables.hpp). A character that fails the tag is looked up in
// the pages, one at a time; only one without any byte stops the kernel.
#include "singlebyte_kernels.hpp"

#if defined(__x86_64__)

#include <immintrin.h>

// Every function of this file may use AVX-512BW; only the choice in
// singlebyte_kernel_choice.cpp, made after asking the CPU, reaches them.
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

// The lanes of `lanes` the tags did not vouch for, one by one from the
// pages into `bytes`; the lanes before the first that has no byte at all.
inline __mmask32 patchFromPages(const SingleByteCodeset &codeset, const std::uint8_t *in, std::uint8_t *bytes,
                                __mmask32 unvouched, __mmask32 lanes) noexcept {
    for (__mmask32 left = unvouched; left != 0; left &= left - 1) {
        const unsigned lane = static_cast<unsigned>(__builtin_ctz(left));
        const int byte = byteFor(codeset, static_cast<std::uint16_t>(in[2 * lane] | in[2 * lane + 1] << 8));
        if (byte < 0) {
            return lanesBefore(__mmask32{1} << lane, lanes);
        }
        bytes[lane] = static_cast<std::uint8_t>(byte);
    }
    return lanes;
}

} // namespace

CORVID_AVX512BW_CODE std::size_t decodeAvx512bw(const SingleByteCodeset &codeset, const std::uint8_t *in,
                                                std::uint8_t *out, std::size_t n) noexcept {
    const WordTable table = loadWordTable(codeset.toUcs2);
    const __m512i none = _mm512_set1_epi16(static_cast<short>(noCharacter));
    std::size_t i = 0;
    for (; n - i >= vectorCharacters; i += vectorCharacters) {
        const __m512i units =
            lookUp(table, _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i))));
        if (_mm512_cmpeq_epi16_mask(units, none) != 0) {
            break;
        }
        _mm512_storeu_si512(out + 2 * i, units);
    }
    // The vector with an undefined byte, or the tail: masked lanes are
    // neither read nor written, and nothing from the undefined byte on.
    if (i < n) {
        const __mmask32 lanes = lanesBelow(n - i);
        const __m512i units = lookUp(table, _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(lanes, in + i)));
        const __mmask32 converted = lanesBefore(_mm512_mask_cmpeq_epi16_mask(lanes, units, none), lanes);
        _mm512_mask_storeu_epi16(out + 2 * i, converted, units);
        return i + static_cast<std::size_t>(__builtin_popcount(converted));
    }
    return i;
}

CORVID_AVX512BW_CODE std::size_t encodeAvx512bw(const SingleByteCodeset &codeset, const std::uint8_t *in,
                                                std::uint8_t *out, std::size_t n) noexcept {
    const PackedTables tables = loadPackedTables(*codeset.packed);
    std::size_t i = 0;
    while (i < n) {
        const std::size_t remaining = n - i;
        if (remaining >= 2 * vectorCharacters) {
            const EncodedVector first = encodeVector(tables, _mm512_loadu_si512(in + 2 * i));
            const EncodedVector second = encodeVector(tables, _mm512_loadu_si512(in + 2 * i + 64));
            if ((first.vouched & second.vouched) == ~__mmask32{0}) {
                _mm512_storeu_si512(out + i, narrowPair(first.bytes, second.bytes));
                i += 2 * vectorCharacters;
                continue;
            }
        }
        if (remaining >= vectorCharacters) {
            const EncodedVector encoded = encodeVector(tables, _mm512_loadu_si512(in + 2 * i));
            if (encoded.vouched == ~__mmask32{0}) {
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i),
                                    _mm512_maskz_cvtepi16_epi8(~__mmask32{0}, encoded.bytes));
                i += vectorCharacters;
                continue;
            }
        }
        // A character the tags do not vouch for, or the tail: masked lanes
        // are neither read nor written.
        const __mmask32 lanes = lanesBelow(remaining);
        const EncodedVector encoded = encodeVector(tables, _mm512_maskz_loadu_epi16(lanes, in + 2 * i));
        alignas(32) std::uint8_t bytes[vectorCharacters];
        _mm512_mask_cvtepi16_storeu_epi8(bytes, ~__mmask32{0}, encoded.bytes);
        const __mmask32 converted = patchFromPages(codeset, in + 2 * i, bytes, lanes & ~encoded.vouched, lanes);
        _mm256_mask_storeu_epi8(out + i, converted, _mm256_load_si256(reinterpret_cast<const __m256i *>(bytes)));
        i += static_cast<std::size_t>(__builtin_popcount(converted));
        if (converted != lanes) {
            break;
        }
    }
    return i;
}

} // namespace corvid::bundled::x86

#undef CORVID_AVX512BW_CODE

#endif
