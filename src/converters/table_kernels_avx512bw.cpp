// Table kernels for CPUs with AVX-512BW.
//
// Without VBMI there is no byte permute across a whole register, but the
// word permute vpermi2w looks up 64 words (128 bytes) held in two
// registers, indexed by the low six bits of each word. So the 256-byte map
// is read as two such 128-byte tables, and each 16-bit lane of the input
// looks up twice, once for its even byte and once for its odd byte:
//   index  = input byte >> 1     picks the word holding map[b & ~1], map[b | 1]
//   bit 7 of the byte            picks the upper or the lower 128-byte table
//   bit 0 of the byte            picks the low or the high byte of that word
// Four permutes make 64 bytes; two, the upper half alone, for a table that
// keeps ASCII. The 16 byte-shuffle alternative (one vpshufb
// per high nibble) needs 16 shuffles plus a select on the same port for the
// same 64 bytes and measured about three times slower here.
#include "converters/table_kernels_x86.hpp"

#if defined(__x86_64__)

#include <immintrin.h>

// Every function of this file may use AVX-512BW; only the choice in
// table_kernel_choice.cpp, made after asking the CPU, reaches them.
#define CORVID_AVX512BW_CODE [[gnu::target("avx512bw,popcnt")]]
#define CORVID_TABLE_LOOP_CODE CORVID_AVX512BW_CODE
#include "converters/table_kernels_avx512_loops.hpp"

namespace corvid::x86 {
namespace {

// The map as four registers of 64 bytes: bytes 0..127 in lower0:lower1 and
// bytes 128..255 in upper0:upper1, each pair a table of 64 words.
struct WordTables {
    __m512i lower0, lower1, upper0, upper1;
};

CORVID_AVX512BW_CODE inline WordTables loadWordTables(const std::uint8_t *map) noexcept {
    return {_mm512_loadu_si512(map), _mm512_loadu_si512(map + 64), _mm512_loadu_si512(map + 128),
            _mm512_loadu_si512(map + 192)};
}

// Each byte's entry from the even and odd words looked up for its lane:
// the even result to the low byte of the lane, the odd result to the high.
CORVID_AVX512BW_CODE inline __m512i pickBytes(__m512i input, __m512i even, __m512i odd) noexcept {
    const __mmask32 evenIsOdd = _mm512_test_epi16_mask(input, _mm512_set1_epi16(0x0001));
    const __mmask32 oddIsOdd = _mm512_test_epi16_mask(input, _mm512_set1_epi16(0x0100));
    even = _mm512_mask_srli_epi16(even, evenIsOdd, even, 8);
    odd = _mm512_mask_slli_epi16(odd, static_cast<__mmask32>(~oddIsOdd), odd, 8);
    constexpr int selectBbyAelseC = 0xCA; // ternary logic: a ? b : c, bit by bit
    return _mm512_ternarylogic_epi32(_mm512_set1_epi16(0x00FF), even, odd, selectBbyAelseC);
}

CORVID_AVX512BW_CODE inline __m512i translateWords(const WordTables &tables, __m512i input) noexcept {
    // vpermi2w ignores the index bits above bit 5, so no masking is needed.
    const __m512i evenIndex = _mm512_srli_epi16(input, 1);
    const __m512i oddIndex = _mm512_srli_epi16(input, 9);
    const __m512i evenLower = _mm512_permutex2var_epi16(tables.lower0, evenIndex, tables.lower1);
    const __m512i evenUpper = _mm512_permutex2var_epi16(tables.upper0, evenIndex, tables.upper1);
    const __m512i oddLower = _mm512_permutex2var_epi16(tables.lower0, oddIndex, tables.lower1);
    const __m512i oddUpper = _mm512_permutex2var_epi16(tables.upper0, oddIndex, tables.upper1);

    const __mmask32 evenInUpper = _mm512_test_epi16_mask(input, _mm512_set1_epi16(0x0080));
    const __mmask32 oddInUpper = _mm512_movepi16_mask(input);
    return pickBytes(input, _mm512_mask_blend_epi16(evenInUpper, evenLower, evenUpper),
                     _mm512_mask_blend_epi16(oddInUpper, oddLower, oddUpper));
}

// For a table that keeps ASCII: the upper half's two permutes alone, the
// ASCII bytes kept as they are.
CORVID_AVX512BW_CODE inline __m512i translateUpperWords(const WordTables &tables, __m512i input) noexcept {
    const __m512i even = _mm512_permutex2var_epi16(tables.upper0, _mm512_srli_epi16(input, 1), tables.upper1);
    const __m512i odd = _mm512_permutex2var_epi16(tables.upper0, _mm512_srli_epi16(input, 9), tables.upper1);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(input), input, pickBytes(input, even, odd));
}

// The lookup the loops of table_kernels_avx512_loops.hpp run.
struct WordLookup {
    WordTables tables;

    CORVID_AVX512BW_CODE explicit WordLookup(const std::uint8_t *map) noexcept : tables(loadWordTables(map)) {}

    CORVID_AVX512BW_CODE __m512i translate(__m512i input) const noexcept { return translateWords(tables, input); }

    // For a table that keeps ASCII: a vector of ASCII as it is, any other
    // through the upper half.
    CORVID_AVX512BW_CODE __m512i translateKeepingAscii(__m512i input) const noexcept {
        return _mm512_movepi8_mask(input) == 0 ? input : translateUpperWords(tables, input);
    }
};

} // namespace

CORVID_AVX512BW_CODE void translatePlainAvx512bw(const std::uint8_t *map, const std::uint8_t *in, std::uint8_t *out,
                                                 std::size_t n) noexcept {
    translatePlainBlocks<WordLookup, false>(map, in, out, n);
}

CORVID_AVX512BW_CODE void translatePlainKeepingAsciiAvx512bw(const std::uint8_t *map, const std::uint8_t *in,
                                                             std::uint8_t *out, std::size_t n) noexcept {
    translatePlainBlocks<WordLookup, true>(map, in, out, n);
}

CORVID_AVX512BW_CODE MarkedRun translateMarkedAvx512bw(const TableImage &table, const std::uint8_t *in,
                                                       std::uint8_t *out, std::size_t n) noexcept {
    return translateMarkedBlocks<WordLookup, false>(table, in, out, n);
}

CORVID_AVX512BW_CODE MarkedRun translateMarkedKeepingAsciiAvx512bw(const TableImage &table, const std::uint8_t *in,
                                                                   std::uint8_t *out, std::size_t n) noexcept {
    return translateMarkedBlocks<WordLookup, true>(table, in, out, n);
}

} // namespace corvid::x86

#undef CORVID_TABLE_LOOP_CODE
#undef CORVID_AVX512BW_CODE

#endif
