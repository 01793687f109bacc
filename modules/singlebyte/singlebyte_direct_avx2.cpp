// The AVX2 fast paths of the direct conversions: 32 bytes of ASCII a step
// in one load and one store; a step that holds any other byte goes through
// the word loops of the portable paths (singlebyte_direct.hpp), and the
// last bytes one by one.
//
// To UTF-8, a codeset that keeps ASCII takes a step of ASCII and two-byte
// forms without branching per byte: the forms' first and second bytes
// follow from the bytes alone where the codeset reads each as the
// character of the same number (Latin-1 text in the ISO-8859 family and
// CP1252), else come from the shared telescoped lookup
// (kernels/telescoped_lookup_avx2.hpp) over the upper half of
// DirectTables::highForms; either way they are interleaved into
// words, and each eight words lose the second bytes the one-byte forms do
// not have through one byte shuffle chosen by which of them are two bytes
// long. A step with a three-byte form or a byte without a character goes
// through the word loops.
//
// From UTF-8, likewise: a step of ASCII and the two-byte forms of
// U+0080..U+00FF joins each lead with the byte after it in place into the
// character's low byte, which is its byte where the codeset writes each as
// the byte of the same number, else looks those up in
// DirectTables::latinBytes through the telescoped lookup, and each eight lanes lose their continuation bytes
// through one shuffle chosen by where those are.
#include "kernels/telescoped_lookup_avx2.hpp"
#include "singlebyte_direct.hpp"
#include "singlebyte_direct_steps_avx2.hpp"
#include "singlebyte_kernels.hpp"

#if defined(__x86_64__)

#include <immintrin.h>

#define CORVID_AVX2_CODE [[gnu::target("avx2,popcnt")]]

namespace corvid::bundled::x86 {
namespace {

using namespace direct_steps;

template <WordLoop words, OneStep one>
CORVID_AVX2_CODE inline void convert(const DirectTables &tables, ExecArguments &call) noexcept {
    const bool keepsAscii = tables.codeset->asciiCompatible;
    while (static_cast<std::size_t>(call.inEnd - call.in) >= vectorBytes && call.outSpace >= vectorBytes) {
        if (keepsAscii && copyAsciiVector(call)) {
            continue;
        }
        if (!stepThroughWords<words>(tables, call, vectorBytes)) {
            return;
        }
    }
    finishThroughWords<words, one>(tables, call);
}

using kernels::avx2::TelescopedRows;
struct FormRows {
    TelescopedRows<8> first, second; // bytes 0 and 1 of the forms of 0x80..0xFF
    __m256i sameNumber;              // DirectTables::sameNumber in both 128-bit lanes
};

// The lanes of the bytes from 0x80 on among the 32 that the bitmap
// (DirectTables::sameNumber or latinSameNumber, in both 128-bit lanes)
// marks: two shuffles, as the AVX2 decoder finds such bytes.
CORVID_AVX2_CODE inline std::uint32_t sameNumberLanes(__m256i sameNumber, __m256i bytes) noexcept {
    const __m256i nibbles = _mm256_set1_epi8(0x0F);
    const __m256i row = _mm256_shuffle_epi8(sameNumber, _mm256_and_si256(bytes, nibbles));
    const __m256i bitOfHighNibble = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2,
                                                     4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m256i bit =
        _mm256_shuffle_epi8(bitOfHighNibble, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibbles));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(row, bit), bit)));
}

// Whether every byte from 0x80 on among the 32 reads as the character of
// the same number, whose form needs no lookup.
CORVID_AVX2_CODE inline bool readsAsSameNumbers(__m256i sameNumber, __m256i bytes) noexcept {
    return (static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes)) & ~sameNumberLanes(sameNumber, bytes)) == 0;
}

CORVID_AVX2_CODE inline __m256i loadBitmap(const std::uint8_t (&bitmap)[16]) noexcept {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bitmap)));
}

// Eight words of forms, stored without the second bytes they lack.
CORVID_AVX2_CODE inline void storeEightForms(ExecArguments &call, __m128i words, unsigned twoBytes) noexcept {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(call.out), _mm_shuffle_epi8(words, pairShuffle(twoBytes)));
    advancePastForms(call, twoBytes);
}

// A step of 32 bytes, not all ASCII, of a codeset that keeps ASCII: false,
// having converted nothing, when one has a three-byte form or none.
// Writes at most 64 bytes.
CORVID_AVX2_CODE inline bool expandVector(const FormRows &rows, ExecArguments &call, __m256i bytes) noexcept {
    __m256i lead;
    __m256i second;
    if (readsAsSameNumbers(rows.sameNumber, bytes)) {
        // U+0080..U+00FF: C2 or C3, then 80..BF.
        const __m256i upper = _mm256_cmpgt_epi8(_mm256_setzero_si256(), bytes);
        lead = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(bytes, 6), _mm256_set1_epi8(0x03)),
                               _mm256_set1_epi8(static_cast<char>(0xC0)));
        second = _mm256_and_si256(upper, _mm256_or_si256(_mm256_and_si256(bytes, _mm256_set1_epi8(0x3F)),
                                                         _mm256_set1_epi8(static_cast<char>(0x80))));
    } else {
        // Flipped, the ASCII lanes are past the rows and look up 0.
        const __m256i flipped = _mm256_xor_si256(bytes, _mm256_set1_epi8(static_cast<char>(0x80)));
        kernels::avx2::lookUpPair(rows.first, rows.second, flipped, lead, second);
        // E0..EF begin three-byte forms, and noFormLead (FF) none.
        const __m256i longLeads = _mm256_set1_epi8(static_cast<char>(0xE0));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(lead, longLeads), longLeads)) != 0) {
            return false;
        }
    }
    const __m256i first = _mm256_blendv_epi8(bytes, lead, bytes);
    const auto twoBytes =
        ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(second, _mm256_setzero_si256())));
    // Words 0..7 and 16..23, and 8..15 and 24..31: unpacking stays in each 128-bit lane.
    const __m256i lowWords = _mm256_unpacklo_epi8(first, second);
    const __m256i highWords = _mm256_unpackhi_epi8(first, second);
    storeEightForms(call, _mm256_castsi256_si128(lowWords), twoBytes & 0xFF);
    storeEightForms(call, _mm256_castsi256_si128(highWords), twoBytes >> 8 & 0xFF);
    storeEightForms(call, _mm256_extracti128_si256(lowWords, 1), twoBytes >> 16 & 0xFF);
    storeEightForms(call, _mm256_extracti128_si256(highWords, 1), twoBytes >> 24);
    call.in += vectorBytes;
    return true;
}

CORVID_AVX2_CODE inline void expandVectors(const DirectTables &tables, ExecArguments &call) noexcept {
    constexpr std::size_t mostWritten = 2 * vectorBytes;
    if (static_cast<std::size_t>(call.inEnd - call.in) >= vectorBytes && call.outSpace >= mostWritten) {
        const FormRows rows{kernels::avx2::buildTelescopedRows<8>(tables.highForms[0]),
                            kernels::avx2::buildTelescopedRows<8>(tables.highForms[1]),
                            loadBitmap(tables.sameNumber)};
        while (static_cast<std::size_t>(call.inEnd - call.in) >= vectorBytes && call.outSpace >= mostWritten) {
            if (copyAsciiVector(call)) {
                continue;
            }
            if (expandVector(rows, call, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(call.in)))) {
                continue;
            }
            if (!stepThroughWords<expandWords>(tables, call, vectorBytes)) {
                return;
            }
        }
    }
    finishThroughWords<expandWords, expandOne>(tables, call);
}

// A step of 32 bytes (and a look at the next), not all ASCII, of a codeset
// that keeps ASCII: false, having converted nothing, unless they are ASCII
// and two-byte forms of U+0080..U+00FF with bytes. A lead in the last lane
// waits for the next step. Writes at most 32 bytes.
struct LatinRows {
    TelescopedRows<8> bytes; // DirectTables::latinBytes
    __m256i sameNumber;      // DirectTables::latinSameNumber in both 128-bit lanes
};

CORVID_AVX2_CODE inline bool narrowVector(const LatinRows &latinRows, ExecArguments &call, __m256i bytes) noexcept {
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(call.in + 1));
    // 80..BF are the signed bytes below -64; C2 and C3 the leads of U+0080..U+00FF.
    const LatinLanes lanes = latinLanesOf(
        static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes)),
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(_mm256_set1_epi8(-64), bytes))),
        static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_cmpeq_epi8(_mm256_and_si256(bytes, _mm256_set1_epi8(static_cast<char>(0xFE))),
                              _mm256_set1_epi8(static_cast<char>(0xC2))))));
    if (!lanes.whole) {
        return false;
    }
    // A lead's lane: its two low bits as bits 6 and 7, the continuation's
    // low six below; less 0x80, the index into latinBytes. (The 16-bit
    // shift moves no bit into the other byte's bits 6 and 7.)
    const __m256i joined =
        _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(bytes, 6), _mm256_set1_epi8(0x40)),
                        _mm256_and_si256(next, _mm256_set1_epi8(0x3F)));
    // The characters themselves, in the leads' lanes; where each is
    // written as the byte of the same number, that is the byte.
    const __m256i characters = _mm256_or_si256(joined, _mm256_set1_epi8(static_cast<char>(0x80)));
    __m256i looked = characters;
    if ((sameNumberLanes(latinRows.sameNumber, characters) & lanes.takenLeads) != lanes.takenLeads) {
        looked = kernels::avx2::lookUp(latinRows.bytes, joined);
        // A character with a byte has one from 0x80 on.
        if ((static_cast<std::uint32_t>(_mm256_movemask_epi8(looked)) & lanes.takenLeads) != lanes.takenLeads) {
            return false;
        }
    }
    storeLatinStep(call, _mm256_blendv_epi8(bytes, looked, bytes), lanes); // the leads are the taken others now
    return true;
}

CORVID_AVX2_CODE inline void narrowVectors(const DirectTables &tables, ExecArguments &call) noexcept {
    // A step looks one byte past its 32.
    constexpr std::size_t stepInput = vectorBytes + 1;
    if (static_cast<std::size_t>(call.inEnd - call.in) >= stepInput && call.outSpace >= vectorBytes) {
        const LatinRows latinRows{kernels::avx2::buildTelescopedRows<8>(tables.latinBytes),
                                  loadBitmap(tables.latinSameNumber)};
        while (static_cast<std::size_t>(call.inEnd - call.in) >= stepInput && call.outSpace >= vectorBytes) {
            if (copyAsciiVector(call)) {
                continue;
            }
            if (narrowVector(latinRows, call, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(call.in)))) {
                continue;
            }
            if (!stepThroughWords<narrowWords>(tables, call, vectorBytes)) {
                return;
            }
        }
    }
    finishThroughWords<narrowWords, narrowOne>(tables, call);
}

} // namespace

// On a copy of the call's pointers: stores through call.out could reach
// `call` itself as far as the compiler knows, and would make it reload the
// pointers after every byte.
CORVID_AVX2_CODE void toUtf8Avx2(const DirectTables &tables, ExecArguments &call) noexcept {
    ExecArguments local = call;
    if (tables.codeset->asciiCompatible) {
        expandVectors(tables, local);
    } else {
        convert<expandWords, expandOne>(tables, local);
    }
    call = local;
}

CORVID_AVX2_CODE void fromUtf8Avx2(const DirectTables &tables, ExecArguments &call) noexcept {
    ExecArguments local = call;
    if (tables.codeset->asciiCompatible) {
        narrowVectors(tables, local);
    } else {
        convert<narrowWords, narrowOne>(tables, local);
    }
    call = local;
}

} // namespace corvid::bundled::x86

#undef CORVID_AVX2_CODE

#endif
