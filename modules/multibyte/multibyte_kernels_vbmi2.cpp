// The multi-byte family's kernels for CPUs with AVX-512 VBMI2 (byte and
// word compression) and VBMI (byte permutes across a register).
//
// Reading into UTF-8 or UTF-16LE, and writing from UTF-8, a step loads 64
// bytes and takes up to 16 characters that start in the first 32 (48 for
// UTF-8): it finds where characters start with mask arithmetic on 64-bit
// words, compresses them to one lane each, looks them up in the direct
// tables (a gather; the pages of the writing side are held in registers),
// and compresses the output bytes into place. Writing from UTF-16LE a step
// takes 16 units. A run of 16 ASCII bytes or more is stored as it is. The
// first character a step cannot take (not plain, or left to the scalar
// path) ends the step short, and a step that takes none ends the kernel.
#include "multibyte_kernels.hpp"

#if defined(__x86_64__)

// GCC 12 takes the intrinsics' deliberately undefined registers (the
// lanes a cast or extract leaves unset) for uninitialized variables.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <bit>

// Every function of this file may use these; only the choice in
// multibyte_kernel_choice.cpp, made after asking the CPU, reaches them.
#define CORVID_MULTIBYTE_VBMI2 [[gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")]]

namespace corvid::bundled::multibyte::x86 {
namespace {

constexpr std::uint64_t evenBits = 0x5555555555555555ULL;
constexpr std::uint64_t firstHalf = 0xFFFFFFFFULL;
constexpr std::uint64_t utf8Window = 0xFFFFFFFFFFFFULL;
constexpr std::size_t charactersPerStep = 16;

CORVID_MULTIBYTE_VBMI2 inline __m512i byteIndexes(int shift) noexcept {
    alignas(64) std::uint8_t indexes[64];
    for (int i = 0; i < 64; ++i) {
        indexes[i] = static_cast<std::uint8_t>(i + shift < 64 ? i + shift : 63);
    }
    return _mm512_load_si512(indexes);
}

// How many bytes before the first of `others` (all 64 when none).
inline std::size_t asciiPrefix(std::uint64_t others) noexcept {
    return others == 0 ? 64 : static_cast<std::size_t>(std::countr_zero(others));
}

// Bytes 0..2 of each 32-bit lane, in order.
CORVID_MULTIBYTE_VBMI2 inline __m512i threeBytesOfEachLane() noexcept {
    alignas(64) std::uint8_t indexes[64];
    for (int i = 0; i < 64; ++i) {
        indexes[i] = static_cast<std::uint8_t>(i < 48 ? (i / 3) * 4 + i % 3 : 0);
    }
    return _mm512_load_si512(indexes);
}

// Code points (below U+10000, one per 32-bit lane, the first `count`
// lanes) as UTF-8, compressed to the front of the result; `length` its bytes.
CORVID_MULTIBYTE_VBMI2 inline __m512i utf8Of(__m512i c, std::size_t count, std::size_t &length) noexcept {
    const __mmask16 lanes = static_cast<__mmask16>((1u << count) - 1);
    const __mmask16 three = _mm512_cmpge_epu32_mask(c, _mm512_set1_epi32(0x800));
    const __mmask16 two = _mm512_cmpge_epu32_mask(c, _mm512_set1_epi32(0x80)) & ~three;
    const __m512i low6 = _mm512_and_si512(c, _mm512_set1_epi32(0x3F));
    const __m512i mid6 = _mm512_and_si512(_mm512_srli_epi32(c, 6), _mm512_set1_epi32(0x3F));
    const __m512i asThree = _mm512_or_si512(
        _mm512_or_si512(_mm512_or_si512(_mm512_srli_epi32(c, 12), _mm512_set1_epi32(0x008080E0)),
                        _mm512_slli_epi32(mid6, 8)),
        _mm512_slli_epi32(low6, 16));
    const __m512i asTwo =
        _mm512_or_si512(_mm512_or_si512(_mm512_srli_epi32(c, 6), _mm512_set1_epi32(0x80C0)), _mm512_slli_epi32(low6, 8));
    if ((three & lanes) == lanes) {
        // All of three bytes (most Han, kana and Hangul): a fixed shuffle.
        length = 3 * count;
        return _mm512_permutexvar_epi8(threeBytesOfEachLane(), asThree);
    }
    __m512i bytes = _mm512_mask_blend_epi32(two, c, asTwo);
    bytes = _mm512_mask_blend_epi32(three, bytes, asThree);
    __m512i keep = _mm512_mask_blend_epi32(two, _mm512_set1_epi32(0xFF), _mm512_set1_epi32(0xFFFF));
    keep = _mm512_mask_blend_epi32(three, keep, _mm512_set1_epi32(0xFFFFFF));
    keep = _mm512_maskz_mov_epi32(lanes, keep);
    const __mmask64 kept = _mm512_test_epi8_mask(keep, keep);
    length = static_cast<std::size_t>(std::popcount(static_cast<std::uint64_t>(kept)));
    return _mm512_maskz_compress_epi8(kept, bytes);
}

// `asciiReadsItself`: every byte below 0x80 reads as that code point, so
// a window of them is copied; else each is looked up in leadRows.
// `utf16`: written as UTF-16LE (UCS-2), else as UTF-8.
template <bool asciiReadsItself, bool utf16>
CORVID_MULTIBYTE_VBMI2 void decodeSteps(const MultiByteCodeset &codeset, const std::uint8_t *&inRef,
                                        const std::uint8_t *inEnd, std::uint8_t *&outRef,
                                        const std::uint8_t *outEnd) noexcept {
    const DirectTables &direct = *codeset.direct;
    const std::uint8_t *in = inRef;
    std::uint8_t *out = outRef;
    const __m512i lowKindsLow = _mm512_loadu_si512(direct.leadRows);
    const __m512i lowKindsHigh = _mm512_loadu_si512(direct.leadRows + 64);
    const __m512i rowsLow = _mm512_loadu_si512(direct.leadRows + 128);
    const __m512i rowsHigh = _mm512_loadu_si512(direct.leadRows + 192);
    const __m512i trailFirst = _mm512_set1_epi8(static_cast<char>(direct.trailFirst));
    const __m512i trailCount = _mm512_set1_epi8(static_cast<char>(direct.trailCount));
    const __m512i rowWidth = _mm512_set1_epi16(static_cast<short>(direct.trailCount));
    const __m512i trailBase = _mm512_set1_epi16(static_cast<short>(direct.trailFirst));
    // Word i of the pairs: byte i (or its row), then byte i + 1.
    alignas(64) std::uint8_t pairIndexes[64];
    for (int i = 0; i < 32; ++i) {
        pairIndexes[2 * i] = static_cast<std::uint8_t>(i);
        pairIndexes[2 * i + 1] = static_cast<std::uint8_t>(64 + i + 1);
    }
    const __m512i pairing = _mm512_load_si512(pairIndexes);
    while (inEnd - in >= 64 && outEnd - out >= 64) {
        const __m512i v = _mm512_loadu_si512(in);
        const std::uint64_t high = _mm512_movepi8_mask(v);
        std::uint64_t lowOther = 0; // bytes below 0x80 that read as another code point
        if constexpr (!asciiReadsItself) {
            const __m512i kinds = _mm512_permutex2var_epi8(lowKindsLow, v, lowKindsHigh);
            lowOther = ~high & _mm512_test_epi8_mask(kinds, kinds);
        }
        // A run of ASCII at the start, 16 bytes or more of it, is stored as it is.
        if (const std::size_t ascii = asciiPrefix(high | lowOther); ascii >= 16) {
            if constexpr (utf16) {
                const std::size_t taking = std::min<std::size_t>(ascii, 32);
                _mm512_storeu_si512(out, _mm512_cvtepu8_epi16(_mm512_castsi512_si256(v)));
                in += taking;
                out += 2 * taking;
            } else {
                _mm512_storeu_si512(out, v);
                in += ascii;
                out += ascii;
            }
            continue;
        }
        // Rows of the high bytes, by their low seven bits.
        const __m512i rows = _mm512_permutex2var_epi8(rowsLow, v, rowsHigh);
        const std::uint64_t leads =
            high & _mm512_test_epi8_mask(rows, rows) & _mm512_cmplt_epu8_mask(rows, _mm512_set1_epi8(static_cast<char>(0x80)));
        // In a run of lead bytes the characters start at the run's first
        // byte and every second one after it; the byte after each is a trail.
        const std::uint64_t runStarts = leads & ~(leads << 1);
        const std::uint64_t evenRuns = leads & ~(leads + (runStarts & evenBits));
        const std::uint64_t leadStarts = (evenRuns & evenBits) | (leads & ~evenRuns & ~evenBits);
        const std::uint64_t trails = leadStarts << 1;
        const std::uint64_t starts = ~trails & firstHalf;
        const std::uint64_t trailsFit = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, trailFirst), trailCount);
        // High bytes that start no two-byte character (one-byte characters
        // above ASCII included), and leads whose trail is out of range.
        const std::uint64_t refused = starts & ((high & ~leads) | lowOther | (leadStarts & ~(trailsFit >> 1)));
        const std::uint64_t before = refused == 0 ? firstHalf : (std::uint64_t{1} << std::countr_zero(refused)) - 1;
        const std::uint64_t taken = starts & before;
        std::size_t count = std::min<std::size_t>(charactersPerStep, std::popcount(taken));
        if (count == 0) {
            break;
        }
        const __m512i low = _mm512_mask_blend_epi8(leads, v, rows);
        const __m512i words = _mm512_maskz_compress_epi16(static_cast<__mmask32>(taken), _mm512_permutex2var_epi8(low, pairing, v));
        const auto twoByte = static_cast<__mmask16>(_pext_u64(leadStarts, taken));
        const __m512i index16 = _mm512_add_epi16(
            _mm512_mullo_epi16(_mm512_and_si512(words, _mm512_set1_epi16(0xFF)), rowWidth),
            _mm512_sub_epi16(_mm512_srli_epi16(words, 8), trailBase));
        const __m512i index = _mm512_cvtepu16_epi32(_mm512_castsi512_si256(index16));
        const __m512i found = _mm512_and_si512(
            _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), twoByte, index, direct.pairs, 2), _mm512_set1_epi32(0xFFFF));
        const __m512i ascii = _mm512_and_si512(_mm512_cvtepu16_epi32(_mm512_castsi512_si256(words)), _mm512_set1_epi32(0xFF));
        const __m512i c = _mm512_mask_blend_epi32(twoByte, ascii, found);
        // A cell without a character ends the step there. Rare, and a
        // branch: where the next step starts is known from the bytes alone,
        // so it need not wait for the gather.
        if (const unsigned empty = _mm512_mask_cmpeq_epi32_mask(twoByte, c, _mm512_setzero_si512()) & ((1u << count) - 1);
            empty != 0) [[unlikely]] {
            count = static_cast<std::size_t>(std::countr_zero(empty));
            if (count == 0) {
                break;
            }
        }
        if constexpr (utf16) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm512_cvtepi32_epi16(c));
            out += 2 * count;
        } else {
            std::size_t length = 0;
            _mm512_storeu_si512(out, utf8Of(c, count, length));
            out += length;
        }
        const std::size_t last = 63 - std::countl_zero(_pdep_u64(std::uint64_t{1} << (count - 1), taken));
        in += last + ((leadStarts >> last) & 1) + 1;
    }
    inRef = in;
    outRef = out;
}

// The sequences of the code points in `c` (one a lane, below U+10000):
// one byte, or two as first << 8 | second; 0 where the codeset writes none.
// The page of each comes from the 256 in registers (a permute per 64, bits
// 6 and 7 choose), the cell by a gather.
template <bool asciiWritesItself>
CORVID_MULTIBYTE_VBMI2 inline __m512i sequencesOf(__m512i c, const __m512i (&pages)[8], const DirectTables &direct) noexcept {
    const __mmask16 looked =
        asciiWritesItself ? _mm512_cmpge_epu32_mask(c, _mm512_set1_epi32(0x80)) : __mmask16{0xFFFF};
    const __m512i pageIndex = _mm512_srli_epi32(c, 8);
    const __mmask32 bit6 = _mm512_test_epi16_mask(pageIndex, _mm512_set1_epi16(0x40));
    const __mmask32 bit7 = _mm512_test_epi16_mask(pageIndex, _mm512_set1_epi16(0x80));
    const __m512i lowHalf = _mm512_mask_blend_epi16(bit6, _mm512_permutex2var_epi16(pages[0], pageIndex, pages[1]),
                                                    _mm512_permutex2var_epi16(pages[2], pageIndex, pages[3]));
    const __m512i highHalf = _mm512_mask_blend_epi16(bit6, _mm512_permutex2var_epi16(pages[4], pageIndex, pages[5]),
                                                     _mm512_permutex2var_epi16(pages[6], pageIndex, pages[7]));
    const __m512i page = _mm512_and_si512(_mm512_mask_blend_epi16(bit7, lowHalf, highHalf), _mm512_set1_epi32(0xFFFF));
    const __m512i cell = _mm512_or_si512(_mm512_slli_epi32(page, 8), _mm512_and_si512(c, _mm512_set1_epi32(0xFF)));
    return _mm512_mask_blend_epi32(
        looked, c,
        _mm512_and_si512(_mm512_mask_i32gather_epi32(_mm512_setzero_si512(), looked, cell, direct.cells, 2),
                         _mm512_set1_epi32(0xFFFF)));
}

// The first `count` sequences, first byte first, compressed to the front
// of the result; `length` their bytes.
CORVID_MULTIBYTE_VBMI2 inline __m512i bytesOf(__m512i sequence, std::size_t count, std::size_t &length) noexcept {
    const __mmask16 two = _mm512_cmpgt_epu32_mask(sequence, _mm512_set1_epi32(0xFF));
    const __m512i swapped = _mm512_or_si512(_mm512_srli_epi32(sequence, 8),
                                            _mm512_slli_epi32(_mm512_and_si512(sequence, _mm512_set1_epi32(0xFF)), 8));
    const __m512i bytes = _mm512_mask_blend_epi32(two, sequence, swapped);
    const __m512i keep = _mm512_maskz_mov_epi32(static_cast<__mmask16>((1u << count) - 1),
                                                _mm512_mask_blend_epi32(two, _mm512_set1_epi32(0xFF), _mm512_set1_epi32(0xFFFF)));
    const __mmask64 kept = _mm512_test_epi8_mask(keep, keep);
    length = static_cast<std::size_t>(std::popcount(static_cast<std::uint64_t>(kept)));
    return _mm512_maskz_compress_epi8(kept, bytes);
}

// `asciiWritesItself`: every code point below 0x80 writes as that byte,
// so a window of them is copied; else each is looked up in the pages.
template <bool asciiWritesItself>
CORVID_MULTIBYTE_VBMI2 void encodeSteps(const MultiByteCodeset &codeset, const std::uint8_t *&inRef,
                                        const std::uint8_t *inEnd, std::uint8_t *&outRef,
                                        const std::uint8_t *outEnd) noexcept {
    const DirectTables &direct = *codeset.direct;
    const std::uint8_t *in = inRef;
    std::uint8_t *out = outRef;
    __m512i pages[8];
    for (int i = 0; i < 8; ++i) {
        pages[i] = _mm512_loadu_si512(direct.pages + 32 * i);
    }
    const __m512i positions = byteIndexes(0);
    const __m512i toSecond = _mm512_set1_epi8(1); // from a start to its second byte
    const __m512i toThird = _mm512_set1_epi8(2);
    while (inEnd - in >= 64 && outEnd - out >= 64) {
        const __m512i v = _mm512_loadu_si512(in);
        const std::uint64_t high = _mm512_movepi8_mask(v);
        if (const std::size_t ascii = asciiPrefix(high); asciiWritesItself && ascii >= 16) {
            _mm512_storeu_si512(out, v);
            in += ascii;
            out += ascii;
            continue;
        }
        const std::uint64_t continuations =
            _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, _mm512_set1_epi8(static_cast<char>(0xC0))), _mm512_set1_epi8(static_cast<char>(0x80)));
        const std::uint64_t fromC2 = _mm512_cmpge_epu8_mask(v, _mm512_set1_epi8(static_cast<char>(0xC2)));
        const std::uint64_t fromE0 = _mm512_cmpge_epu8_mask(v, _mm512_set1_epi8(static_cast<char>(0xE0)));
        const std::uint64_t fromF0 = _mm512_cmpge_epu8_mask(v, _mm512_set1_epi8(static_cast<char>(0xF0)));
        const std::uint64_t fromA0 = _mm512_cmpge_epu8_mask(v, _mm512_set1_epi8(static_cast<char>(0xA0)));
        const std::uint64_t lead2 = fromC2 & ~fromE0;
        const std::uint64_t lead3 = fromE0 & ~fromF0;
        const std::uint64_t expected = (lead2 << 1) | (lead3 << 1) | (lead3 << 2);
        // Where the scalar path would stop: a byte that starts no character
        // of up to three bytes, a stray or missing continuation, an
        // overlong form (E0 80..9F) or a surrogate (ED A0..BF).
        const std::uint64_t e0 = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(0xE0)));
        const std::uint64_t ed = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(0xED)));
        const std::uint64_t refused = (high & ~continuations & ~lead2 & ~lead3) | (continuations & ~expected) |
                                      ((expected & ~continuations) >> 1) | ((lead3 << 2 & ~continuations) >> 2) |
                                      (e0 & ~(fromA0 >> 1)) | (ed & (fromA0 >> 1));
        // Characters of up to three bytes starting in the first 48 end inside the window.
        const std::uint64_t starts = ~continuations & utf8Window;
        const std::uint64_t before = refused == 0 ? utf8Window : (std::uint64_t{1} << std::countr_zero(refused)) - 1;
        const std::uint64_t taken = starts & before;
        std::size_t count = std::min<std::size_t>(charactersPerStep, std::popcount(taken));
        if (count == 0) {
            break;
        }
        // Where the characters start, compressed once (a compression costs
        // several times a permute), then their bytes picked by permutes.
        const __m512i at = _mm512_maskz_compress_epi8(taken, positions);
        const __m512i b0 = _mm512_cvtepu8_epi32(_mm512_castsi512_si128(_mm512_permutexvar_epi8(at, v)));
        const __m512i b1 = _mm512_cvtepu8_epi32(
            _mm512_castsi512_si128(_mm512_permutexvar_epi8(_mm512_add_epi8(at, toSecond), v)));
        const __m512i b2 = _mm512_cvtepu8_epi32(
            _mm512_castsi512_si128(_mm512_permutexvar_epi8(_mm512_add_epi8(at, toThird), v)));
        const __mmask16 isAscii = _mm512_cmplt_epu32_mask(b0, _mm512_set1_epi32(0x80));
        const __mmask16 isThree = _mm512_cmpge_epu32_mask(b0, _mm512_set1_epi32(0xE0));
        const __m512i low6 = _mm512_and_si512(b1, _mm512_set1_epi32(0x3F));
        const __m512i asTwo = _mm512_or_si512(_mm512_slli_epi32(_mm512_and_si512(b0, _mm512_set1_epi32(0x1F)), 6), low6);
        const __m512i asThree = _mm512_or_si512(
            _mm512_or_si512(_mm512_slli_epi32(_mm512_and_si512(b0, _mm512_set1_epi32(0x0F)), 12), _mm512_slli_epi32(low6, 6)),
            _mm512_and_si512(b2, _mm512_set1_epi32(0x3F)));
        __m512i c = _mm512_mask_blend_epi32(isThree, asTwo, asThree);
        c = _mm512_mask_blend_epi32(isAscii, c, b0);
        const __m512i sequence = sequencesOf<asciiWritesItself>(c, pages, direct);
        // As in decoding: a character without a sequence is rare, a branch.
        if (const unsigned unwritten = _mm512_cmpeq_epi32_mask(sequence, _mm512_setzero_si512()) & ((1u << count) - 1);
            unwritten != 0) [[unlikely]] {
            count = static_cast<std::size_t>(std::countr_zero(unwritten));
            if (count == 0) {
                break;
            }
        }
        std::size_t length = 0;
        _mm512_storeu_si512(out, bytesOf(sequence, count, length));
        out += length;
        const std::size_t last = 63 - std::countl_zero(_pdep_u64(std::uint64_t{1} << (count - 1), taken));
        in += last + 1 + ((lead2 | lead3) >> last & 1) + (lead3 >> last & 1);
    }
    inRef = in;
    outRef = out;
}

// UTF-16LE or UCS-2 written as the codeset, 16 units a step; a surrogate
// ends the step (a pair goes the scalar way, a lone one is an error).
template <bool asciiWritesItself>
CORVID_MULTIBYTE_VBMI2 void encodeUnitSteps(const MultiByteCodeset &codeset, const std::uint8_t *&inRef,
                                            const std::uint8_t *inEnd, std::uint8_t *&outRef,
                                            const std::uint8_t *outEnd) noexcept {
    const DirectTables &direct = *codeset.direct;
    const std::uint8_t *in = inRef;
    std::uint8_t *out = outRef;
    __m512i pages[8];
    for (int i = 0; i < 8; ++i) {
        pages[i] = _mm512_loadu_si512(direct.pages + 32 * i);
    }
    while (inEnd - in >= 64 && outEnd - out >= 64) {
        if constexpr (asciiWritesItself) {
            // 32 units of ASCII are narrowed whole.
            const __m512i units = _mm512_loadu_si512(in);
            if (_mm512_test_epi16_mask(units, _mm512_set1_epi16(static_cast<short>(0xFF80))) == 0) {
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm512_cvtepi16_epi8(units));
                in += 64;
                out += 32;
                continue;
            }
        }
        const __m512i c = _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(in)));
        const unsigned surrogates =
            _mm512_cmpeq_epi32_mask(_mm512_and_si512(c, _mm512_set1_epi32(0xF800)), _mm512_set1_epi32(0xD800));
        std::size_t count = static_cast<std::size_t>(std::countr_zero(surrogates | 0x10000u));
        if (count == 0) {
            break;
        }
        const __m512i sequence = sequencesOf<asciiWritesItself>(c, pages, direct);
        if (const unsigned unwritten = _mm512_cmpeq_epi32_mask(sequence, _mm512_setzero_si512()) & ((1u << count) - 1);
            unwritten != 0) [[unlikely]] {
            count = static_cast<std::size_t>(std::countr_zero(unwritten));
            if (count == 0) {
                break;
            }
        }
        std::size_t length = 0;
        _mm512_storeu_si512(out, bytesOf(sequence, count, length));
        out += length;
        in += 2 * count;
    }
    inRef = in;
    outRef = out;
}

} // namespace

CORVID_MULTIBYTE_VBMI2 void decodeToUtf8Vbmi2(const MultiByteCodeset &codeset, const std::uint8_t *&in,
                                              const std::uint8_t *inEnd, std::uint8_t *&out,
                                              const std::uint8_t *outEnd) noexcept {
    if (vectorsTake(codeset)) {
        (codeset.asciiCompatible ? decodeSteps<true, false> : decodeSteps<false, false>)(codeset, in, inEnd, out, outEnd);
    }
}

CORVID_MULTIBYTE_VBMI2 void decodeToUtf16leVbmi2(const MultiByteCodeset &codeset, const std::uint8_t *&in,
                                                 const std::uint8_t *inEnd, std::uint8_t *&out,
                                                 const std::uint8_t *outEnd) noexcept {
    if (vectorsTake(codeset)) {
        (codeset.asciiCompatible ? decodeSteps<true, true> : decodeSteps<false, true>)(codeset, in, inEnd, out, outEnd);
    }
}

CORVID_MULTIBYTE_VBMI2 void encodeFromUtf8Vbmi2(const MultiByteCodeset &codeset, const std::uint8_t *&in,
                                                const std::uint8_t *inEnd, std::uint8_t *&out,
                                                const std::uint8_t *outEnd) noexcept {
    if (vectorsTake(codeset)) {
        (codeset.direct->asciiWritesItself ? encodeSteps<true> : encodeSteps<false>)(codeset, in, inEnd, out, outEnd);
    }
}

CORVID_MULTIBYTE_VBMI2 void encodeFromUtf16leVbmi2(const MultiByteCodeset &codeset, const std::uint8_t *&in,
                                                   const std::uint8_t *inEnd, std::uint8_t *&out,
                                                   const std::uint8_t *outEnd) noexcept {
    if (vectorsTake(codeset)) {
        (codeset.direct->asciiWritesItself ? encodeUnitSteps<true> : encodeUnitSteps<false>)(codeset, in, inEnd, out,
                                                                                           outEnd);
    }
}

} // namespace corvid::bundled::multibyte::x86

#endif
