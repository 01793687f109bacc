// The UTF-8 fast paths for CPUs with AVX2: 32 bytes of UTF-8 or 16 UCS-2
// characters a step, with no branch on the kind of character. Each step
// checks its whole block first and stops before any block that holds
// something else than plainly valid characters; the plain steps then find
// the error, or finish the tail.
#include "utf_kernels.hpp"

#if defined(__x86_64__)

#include <immintrin.h>

#include "utf_shuffle_tables.hpp"

// Every function of this file may use AVX2 and BMI2 (whose shifts spare
// the index arithmetic a register copy each); only a module's kernel
// choice, made after asking the CPU, reaches them.
#define CORVID_UTF8_AVX2 [[gnu::target("avx2,bmi2,popcnt")]]
// Each entry starts on a 64-byte boundary, so that where the linker puts
// it does not move its loops against the fetch blocks.
#define CORVID_UTF8_AVX2_ENTRY CORVID_UTF8_AVX2 [[gnu::aligned(64)]]

namespace corvid::bundled::x86 {
namespace {

CORVID_UTF8_AVX2 inline __m256i load(const std::uint8_t *at) noexcept {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
}

CORVID_UTF8_AVX2 inline void store(std::uint8_t *at, __m256i value) noexcept {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(at), value);
}

CORVID_UTF8_AVX2 inline void store(std::uint8_t *at, __m128i value) noexcept {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(at), value);
}

CORVID_UTF8_AVX2 inline std::uint32_t topBits(__m256i bytes) noexcept {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes));
}

CORVID_UTF8_AVX2 inline __m256i bytesOf(std::uint8_t value) noexcept {
    return _mm256_set1_epi8(static_cast<char>(value));
}

CORVID_UTF8_AVX2 inline __m256i unitsOf(std::uint16_t value) noexcept {
    return _mm256_set1_epi16(static_cast<short>(value));
}

CORVID_UTF8_AVX2 inline __m256i atLeast(__m256i bytes, std::uint8_t bound) noexcept {
    return _mm256_cmpeq_epi8(_mm256_max_epu8(bytes, bytesOf(bound)), bytes);
}

// 80..BF: as signed bytes, exactly those below C0.
CORVID_UTF8_AVX2 inline __m256i continuations(__m256i bytes) noexcept {
    return _mm256_cmpgt_epi8(bytesOf(0xC0), bytes);
}

// Two 16-byte masks of the same table, one for each 128-bit lane (vpshufb
// stays inside a lane), found by byte offset: 16 times the index, which
// the callers get from their bit masks with one shift and one AND.
CORVID_UTF8_AVX2 inline __m256i masksAt(const ShuffleTable &table, std::uint32_t lowLane,
                                        std::uint32_t highLane) noexcept {
    const auto *const bytes = reinterpret_cast<const std::uint8_t *>(table.data());
    const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i *>(bytes + lowLane));
    const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i *>(bytes + highLane));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Byte g of `bits`, times 16: the byte offset of its table entry.
constexpr std::uint32_t tableOffset(std::uint32_t bits, int group) noexcept {
    return (group == 0 ? bits << 4 : bits >> (8 * group - 4)) & 0xFF0;
}

// How many bits of byte g of `bits` are set.
CORVID_UTF8_AVX2 inline std::size_t bitsInGroup(std::uint32_t bits, int group) noexcept {
    return static_cast<std::size_t>(_mm_popcnt_u64(bits & UINT32_C(0xFF) << (8 * group)));
}

// ---- UTF-8 to UCS-2 --------------------------------------------------------------

constexpr std::size_t decodeBlock = 32;
// A character that begins in the block may end two bytes past it.
constexpr std::ptrdiff_t decodeInputReach = decodeBlock + 2;
// Four 16-byte stores, the last at most 48 bytes in.
constexpr std::ptrdiff_t decodeOutputReach = 64;

// The code points of eight positions at once (a 128-bit lane), as if each
// began a character: `pairs` holds each position's byte and the next one,
// `thirds` the byte after those, `leads` the position's byte twice.
CORVID_UTF8_AVX2 inline __m256i codePoints(__m256i pairs, __m256i thirds, __m256i leads) noexcept {
    // (lead & 1F) * 64 + (second & 3F) in one multiply-add.
    const __m256i two = _mm256_maddubs_epi16(_mm256_and_si256(pairs, unitsOf(0x3F1F)), unitsOf(0x0140));
    // Lead bytes E0..EF keep only their low nibble under the mask above.
    const __m256i three = _mm256_or_si256(_mm256_slli_epi16(two, 6), _mm256_and_si256(thirds, unitsOf(0x003F)));
    // Bit 5 of a lead byte (shifted up to bit 7) tells three bytes from
    // two, bit 7 anything from ASCII; blendv reads bit 7 of both bytes.
    const __m256i longer = _mm256_blendv_epi8(two, three, _mm256_slli_epi16(leads, 2));
    return _mm256_blendv_epi8(_mm256_and_si256(pairs, unitsOf(0x00FF)), longer, leads);
}

CORVID_UTF8_AVX2 inline void storeAscii(std::uint8_t *out, __m256i bytes) noexcept {
    store(out, _mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes)));
    store(out + 32, _mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1)));
}

} // namespace

CORVID_UTF8_AVX2_ENTRY void decodeAvx2(ExecArguments &call) noexcept {
    const std::uint8_t *in = call.in;
    const std::uint8_t *const inEnd = call.inEnd;
    std::uint8_t *out = call.out;
    std::uint8_t *const outEnd = call.out + call.outSpace;
    // Each step advances by 32 bytes, so that the next step's loads never
    // wait for this one's masks: the character across the edge is written
    // with the block it begins in, and its last bytes are carried to the
    // next block as bytes it must find claimed.
    std::uint64_t carried = 0;
    while (inEnd - in >= decodeInputReach && outEnd - out >= decodeOutputReach) {
        const __m256i first = load(in);
        const std::uint32_t high = topBits(first);
        if (high == 0) {
            storeAscii(out, first);
            in += decodeBlock;
            out += 2 * decodeBlock;
            continue;
        }
        const __m256i second = load(in + 1);
        const __m256i third = load(in + 2);
        // Which positions hold continuation bytes, and which ones the lead
        // bytes claim (bit i + 1 after any lead, bit i + 2 after E0..EF):
        // the block is whole characters exactly when the two agree. Bits 32
        // and 33 are the two bytes past the block.
        const std::uint32_t inside = topBits(continuations(first));
        const std::uint32_t lead = high & ~inside;
        const std::uint32_t threeByteLead = topBits(atLeast(first, 0xE0));
        const std::uint64_t past = topBits(continuations(third)) >> 30;
        const std::uint64_t found = inside | past << 32;
        const std::uint64_t claimed = std::uint64_t{lead} << 1 | std::uint64_t{threeByteLead} << 2 | carried;
        // Past the block, only the claimed bytes belong to it.
        const std::uint64_t mismatch = (found ^ claimed) & (UINT64_C(0xFFFFFFFF) | claimed);
        // Lead bytes that begin no character of up to three bytes (C0, C1,
        // F0..FF), overlong forms (E0 80..9F) and surrogates (ED A0..BF).
        const __m256i refused = _mm256_or_si256(
            _mm256_or_si256(atLeast(first, 0xF0),
                            _mm256_cmpeq_epi8(_mm256_and_si256(first, bytesOf(0xFE)), bytesOf(0xC0))),
            _mm256_or_si256(
                _mm256_and_si256(_mm256_cmpeq_epi8(first, bytesOf(0xE0)), _mm256_cmpgt_epi8(bytesOf(0xA0), second)),
                _mm256_and_si256(_mm256_cmpeq_epi8(first, bytesOf(0xED)), _mm256_cmpgt_epi8(second, bytesOf(0x9F)))));
        if ((mismatch | topBits(refused)) != 0) {
            break;
        }
        const __m256i low =
            codePoints(_mm256_unpacklo_epi8(first, second), _mm256_unpacklo_epi8(third, _mm256_setzero_si256()),
                       _mm256_unpacklo_epi8(first, first));
        const __m256i high8 =
            codePoints(_mm256_unpackhi_epi8(first, second), _mm256_unpackhi_epi8(third, _mm256_setzero_si256()),
                       _mm256_unpackhi_epi8(first, first));
        // Positions 0..7 and 16..23 are in `low`, 8..15 and 24..31 in `high8`.
        const std::uint32_t starts = ~inside;
        const __m256i gatheredLow =
            _mm256_shuffle_epi8(low, masksAt(laneGather, tableOffset(starts, 0), tableOffset(starts, 2)));
        const __m256i gatheredHigh =
            _mm256_shuffle_epi8(high8, masksAt(laneGather, tableOffset(starts, 1), tableOffset(starts, 3)));
        store(out, _mm256_castsi256_si128(gatheredLow));
        out += 2 * bitsInGroup(starts, 0);
        store(out, _mm256_castsi256_si128(gatheredHigh));
        out += 2 * bitsInGroup(starts, 1);
        store(out, _mm256_extracti128_si256(gatheredLow, 1));
        out += 2 * bitsInGroup(starts, 2);
        store(out, _mm256_extracti128_si256(gatheredHigh, 1));
        out += 2 * bitsInGroup(starts, 3);
        carried = claimed >> 32;
        in += decodeBlock;
    }
    // Stop after the last block's last character.
    in += static_cast<std::size_t>(_mm_popcnt_u64(carried));
    advanceCall(call, in, out);
}

// ---- UCS-2 to UTF-8 --------------------------------------------------------------

namespace {

constexpr std::ptrdiff_t encodeBlockBytes = 32; // 16 characters
// Four 16-byte stores, the last at most 36 bytes in.
constexpr std::ptrdiff_t encodeOutputReach = 36 + 16;

} // namespace

CORVID_UTF8_AVX2_ENTRY void encodeAvx2(ExecArguments &call) noexcept {
    const std::uint8_t *in = call.in;
    const std::uint8_t *const inEnd = call.inEnd;
    std::uint8_t *out = call.out;
    std::uint8_t *const outEnd = call.out + call.outSpace;
    while (inEnd - in >= encodeBlockBytes && outEnd - out >= encodeOutputReach) {
        const __m256i units = load(in);
        // Few constants: the loop needs its sixteen registers for the text.
        const __m256i ascii = _mm256_cmpeq_epi16(_mm256_srli_epi16(units, 7), _mm256_setzero_si256());
        const __m256i belowThree = _mm256_cmpeq_epi16(_mm256_srli_epi16(units, 11), _mm256_setzero_si256());
        const __m256i surrogates = _mm256_cmpeq_epi16(_mm256_srli_epi16(units, 11), unitsOf(0xD800 >> 11));
        // Two bits a character, as movemask gives them for 16-bit lanes.
        const std::uint32_t asciiBits = topBits(ascii);
        if (topBits(surrogates) != 0) {
            break;
        }
        if (asciiBits == 0xFFFFFFFF) {
            store(out, _mm_packus_epi16(_mm256_castsi256_si128(units), _mm256_extracti128_si256(units, 1)));
            in += encodeBlockBytes;
            out += encodeBlockBytes / 2;
            continue;
        }
        // The first two bytes of each form, in order in a 16-bit lane, and
        // the last byte of a three-byte form in a lane of its own.
        const __m256i lowSix = _mm256_and_si256(_mm256_slli_epi16(units, 8), unitsOf(0x3F00));
        const __m256i twoForm = _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi16(units, 6), lowSix), unitsOf(0x80C0));
        const __m256i threeForm =
            _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi16(units, 12),
                                            _mm256_and_si256(_mm256_slli_epi16(units, 2), unitsOf(0x3F00))),
                            unitsOf(0x80E0));
        const __m256i lastByte = _mm256_srli_epi16(_mm256_or_si256(lowSix, unitsOf(0x80C0)), 8);
        const __m256i leading = _mm256_blendv_epi8(_mm256_blendv_epi8(threeForm, twoForm, belowThree), units, ascii);
        // Each form in a 32-bit lane: characters 0..3 and 8..11 in `forms03`,
        // 4..7 and 12..15 in `forms47`.
        const __m256i forms03 = _mm256_unpacklo_epi16(leading, lastByte);
        const __m256i forms47 = _mm256_unpackhi_epi16(leading, lastByte);
        // The pack table's two bits a character: the low one set from two
        // bytes, the high one from three.
        const std::uint32_t lengths = ~((asciiBits & 0x55555555) | (topBits(belowThree) & 0xAAAAAAAA));
        const __m256i packed03 =
            _mm256_shuffle_epi8(forms03, masksAt(formPack, tableOffset(lengths, 0), tableOffset(lengths, 2)));
        const __m256i packed47 =
            _mm256_shuffle_epi8(forms47, masksAt(formPack, tableOffset(lengths, 1), tableOffset(lengths, 3)));
        store(out, _mm256_castsi256_si128(packed03));
        out += 4 + bitsInGroup(lengths, 0);
        store(out, _mm256_castsi256_si128(packed47));
        out += 4 + bitsInGroup(lengths, 1);
        store(out, _mm256_extracti128_si256(packed03, 1));
        out += 4 + bitsInGroup(lengths, 2);
        store(out, _mm256_extracti128_si256(packed47, 1));
        out += 4 + bitsInGroup(lengths, 3);
        in += encodeBlockBytes;
    }
    advanceCall(call, in, out);
}

} // namespace corvid::bundled::x86

#endif
