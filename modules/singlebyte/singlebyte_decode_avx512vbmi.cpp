// The single-byte module's decoder for CPUs with AVX-512VBMI, for codesets
// that keep ASCII: 64 bytes a step. The upper half of the codeset's table
// is taken apart once per call into the low and the high bytes of its
// characters, 128 bytes each in two registers, so that one byte permute
// (vpermi2b) gives each byte's low half and another its high half; the
// ASCII lanes keep their byte and a high half of 0. Two more permutes
// interleave the halves into 64 characters. Against the word permutes of
// the AVX-512BW decoder (four and three blends per 32 characters), that
// is four permutes per 64.
#include "singlebyte_kernels.hpp"

#if defined(__x86_64__)

#include <array>
#include <immintrin.h>

#define CORVID_AVX512VBMI_CODE [[gnu::target("avx512bw,avx512vl,avx512vbmi,popcnt")]]

namespace corvid::bundled::x86 {
namespace {

constexpr std::size_t stepBytes = 64;

using ByteIndex = std::array<std::uint8_t, 64>;

// Byte `parity` of words 0..63 of a register pair.
constexpr ByteIndex halvesOfWords(unsigned parity) noexcept {
    ByteIndex index{};
    for (unsigned p = 0; p < 64; ++p) {
        index[p] = static_cast<std::uint8_t>(2 * p + parity);
    }
    return index;
}

// Characters 32h .. 32h + 31 of (low halves, high halves), as words.
constexpr ByteIndex interleaved(unsigned half) noexcept {
    ByteIndex index{};
    for (unsigned p = 0; p < 64; ++p) {
        index[p] = static_cast<std::uint8_t>((p % 2) * 64 + 32 * half + p / 2);
    }
    return index;
}

alignas(64) constexpr ByteIndex lowBytesOfWords = halvesOfWords(0);
alignas(64) constexpr ByteIndex highBytesOfWords = halvesOfWords(1);
alignas(64) constexpr ByteIndex interleaving[2] = {interleaved(0), interleaved(1)};

CORVID_AVX512VBMI_CODE inline __m512i loadIndex(const ByteIndex &index) noexcept {
    return _mm512_load_si512(index.data());
}

struct HalfTables {
    __m512i low[2];  // the low bytes of the characters of 0x80..0xBF, 0xC0..0xFF
    __m512i high[2]; // their high bytes
};

CORVID_AVX512VBMI_CODE inline HalfTables loadHalfTables(const SingleByteCodeset &codeset) noexcept {
    const std::uint16_t *const upper = codeset.toUcs2 + 128;
    __m512i words[4];
    for (int q = 0; q < 4; ++q) {
        words[q] = _mm512_loadu_si512(upper + 32 * q);
    }
    const __m512i lows = loadIndex(lowBytesOfWords);
    const __m512i highs = loadIndex(highBytesOfWords);
    return {{_mm512_permutex2var_epi8(words[0], lows, words[1]), _mm512_permutex2var_epi8(words[2], lows, words[3])},
            {_mm512_permutex2var_epi8(words[0], highs, words[1]), _mm512_permutex2var_epi8(words[2], highs, words[3])}};
}

struct DecodedStep {
    __m512i low, high;  // the halves of 64 characters
    __mmask64 undefined; // lanes whose byte reads as no character
};

CORVID_AVX512VBMI_CODE inline DecodedStep decodeStep(const HalfTables &tables, __m512i bytes) noexcept {
    const __mmask64 upper = _mm512_movepi8_mask(bytes);
    const __m512i low = _mm512_mask2_permutex2var_epi8(tables.low[0], bytes, upper, tables.low[1]);
    const __m512i high = _mm512_maskz_permutex2var_epi8(upper, tables.high[0], bytes, tables.high[1]);
    const __m512i ones = _mm512_set1_epi8(-1); // noCharacter, both halves
    return {low, high, _mm512_mask_cmpeq_epi8_mask(_mm512_mask_cmpeq_epi8_mask(upper, low, ones), high, ones)};
}

CORVID_AVX512VBMI_CODE inline __m512i charactersOf(const DecodedStep &step, unsigned half) noexcept {
    return _mm512_permutex2var_epi8(step.low, loadIndex(interleaving[half]), step.high);
}

} // namespace

CORVID_AVX512VBMI_CODE std::size_t decodeAvx512vbmi(const SingleByteCodeset &codeset, const std::uint8_t *in,
                                                    std::uint8_t *out, std::size_t n) noexcept {
    if (!codeset.asciiCompatible) {
        return decodeAvx512bw(codeset, in, out, n);
    }
    const HalfTables tables = loadHalfTables(codeset);
    std::size_t i = 0;
    for (; n - i >= stepBytes; i += stepBytes) {
        const DecodedStep step = decodeStep(tables, _mm512_loadu_si512(in + i));
        if (step.undefined != 0) {
            break;
        }
        _mm512_storeu_si512(out + 2 * i, charactersOf(step, 0));
        _mm512_storeu_si512(out + 2 * i + 64, charactersOf(step, 1));
    }
    // The step with an undefined byte, or the tail: masked lanes are
    // neither read nor written, and nothing from the undefined byte on.
    if (i < n) {
        const __mmask64 lanes = n - i >= stepBytes ? ~__mmask64{0} : (__mmask64{1} << (n - i)) - 1;
        const DecodedStep step = decodeStep(tables, _mm512_maskz_loadu_epi8(lanes, in + i));
        const __mmask64 undefined = step.undefined & lanes;
        const __mmask64 converted = undefined != 0 ? (undefined & (0 - undefined)) - 1 : lanes;
        _mm512_mask_storeu_epi16(out + 2 * i, static_cast<__mmask32>(converted), charactersOf(step, 0));
        _mm512_mask_storeu_epi16(out + 2 * i + 64, static_cast<__mmask32>(converted >> 32), charactersOf(step, 1));
        return i + static_cast<std::size_t>(__builtin_popcountll(converted));
    }
    return i;
}

} // namespace corvid::bundled::x86

#undef CORVID_AVX512VBMI_CODE

#endif
