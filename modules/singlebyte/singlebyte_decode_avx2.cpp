// The single-byte module's decoding kernel for CPUs with AVX2 (and no
// AVX-512BW): most codesets read most bytes as the character of the same
// number (ASCII, and in the ISO-8859 family the whole upper half too), and
// such a byte decodes by zero-extension alone. So 16 bytes a step are
// widened to 16 characters at once; the bytes the codeset reads otherwise
// are found with two 16-byte shuffles over a bitmap of the codeset's
// "same number" bytes and patched in from its table one by one. A step
// with many such bytes (random text) takes the portable blocks instead,
// which look up eight at a time with no patching.
#include "singlebyte_kernels.hpp"

#if defined(__x86_64__)

#include <immintrin.h>

#define CORVID_AVX2_CODE [[gnu::target("avx2,popcnt")]]

namespace corvid::bundled::x86 {
namespace {

constexpr std::size_t stepBytes = 16;
// Below this, building the bitmap costs more than the steps save.
constexpr std::size_t shortestCall = 64;
// More patches than this in one step, and the blocks are faster.
constexpr int mostPatches = 6;

// Which bytes the codeset reads as the character of the same number, as two
// rows indexed by the low nibble: bit h of lower[l] for the byte 16h + l
// (h < 8), bit h - 8 of upper[l] for the rest.
struct SameNumberRows {
    __m128i lower, upper;
};

SameNumberRows sameNumberRows(const SingleByteCodeset &codeset) noexcept {
    alignas(16) std::uint8_t lower[16] = {};
    alignas(16) std::uint8_t upper[16] = {};
    for (unsigned byte = 0; byte < 256; ++byte) {
        if (codeset.toUcs2[byte] == byte) {
            (byte < 128 ? lower : upper)[byte & 15] |= static_cast<std::uint8_t>(1u << ((byte >> 4) & 7));
        }
    }
    return {_mm_load_si128(reinterpret_cast<const __m128i *>(lower)),
            _mm_load_si128(reinterpret_cast<const __m128i *>(upper))};
}

// The lanes of `bytes` the codeset reads otherwise, as a 16-bit mask.
CORVID_AVX2_CODE inline unsigned otherLanes(const SameNumberRows &rows, __m128i bytes) noexcept {
    const __m128i low = _mm_and_si128(bytes, _mm_set1_epi8(0x0F));
    const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), _mm_set1_epi8(0x0F));
    // Bit 7 of the byte picks the row (blendv reads the top bit of each byte).
    const __m128i row = _mm_blendv_epi8(_mm_shuffle_epi8(rows.lower, low), _mm_shuffle_epi8(rows.upper, low), bytes);
    const __m128i bit = _mm_shuffle_epi8(_mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128), high);
    const __m128i same = _mm_cmpeq_epi8(_mm_and_si128(row, bit), bit);
    return ~static_cast<unsigned>(_mm_movemask_epi8(same)) & 0xFFFF;
}

} // namespace

CORVID_AVX2_CODE std::size_t decodeAvx2(const SingleByteCodeset &codeset, const std::uint8_t *in, std::uint8_t *out,
                                        std::size_t n) noexcept {
    if (n < shortestCall) {
        return decodeBlocks(codeset, in, out, n);
    }
    const SameNumberRows rows = sameNumberRows(codeset);
    const std::uint16_t *const table = codeset.toUcs2;
    std::size_t i = 0;
    for (; n - i >= stepBytes; i += stepBytes) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const unsigned others = otherLanes(rows, bytes);
        const __m256i widened = _mm256_cvtepu8_epi16(bytes);
        if (others == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 2 * i), widened);
            continue;
        }
        if (__builtin_popcount(others) > mostPatches) {
            const std::size_t converted = decodeBlocks(codeset, in + i, out + 2 * i, stepBytes);
            if (converted != stepBytes) {
                return i + converted;
            }
            continue;
        }
        // Patched in a copy first: nothing is stored for a step that holds a
        // byte without a character.
        alignas(32) std::uint16_t units[stepBytes];
        _mm256_store_si256(reinterpret_cast<__m256i *>(units), widened);
        for (unsigned left = others; left != 0; left &= left - 1) {
            const unsigned lane = static_cast<unsigned>(__builtin_ctz(left));
            const std::uint16_t unit = table[in[i + lane]];
            if (unit == noCharacter) {
                return i;
            }
            units[lane] = unit;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 2 * i),
                            _mm256_load_si256(reinterpret_cast<const __m256i *>(units)));
    }
    return i + decodeBlocks(codeset, in + i, out + 2 * i, n - i);
}

} // namespace corvid::bundled::x86

#undef CORVID_AVX2_CODE

#endif
