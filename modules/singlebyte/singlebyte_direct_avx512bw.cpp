// The AVX-512BW paths of the direct conversions, for codesets that keep
// ASCII: the plan of the AVX2 steps (singlebyte_direct_avx2.cpp), 32 bytes
// a step, with the lookups done by word permutes (vpermi2w) of tables in
// registers where AVX2 needs eight or sixteen shuffles.
//
// To UTF-8, the forms' first two bytes are looked up as words in
// DirectTables::highFormPairs (four registers, two permutes); one byte
// shuffle per 128-bit lane, chosen by which of its eight characters have
// two-byte forms, drops the second bytes the others lack. From UTF-8, the
// characters U+0080..U+00FF joined in place are looked up in
// DirectTables::latinBytes (two registers, one permute of words and a
// shift); one shuffle per eight lanes drops the continuation bytes. A step
// with anything else goes through the word loops.
#include "singlebyte_direct.hpp"
#include "singlebyte_direct_steps_avx2.hpp"

#if defined(__x86_64__)

#include <immintrin.h>

#define CORVID_AVX512BW_CODE [[gnu::target("avx512bw,avx512vl,avx2,popcnt")]]

namespace corvid::bundled::x86 {
namespace {

using namespace direct_steps;

constexpr std::size_t stepBytes = vectorBytes;
constexpr std::size_t mostWritten = 2 * stepBytes;

struct PairTables {
    __m512i quarter[4]; // the form pairs of 0x80..0x9F, 0xA0..0xBF, 0xC0..0xDF, 0xE0..0xFF
};

CORVID_AVX512BW_CODE inline PairTables loadPairTables(const DirectTables &tables) noexcept {
    PairTables pairs;
    for (int q = 0; q < 4; ++q) {
        pairs.quarter[q] = _mm512_loadu_si512(tables.highFormPairs + 32 * q);
    }
    return pairs;
}

// The shuffles of the four lanes of eight words. (The masked forms of the
// inserts and extracts: the plain ones leave GCC 12 warning about the
// undefined register they start from.)
CORVID_AVX512BW_CODE inline __m512i laneShuffles(std::uint32_t twoBytes) noexcept {
    __m512i shuffles = _mm512_zextsi128_si512(pairShuffle(twoBytes & 0xFF));
    shuffles = _mm512_inserti32x4(shuffles, pairShuffle(twoBytes >> 8 & 0xFF), 1);
    shuffles = _mm512_inserti32x4(shuffles, pairShuffle(twoBytes >> 16 & 0xFF), 2);
    return _mm512_inserti32x4(shuffles, pairShuffle(twoBytes >> 24), 3);
}

template <int lane>
CORVID_AVX512BW_CODE inline void storeLane(ExecArguments &call, __m512i packed, std::uint32_t twoBytes) noexcept {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(call.out), _mm512_maskz_extracti32x4_epi32(0xF, packed, lane));
    advancePastForms(call, twoBytes >> (8 * lane) & 0xFF);
}

// A step of 32 bytes, not all ASCII: false, having converted nothing, when
// one has a three-byte form or none. Writes at most 64 bytes.
CORVID_AVX512BW_CODE inline bool expandStep(const PairTables &pairs, ExecArguments &call, __m256i bytes) noexcept {
    const __mmask32 high = _mm256_movepi8_mask(bytes);
    const __m512i words = _mm512_cvtepu8_epi16(bytes);
    // vpermi2w reads the low six bits of each index; bit 6 picks the half.
    const __m512i lower = _mm512_permutex2var_epi16(pairs.quarter[0], words, pairs.quarter[1]);
    const __m512i upper = _mm512_permutex2var_epi16(pairs.quarter[2], words, pairs.quarter[3]);
    const __mmask32 upperHalf = _mm512_test_epi16_mask(words, _mm512_set1_epi16(0x40));
    const __m512i forms = _mm512_mask_blend_epi16(high, words, _mm512_mask_blend_epi16(upperHalf, lower, upper));
    // E0..EF begin three-byte forms, and noFormLead (FF) none.
    const __m512i longLeads = _mm512_set1_epi16(0xE0);
    if (_mm512_mask_cmpeq_epi16_mask(high, _mm512_and_si512(forms, longLeads), longLeads) != 0) {
        return false;
    }
    const std::uint32_t twoBytes = _mm512_test_epi16_mask(forms, _mm512_set1_epi16(static_cast<short>(0xFF00)));
    const __m512i packed = _mm512_shuffle_epi8(forms, laneShuffles(twoBytes));
    storeLane<0>(call, packed, twoBytes);
    storeLane<1>(call, packed, twoBytes);
    storeLane<2>(call, packed, twoBytes);
    storeLane<3>(call, packed, twoBytes);
    call.in += stepBytes;
    return true;
}

CORVID_AVX512BW_CODE inline void expandSteps(const DirectTables &tables, ExecArguments &call) noexcept {
    const PairTables pairs = loadPairTables(tables);
    while (static_cast<std::size_t>(call.inEnd - call.in) >= stepBytes && call.outSpace >= mostWritten) {
        if (copyAsciiVector(call)) {
            continue;
        }
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(call.in));
        if (expandStep(pairs, call, bytes)) {
            continue;
        }
        if (!stepThroughWords<expandWords>(tables, call, stepBytes)) {
            return;
        }
    }
    finishThroughWords<expandWords, expandOne>(tables, call);
}

struct LatinWords {
    __m512i half[2]; // latinBytes as 64 words: U+0080..U+00BF, U+00C0..U+00FF
};

// Entry `index` (below 128) of latinBytes for each of 32 indexes.
CORVID_AVX512BW_CODE inline __m256i lookUpLatin(const LatinWords &latin, __m256i index) noexcept {
    const __m512i indexes = _mm512_cvtepu8_epi16(index);
    const __m512i words = _mm512_permutex2var_epi16(latin.half[0], _mm512_srli_epi16(indexes, 1), latin.half[1]);
    const __mmask32 odd = _mm512_test_epi16_mask(indexes, _mm512_set1_epi16(1));
    return _mm512_maskz_cvtepi16_epi8(~__mmask32{0}, _mm512_mask_srli_epi16(words, odd, words, 8));
}

// A step of 32 bytes (and a look at the next): false, having converted
// nothing, unless they are ASCII and two-byte forms of U+0080..U+00FF with
// bytes. A lead in the last lane waits for the next step. Writes at most
// 32 bytes.
CORVID_AVX512BW_CODE inline bool narrowStep(const LatinWords &latin, ExecArguments &call, __m256i bytes) noexcept {
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(call.in + 1));
    // 80..BF are the signed bytes below -64; C2 and C3 the leads of U+0080..U+00FF.
    const LatinLanes lanes = latinLanesOf(
        _mm256_movepi8_mask(bytes), _mm256_cmplt_epi8_mask(bytes, _mm256_set1_epi8(-64)),
        _mm256_cmpeq_epi8_mask(_mm256_and_si256(bytes, _mm256_set1_epi8(static_cast<char>(0xFE))),
                               _mm256_set1_epi8(static_cast<char>(0xC2))));
    if (!lanes.whole) {
        return false;
    }
    // A lead's lane: bit 0 of the lead as bit 6, the continuation's low six
    // below: the index into latinBytes.
    const __m256i index = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(bytes, 6), _mm256_set1_epi8(0x40)),
                                          _mm256_and_si256(next, _mm256_set1_epi8(0x3F)));
    const __m256i looked = lookUpLatin(latin, index);
    // A character with a byte has one from 0x80 on.
    if ((_mm256_movepi8_mask(looked) & lanes.takenLeads) != lanes.takenLeads) {
        return false;
    }
    storeLatinStep(call, _mm256_mask_blend_epi8(lanes.takenLeads, bytes, looked), lanes);
    return true;
}

CORVID_AVX512BW_CODE inline void narrowSteps(const DirectTables &tables, ExecArguments &call) noexcept {
    // A step looks one byte past its 32.
    constexpr std::size_t stepInput = stepBytes + 1;
    const LatinWords latin{{_mm512_loadu_si512(tables.latinBytes), _mm512_loadu_si512(tables.latinBytes + 64)}};
    while (static_cast<std::size_t>(call.inEnd - call.in) >= stepInput && call.outSpace >= stepBytes) {
        if (copyAsciiVector(call)) {
            continue;
        }
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(call.in));
        if (narrowStep(latin, call, bytes)) {
            continue;
        }
        if (!stepThroughWords<narrowWords>(tables, call, stepBytes)) {
            return;
        }
    }
    finishThroughWords<narrowWords, narrowOne>(tables, call);
}

} // namespace

// On a copy of the call's pointers, as the other fast paths. A codeset
// that does not keep ASCII takes the AVX2 path.
CORVID_AVX512BW_CODE void toUtf8Avx512bw(const DirectTables &tables, ExecArguments &call) noexcept {
    if (!tables.codeset->asciiCompatible) {
        toUtf8Avx2(tables, call);
        return;
    }
    ExecArguments local = call;
    expandSteps(tables, local);
    call = local;
}

CORVID_AVX512BW_CODE void fromUtf8Avx512bw(const DirectTables &tables, ExecArguments &call) noexcept {
    if (!tables.codeset->asciiCompatible) {
        fromUtf8Avx2(tables, call);
        return;
    }
    ExecArguments local = call;
    narrowSteps(tables, local);
    call = local;
}

} // namespace corvid::bundled::x86

#undef CORVID_AVX512BW_CODE

#endif
