// Table kernels for CPUs with AVX-512VBMI: the byte permute vpermi2b looks
// up 128 bytes held in two registers by the low seven bits of each index
// byte, so the 256-byte map is two permutes and a blend on bit 7 for 64
// bytes, and one masked permute of the upper half alone for a table that
// keeps ASCII (the ASCII lanes keep the input byte). The loops are those
// of the AVX-512BW kernels (table_kernels_avx512_loops.hpp).
#include "converters/table_kernels_x86.hpp"

#if defined(__x86_64__)

#include <immintrin.h>

// Every function of this file may use AVX-512BW and VBMI; only the choice
// in table_kernel_choice.cpp, made after asking the CPU, reaches them.
#define CORVID_AVX512VBMI_CODE [[gnu::target("avx512bw,avx512vbmi,popcnt")]]
#define CORVID_TABLE_LOOP_CODE CORVID_AVX512VBMI_CODE
#include "converters/table_kernels_avx512_loops.hpp"

namespace corvid::x86 {
namespace {

struct BytePermuteLookup {
    __m512i lower0, lower1, upper0, upper1; // bytes 0..63, 64..127, 128..191, 192..255 of the map

    CORVID_AVX512VBMI_CODE explicit BytePermuteLookup(const std::uint8_t *map) noexcept
        : lower0(_mm512_loadu_si512(map)), lower1(_mm512_loadu_si512(map + 64)),
          upper0(_mm512_loadu_si512(map + 128)), upper1(_mm512_loadu_si512(map + 192)) {}

    CORVID_AVX512VBMI_CODE __m512i translate(__m512i input) const noexcept {
        const __m512i lower = _mm512_permutex2var_epi8(lower0, input, lower1);
        const __m512i upper = _mm512_permutex2var_epi8(upper0, input, upper1);
        return _mm512_mask_blend_epi8(_mm512_movepi8_mask(input), lower, upper);
    }

    CORVID_AVX512VBMI_CODE __m512i translateKeepingAscii(__m512i input) const noexcept {
        return _mm512_mask2_permutex2var_epi8(upper0, input, _mm512_movepi8_mask(input), upper1);
    }
};

} // namespace

CORVID_AVX512VBMI_CODE void translatePlainAvx512vbmi(const std::uint8_t *map, const std::uint8_t *in,
                                                     std::uint8_t *out, std::size_t n) noexcept {
    translatePlainBlocks<BytePermuteLookup, false>(map, in, out, n);
}

CORVID_AVX512VBMI_CODE void translatePlainKeepingAsciiAvx512vbmi(const std::uint8_t *map, const std::uint8_t *in,
                                                                 std::uint8_t *out, std::size_t n) noexcept {
    translatePlainBlocks<BytePermuteLookup, true>(map, in, out, n);
}

CORVID_AVX512VBMI_CODE MarkedRun translateMarkedAvx512vbmi(const TableImage &table, const std::uint8_t *in,
                                                           std::uint8_t *out, std::size_t n) noexcept {
    return translateMarkedBlocks<BytePermuteLookup, false>(table, in, out, n);
}

CORVID_AVX512VBMI_CODE MarkedRun translateMarkedKeepingAsciiAvx512vbmi(const TableImage &table,
                                                                       const std::uint8_t *in, std::uint8_t *out,
                                                                       std::size_t n) noexcept {
    return translateMarkedBlocks<BytePermuteLookup, true>(table, in, out, n);
}

} // namespace corvid::x86

#undef CORVID_TABLE_LOOP_CODE
#undef CORVID_AVX512VBMI_CODE

#endif
