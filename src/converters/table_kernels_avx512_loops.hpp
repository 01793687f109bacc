// The loops of the AVX-512 table kernels, around a lookup of 64 bytes a
// step that each kernel file brings (a class with translate and
// translateKeepingAscii, built from the 256-byte map). The file that
// includes this defines CORVID_TABLE_LOOP_CODE as its target attribute
// first, so that the loops are compiled for its instruction set alone.
#pragma once

#if defined(__x86_64__)

#include <immintrin.h>

#include "converters/table_kernels.hpp"

namespace corvid::x86 {
namespace {

constexpr std::size_t vectorBytes = 64;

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

CORVID_TABLE_LOOP_CODE inline MarkerVectors markerVectors(const TableImage &table) noexcept {
    return {_mm512_set1_epi8(static_cast<char>(table.invalidMarker)),
            _mm512_set1_epi8(static_cast<char>(table.substituteMarker)),
            _mm512_set1_epi8(static_cast<char>(table.substituteByte)), table.invalidFlag != 0 ? ~__mmask64{0} : 0,
            table.substituteFlag != 0 ? ~__mmask64{0} : 0};
}

template <class Lookup, bool keepsAscii>
CORVID_TABLE_LOOP_CODE inline __m512i translateBlock(const Lookup &lookup, __m512i input) noexcept {
    if constexpr (keepsAscii) {
        return lookup.translateKeepingAscii(input);
    } else {
        return lookup.translate(input);
    }
}

template <class Lookup, bool keepsAscii>
CORVID_TABLE_LOOP_CODE void translatePlainBlocks(const std::uint8_t *map, const std::uint8_t *in, std::uint8_t *out,
                                               std::size_t n) noexcept {
    const Lookup lookup(map);
    std::size_t i = 0;
    // Two independent vectors a step keep the permute port busy while one
    // waits for its seven-cycle permutes.
    for (; n - i >= 2 * vectorBytes; i += 2 * vectorBytes) {
        const __m512i first = translateBlock<Lookup, keepsAscii>(lookup, _mm512_loadu_si512(in + i));
        const __m512i second = translateBlock<Lookup, keepsAscii>(lookup, _mm512_loadu_si512(in + i + vectorBytes));
        _mm512_storeu_si512(out + i, first);
        _mm512_storeu_si512(out + i + vectorBytes, second);
    }
    for (; i < n; i += vectorBytes) {
        // Masked lanes are neither read nor written, so a short tail stays
        // inside both buffers.
        const __mmask64 lanes = lanesBelow(n - i);
        _mm512_mask_storeu_epi8(out + i, lanes, lookup.translate(_mm512_maskz_loadu_epi8(lanes, in + i)));
    }
}

template <class Lookup, bool keepsAscii>
CORVID_TABLE_LOOP_CODE MarkedRun translateMarkedBlocks(const TableImage &table, const std::uint8_t *in,
                                                     std::uint8_t *out, std::size_t n) noexcept {
    const MarkerVectors markers = markerVectors(table);
    const Lookup lookup(table.byteMap);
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
        const __m512i mapped = lookup.translate(input);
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
        const __m512i mapped = lookup.translate(_mm512_maskz_loadu_epi8(lanes, in + i));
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
} // namespace corvid::x86

#endif
