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
#include "singlebyte_avx512_lookup.hpp"
#include "singlebyte_kernels.hpp"

#if defined(__x86_64__)

#include <immintrin.h>

namespace corvid::bundled::x86 {
namespace {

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

#endif
