// The single-byte module's encoding kernel for CPUs with AVX2 (and no
// AVX-512BW).
//
// AVX2 has no permute across more than 16 bytes, so a table of 16-bit
// entries is looked up as two tables of bytes (the low and the high
// halves), each through the telescoped vpshufb lookup the library's AVX2
// table kernel uses (kernels/telescoped_lookup_avx2.hpp). Two byte tables
// share the adds, so 32 lookups in 256 entries cost 16 adds, 32 shuffles
// and 32 XORs.
//
// Encoding narrows 32 characters to their bytes, looks up the packed
// table's keys (64 entries, 4 rows) and then its slots (PackedEncoder in
// singlebyte_tables.hpp). The rows are built from the tables at each call,
// about 1.3 KiB, which is why short calls go to the portable blocks. On a
// Skylake-SP core this made 1.05 ns per character against the portable
// blocks' 1.44. Decoding the same way (one 256-entry lookup per 32 bytes)
// made 0.70 ns per byte, no better than the blocks' 0.70, and a vpgatherdd
// step 1.7; decoding widens instead (singlebyte_decode_avx2.cpp).
#include "singlebyte_kernels.hpp"

#if defined(__x86_64__)

#include <immintrin.h>

#include "kernels/telescoped_lookup_avx2.hpp"

// Every function of this file may use AVX2; only the choice in
// singlebyte_kernel_choice.cpp, made after asking the CPU, reaches them.
#define CORVID_AVX2_CODE [[gnu::target("avx2,popcnt")]]

namespace corvid::bundled::x86 {
namespace {

constexpr std::size_t vectorCharacters = 32;
// Below this, building the rows costs more than the vectors save.
constexpr std::size_t shortestCall = 256;

using kernels::avx2::rowBytes;
using kernels::avx2::TelescopedRows;

// The low and the high bytes of `count` 16-bit entries, apart.
CORVID_AVX2_CODE inline void splitEntries(const std::uint16_t *entries, int count, std::uint8_t *low,
                                          std::uint8_t *high) noexcept {
    for (int i = 0; i < count; i += 16) {
        const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(entries + i));
        const __m256i lowAndHigh = _mm256_packus_epi16(_mm256_and_si256(words, _mm256_set1_epi16(0xFF)),
                                                       _mm256_srli_epi16(words, 8));
        const __m256i ordered = _mm256_permute4x64_epi64(lowAndHigh, 0xD8); // low 0..15, high 0..15
        _mm_storeu_si128(reinterpret_cast<__m128i *>(low + i), _mm256_castsi256_si128(ordered));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(high + i), _mm256_extracti128_si256(ordered, 1));
    }
}

// A table of 16 * rows 16-bit entries as two byte tables: 16 rows for 256
// entries, 4 for the 64 keys.
template <int rows>
struct WordRowsOf {
    TelescopedRows<rows> low, high;
};
using WordRows = WordRowsOf<16>;
using KeyRows = WordRowsOf<4>;

template <int rows>
CORVID_AVX2_CODE inline WordRowsOf<rows> buildWordRows(const std::uint16_t *entries) noexcept {
    alignas(32) std::uint8_t low[rowBytes * rows];
    alignas(32) std::uint8_t high[rowBytes * rows];
    splitEntries(entries, rowBytes * rows, low, high);
    return {kernels::avx2::buildTelescopedRows<rows>(low), kernels::avx2::buildTelescopedRows<rows>(high)};
}

// Entry `index` of each of the 32 index bytes, its low and its high byte
// (each index below the table's length).
template <int rows>
CORVID_AVX2_CODE inline void lookUp(const WordRowsOf<rows> &table, __m256i index, __m256i &low,
                                    __m256i &high) noexcept {
    kernels::avx2::lookUpPair(table.low, table.high, index, low, high);
}

CORVID_AVX2_CODE inline __m256i load32(const std::uint8_t *at) noexcept {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
}

CORVID_AVX2_CODE inline void store32(std::uint8_t *at, __m256i value) noexcept {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(at), value);
}

// Two vectors of 16-bit lanes narrowed to 32 bytes in order (each lane's
// value must fit a byte).
CORVID_AVX2_CODE inline __m256i narrow(__m256i first, __m256i second) noexcept {
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8);
}

CORVID_AVX2_CODE inline std::uint32_t laneMask(__m256i bytes) noexcept {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes));
}

struct PackedRows {
    KeyRows keys;
    WordRows slots;
    __m128i lowShift, highShift;
    __m256i tagBits, directBelow; // tagBits as bytes of the high halves
};

CORVID_AVX2_CODE inline PackedRows buildPackedRows(const PackedEncoder &packed) noexcept {
    return {buildWordRows<4>(packed.keys),
            buildWordRows<16>(packed.slots),
            _mm_cvtsi32_si128(packed.keyShifts[0]),
            _mm_cvtsi32_si128(packed.keyShifts[1]),
            _mm256_set1_epi8(static_cast<char>(packed.tagBits >> 8)),
            _mm256_set1_epi16(static_cast<short>(packed.directBelow))};
}

struct EncodedVector {
    __m256i bytes;
    std::uint32_t vouched; // lanes whose byte is right
};

CORVID_AVX2_CODE inline __m256i keyIndex(const PackedRows &rows, __m256i units) noexcept {
    const __m256i key =
        _mm256_xor_si256(_mm256_srl_epi16(units, rows.lowShift), _mm256_srl_epi16(units, rows.highShift));
    return _mm256_and_si256(key, _mm256_set1_epi16(63));
}

// A lane is below directBelow when the saturating difference is not 0.
CORVID_AVX2_CODE inline __m256i belowDirect(const PackedRows &rows, __m256i units) noexcept {
    return _mm256_xor_si256(_mm256_cmpeq_epi16(_mm256_subs_epu16(rows.directBelow, units), _mm256_setzero_si256()),
                            _mm256_set1_epi16(-1));
}

// 32 characters: the first 16 in `first`, the next 16 in `second`.
CORVID_AVX2_CODE inline EncodedVector encodeVector(const PackedRows &rows, __m256i first, __m256i second) noexcept {
    const __m256i lowMask = _mm256_set1_epi16(0xFF);
    const __m256i lows = narrow(_mm256_and_si256(first, lowMask), _mm256_and_si256(second, lowMask));
    const __m256i highs = narrow(_mm256_srli_epi16(first, 8), _mm256_srli_epi16(second, 8));
    __m256i displacement;
    __m256i keyTag;
    lookUp(rows.keys, narrow(keyIndex(rows, first), keyIndex(rows, second)), displacement, keyTag);
    __m256i byte;
    __m256i slotTag;
    lookUp(rows.slots, _mm256_add_epi8(lows, displacement), byte, slotTag);
    const __m256i tag = _mm256_xor_si256(keyTag, _mm256_and_si256(highs, rows.tagBits));
    const __m256i owned = _mm256_cmpeq_epi8(tag, slotTag);
    const __m256i direct = _mm256_packs_epi16(belowDirect(rows, first), belowDirect(rows, second));
    const __m256i directInOrder = _mm256_permute4x64_epi64(direct, 0xD8);
    return {_mm256_blendv_epi8(byte, lows, directInOrder), laneMask(_mm256_or_si256(owned, directInOrder))};
}

} // namespace

CORVID_AVX2_CODE std::size_t encodeAvx2(const SingleByteCodeset &codeset, const std::uint8_t *in, std::uint8_t *out,
                                        std::size_t n) noexcept {
    if (n < shortestCall) {
        return encodeBlocks(codeset, in, out, n);
    }
    const PackedRows rows = buildPackedRows(*codeset.packed);
    std::size_t i = 0;
    for (; n - i >= vectorCharacters; i += vectorCharacters) {
        const std::uint8_t *units = in + 2 * i;
        const EncodedVector encoded = encodeVector(rows, load32(units), load32(units + 32));
        if (encoded.vouched == ~std::uint32_t{0}) {
            store32(out + i, encoded.bytes);
            continue;
        }
        // Characters the tags do not vouch for, from the pages one by one;
        // only one without a byte at all stops the kernel, before it.
        alignas(32) std::uint8_t bytes[vectorCharacters];
        _mm256_store_si256(reinterpret_cast<__m256i *>(bytes), encoded.bytes);
        std::size_t converted = vectorCharacters;
        for (std::uint32_t left = ~encoded.vouched; left != 0; left &= left - 1) {
            const unsigned lane = static_cast<unsigned>(__builtin_ctz(left));
            const int byte = byteFor(codeset, static_cast<std::uint16_t>(units[2 * lane] | units[2 * lane + 1] << 8));
            if (byte < 0) {
                converted = lane;
                break;
            }
            bytes[lane] = static_cast<std::uint8_t>(byte);
        }
        for (std::size_t k = 0; k < converted; ++k) {
            out[i + k] = bytes[k];
        }
        if (converted != vectorCharacters) {
            return i + converted;
        }
    }
    return i + encodeBlocks(codeset, in + 2 * i, out + i, n - i);
}

} // namespace corvid::bundled::x86

#undef CORVID_AVX2_CODE

#endif
