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
// Four permutes make 64 bytes. The 16 byte-shuffle alternative (one vpshufb
// per high nibble) needs 16 shuffles plus a select on the same port for the
// same 64 bytes and measured about three times slower here.
#include "converters/table_kernels_x86.hpp"

#if defined(__x86_64__)

#include <immintrin.h>

// Every function of this file may use AVX-512BW; only the choice in
// table_kernel_choice.cpp, made after asking the CPU, reaches them.
#define CORVID_AVX512BW_CODE [[gnu::target("avx512bw,popcnt")]]

namespace corvid::x86 {
namespace {

constexpr std::size_t vectorBytes = 64;

// The map as four registers of 64 bytes: bytes 0..127 in lower0:lower1 and
// bytes 128..255 in upper0:upper1, each pair a table of 64 words.
struct WordTables {
    __m512i lower0, lower1, upper0, upper1;
};

CORVID_AVX512BW_CODE inline WordTables loadWordTables(const std::uint8_t *map) noexcept {
    return {_mm512_loadu_si512(map), _mm512_loadu_si512(map + 64), _mm512_loadu_si512(map + 128),
            _mm512_loadu_si512(map + 192)};
}

CORVID_AVX512BW_CODE inline __m512i translateVector(const WordTables &tables, __m512i input) noexcept {
    // vpermi2w ignores the index bits above bit 5, so no masking is needed.
    const __m512i evenIndex = _mm512_srli_epi16(input, 1);
    const __m512i oddIndex = _mm512_srli_epi16(input, 9);
    const __m512i evenLower = _mm512_permutex2var_epi16(tables.lower0, evenIndex, tables.lower1);
    const __m512i evenUpper = _mm512_permutex2var_epi16(tables.upper0, evenIndex, tables.upper1);
    const __m512i oddLower = _mm512_permutex2var_epi16(tables.lower0, oddIndex, tables.lower1);
    const __m512i oddUpper = _mm512_permutex2var_epi16(tables.upper0, oddIndex, tables.upper1);

    const __mmask32 evenInUpper = _mm512_test_epi16_mask(input, _mm512_set1_epi16(0x0080));
    const __mmask32 oddInUpper = _mm512_movepi16_mask(input);
    __m512i even = _mm512_mask_blend_epi16(evenInUpper, evenLower, evenUpper);
    __m512i odd = _mm512_mask_blend_epi16(oddInUpper, oddLower, oddUpper);

    // Bring each wanted byte to its own position: the even result to the low
    // byte of the lane, the odd result to the high byte.
    const __mmask32 evenIsOdd = _mm512_test_epi16_mask(input, _mm512_set1_epi16(0x0001));
    const __mmask32 oddIsOdd = _mm512_test_epi16_mask(input, _mm512_set1_epi16(0x0100));
    even = _mm512_mask_srli_epi16(even, evenIsOdd, even, 8);
    odd = _mm512_mask_slli_epi16(odd, static_cast<__mmask32>(~oddIsOdd), odd, 8);
    constexpr int selectBbyAelseC = 0xCA; // ternary logic: a ? b : c, bit by bit
    return _mm512_ternarylogic_epi32(_mm512_set1_epi16(0x00FF), even, odd, selectBbyAelseC);
}

// The lanes below `remaining` (all of them from 64 on).
constexpr __mmask64 lanesBelow(std::size_t remaining) noexcept {
    return remaining >= vectorBytes ? ~__mmask64{0} : (__mmask64{1} << remaining) - 1;
}

// The markers as vectors; a flag that is 0 clears its compare mask, which
// takes that test out of every step.
struct MarkerVectors {
    __m512i invalid, substituteMarker, substituteByte;
    __mmask64 invalidInForce, substituteInForce;
};

CORVID_AVX512BW_CODE inline MarkerVectors markerVectors(const TableImage &table) noexcept {
    return {_mm512_set1_epi8(static_cast<char>(table.invalidMarker)),
            _mm512_set1_epi8(static_cast<char>(table.substituteMarker)),
            _mm512_set1_epi8(static_cast<char>(table.substituteByte)), table.invalidFlag != 0 ? ~__mmask64{0} : 0,
            table.substituteFlag != 0 ? ~__mmask64{0} : 0};
}

// A table that keeps ASCII reads a vector of ASCII as it is.
template <bool keepsAscii>
CORVID_AVX512BW_CODE inline __m512i translateBlock(const WordTables &tables, __m512i input) noexcept {
    if (keepsAscii && _mm512_movepi8_mask(input) == 0) {
        return input;
    }
    return translateVector(tables, input);
}

template <bool keepsAscii>
CORVID_AVX512BW_CODE void translatePlainBlocks(const std::uint8_t *map, const std::uint8_t *in, std::uint8_t *out,
                                               std::size_t n) noexcept {
    const WordTables tables = loadWordTables(map);
    std::size_t i = 0;
    // Two independent vectors a step keep the permute port busy while one
    // waits for its seven-cycle permutes.
    for (; n - i >= 2 * vectorBytes; i += 2 * vectorBytes) {
        const __m512i first = translateBlock<keepsAscii>(tables, _mm512_loadu_si512(in + i));
        const __m512i second = translateBlock<keepsAscii>(tables, _mm512_loadu_si512(in + i + vectorBytes));
        _mm512_storeu_si512(out + i, first);
        _mm512_storeu_si512(out + i + vectorBytes, second);
    }
    for (; i < n; i += vectorBytes) {
        // Masked lanes are neither read nor written, so a short tail stays
        // inside both buffers.
        const __mmask64 lanes = lanesBelow(n - i);
        _mm512_mask_storeu_epi8(out + i, lanes, translateVector(tables, _mm512_maskz_loadu_epi8(lanes, in + i)));
    }
}

template <bool keepsAscii>
CORVID_AVX512BW_CODE MarkedRun translateMarkedBlocks(const TableImage &table, const std::uint8_t *in,
                                                     std::uint8_t *out, std::size_t n) noexcept {
    const MarkerVectors markers = markerVectors(table);
    const WordTables tables = loadWordTables(table.byteMap);
    MarkedRun run{0, 0};
    std::size_t i = 0;
    // Whole vectors without an invalid byte, the common case: plain load and store.
    for (; n - i >= vectorBytes; i += vectorBytes) {
        const __m512i input = _mm512_loadu_si512(in + i);
        if (keepsAscii && _mm512_movepi8_mask(input) == 0) {
            // No marker is an ASCII byte here (keepsAsciiWithMarkers).
            _mm512_storeu_si512(out + i, input);
            continue;
        }
        const __m512i mapped = translateVector(tables, input);
        if (_mm512_mask_cmpeq_epi8_mask(markers.invalidInForce, mapped, markers.invalid) != 0) {
            break;
        }
        const __mmask64 substituted =
            _mm512_mask_cmpeq_epi8_mask(markers.substituteInForce, mapped, markers.substituteMarker);
        _mm512_storeu_si512(out + i, _mm512_mask_blend_epi8(substituted, mapped, markers.substituteByte));
        run.substituted += static_cast<std::uint32_t>(__builtin_popcountll(substituted));
    }
    // The vector that holds an invalid byte, or the tail: masked lanes are
    // neither read nor written, and only the lanes before the first invalid
    // byte are stored.
    if (i < n) {
        const __mmask64 lanes = lanesBelow(n - i);
        const __m512i mapped = translateVector(tables, _mm512_maskz_loadu_epi8(lanes, in + i));
        const __mmask64 invalid = _mm512_mask_cmpeq_epi8_mask(lanes & markers.invalidInForce, mapped, markers.invalid);
        // The lanes below the first invalid one: that byte itself stays as it was.
        const __mmask64 converted = invalid != 0 ? (invalid & (0 - invalid)) - 1 : lanes;
        const __mmask64 substituted =
            _mm512_mask_cmpeq_epi8_mask(converted & markers.substituteInForce, mapped, markers.substituteMarker);
        _mm512_mask_storeu_epi8(out + i, converted,
                                _mm512_mask_blend_epi8(substituted, mapped, markers.substituteByte));
        run.substituted += static_cast<std::uint32_t>(__builtin_popcountll(substituted));
        if (invalid != 0) {
            run.converted = i + static_cast<std::size_t>(__builtin_ctzll(invalid));
            return run;
        }
    }
    run.converted = n;
    return run;
}

} // namespace

CORVID_AVX512BW_CODE void translatePlainAvx512bw(const std::uint8_t *map, const std::uint8_t *in, std::uint8_t *out,
                                                 std::size_t n) noexcept {
    translatePlainBlocks<false>(map, in, out, n);
}

CORVID_AVX512BW_CODE void translatePlainKeepingAsciiAvx512bw(const std::uint8_t *map, const std::uint8_t *in,
                                                             std::uint8_t *out, std::size_t n) noexcept {
    translatePlainBlocks<true>(map, in, out, n);
}

CORVID_AVX512BW_CODE MarkedRun translateMarkedAvx512bw(const TableImage &table, const std::uint8_t *in,
                                                       std::uint8_t *out, std::size_t n) noexcept {
    return translateMarkedBlocks<false>(table, in, out, n);
}

CORVID_AVX512BW_CODE MarkedRun translateMarkedKeepingAsciiAvx512bw(const TableImage &table, const std::uint8_t *in,
                                                                   std::uint8_t *out, std::size_t n) noexcept {
    return translateMarkedBlocks<true>(table, in, out, n);
}

} // namespace corvid::x86

#undef CORVID_AVX512BW_CODE

#endif
