// The UTF-8 kernels for CPUs with AVX-512BW, VBMI and VBMI2: 64 bytes of
// UTF-8, or 32 16-bit units, a step, checked and converted in the same
// pass. Each byte position gets the value of the character that would
// begin there, and VBMI2's compress keeps the positions where characters
// do begin, so no step branches on the kind of character (only on the
// widest kind its block holds). A step whose block holds
// anything but plainly valid characters converts nothing: the plain steps
// then find the error, or take the character, and the kernel goes on
// after it.
#include "utf_kernels.hpp"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstdint>

// GCC 12's own AVX-512 headers start some results from an undefined
// vector, which its -Wmaybe-uninitialized takes for a fault of this file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Only a module's kernel choice, made after asking the CPU, reaches these.
#define CORVID_UTF_AVX512 [[gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi2,popcnt")]]

namespace corvid::bundled::x86 {
namespace {

using Mask = std::uint64_t;

CORVID_UTF_AVX512 inline __m512i load(const std::uint8_t *at) noexcept { return _mm512_loadu_si512(at); }

CORVID_UTF_AVX512 inline void store(std::uint8_t *at, __m512i value) noexcept { _mm512_storeu_si512(at, value); }

CORVID_UTF_AVX512 inline __m512i bytesOf(std::uint8_t value) noexcept {
    return _mm512_set1_epi8(static_cast<char>(value));
}

CORVID_UTF_AVX512 inline __m512i unitsOf(std::uint16_t value) noexcept {
    return _mm512_set1_epi16(static_cast<short>(value));
}

CORVID_UTF_AVX512 inline __m512i wordsOf(std::uint32_t value) noexcept {
    return _mm512_set1_epi32(static_cast<int>(value));
}

// 80..BF: as signed bytes, exactly those below C0.
CORVID_UTF_AVX512 inline Mask continuations(__m512i bytes) noexcept {
    return _mm512_cmplt_epi8_mask(bytes, bytesOf(0xC0));
}

CORVID_UTF_AVX512 inline std::size_t count(Mask bits) noexcept {
    return static_cast<std::size_t>(_mm_popcnt_u64(bits));
}

CORVID_UTF_AVX512 inline __m256i halfOf(__m512i values, int half) noexcept {
    return half == 0 ? _mm512_castsi512_si256(values) : _mm512_extracti64x4_epi64(values, 1);
}

// Half of the bytes (or units) as 16-bit (or 32-bit) lanes.
CORVID_UTF_AVX512 inline __m512i widenedBytes(__m512i bytes, int half) noexcept {
    return _mm512_cvtepu8_epi16(halfOf(bytes, half));
}

CORVID_UTF_AVX512 inline __m512i widenedUnits(__m512i units, int half) noexcept {
    return _mm512_cvtepu16_epi32(halfOf(units, half));
}

// ---- UTF-8 to 16-bit units --------------------------------------------------------

// Each step takes 64 bytes, whatever they hold, so that the next step's
// loads never wait for this one's masks: a character that begins in the
// block and ends past it is written with it, and its last bytes are the
// next block's first, carried over as bytes that block must find claimed.
constexpr std::ptrdiff_t decodeBlock = 64;
// Two stores of 64 bytes, the second at most 64 bytes in.
constexpr std::ptrdiff_t decodeOutputReach = 128;

// What one step leaves the next: the continuation bytes at the next
// block's start that this block's last character claimed (and wrote), and
// whether that character is a four-byte one whose low surrogate the next
// block writes, at its position 0.
struct Carry {
    Mask claimed = 0;
    Mask lowSurrogate = 0; // bit 0 or nothing
};

// The units of 32 positions (half `half` of the block), as if a character
// began at each, in a block with four-byte forms: `first`, `second`,
// `third` are the block's bytes and the bytes one and two further on. A
// four-byte lead gets its high surrogate, and the positions in `lows`
// (each after such a lead) the low one.
CORVID_UTF_AVX512 inline __m512i unitsWithPairs(__m512i first, __m512i second, __m512i third, int half, Mask lead2,
                                                Mask lead3, Mask lead4, Mask lows) noexcept {
    auto part = [half](Mask bits) { return static_cast<__mmask32>(bits >> (32 * half)); };
    const __m512i b0 = widenedBytes(first, half);
    const __m512i b1 = widenedBytes(second, half);
    const __m512i b2 = widenedBytes(third, half);
    const __m512i lowSix2 = _mm512_and_si512(b2, unitsOf(0x3F));
    // lead << 6 | (second & 3F): its low eleven bits are a two-byte form's
    // value; a shift by six more keeps only the low nibble of a three-byte
    // lead, the rest leaving the unit.
    const __m512i two = _mm512_ternarylogic_epi32(_mm512_slli_epi16(b0, 6), b1, unitsOf(0x3F), 0xF8);
    const __m512i two11 = _mm512_and_si512(two, unitsOf(0x7FF));
    const __m512i three = _mm512_or_si512(_mm512_slli_epi16(two, 6), lowSix2);
    // High: D800 + (value - 10000) >> 10, from the first three bytes; the
    // lead's top nibble (F) lands on F000, which E7C0 takes back.
    const __m512i high = _mm512_add_epi16(_mm512_add_epi16(_mm512_slli_epi16(two, 2), unitsOf(0xE7C0)),
                                          _mm512_and_si512(_mm512_srli_epi16(b2, 4), unitsOf(3)));
    // Low, at the position after the lead: DC00 + the low ten bits, from
    // the third and fourth bytes (this position's next two).
    const __m512i low = _mm512_ternarylogic_epi32(_mm512_or_si512(_mm512_slli_epi16(b1, 6), lowSix2),
                                                  unitsOf(0x3FF), unitsOf(0xDC00), 0xEA);
    __m512i units = _mm512_mask_mov_epi16(b0, part(lead2), two11);
    units = _mm512_mask_mov_epi16(units, part(lead3), three);
    units = _mm512_mask_mov_epi16(units, part(lead4), high);
    return _mm512_mask_mov_epi16(units, part(lows), low);
}

// Byte j of a permute that interleaves two registers' bytes, the low byte
// of each unit from the first: units `base` to `base` + 31.
constexpr std::uint8_t interleavedIndex(int j, int base) noexcept {
    return static_cast<std::uint8_t>((j / 2 + base) | (j % 2 == 1 ? 64 : 0));
}

template <int base>
struct alignas(64) InterleaveIndices {
    std::uint8_t bytes[64];
    constexpr InterleaveIndices() noexcept : bytes{} {
        for (int j = 0; j < 64; ++j) {
            bytes[j] = interleavedIndex(j, base);
        }
    }
};

constexpr InterleaveIndices<0> firstUnits;
constexpr InterleaveIndices<32> lastUnits;

// Units of up to three-byte forms, as if a character began at each
// position, as their low and high bytes, each in the position's byte lane:
// built with 16-bit shifts, whose bits from the neighbour byte the masks
// drop.
CORVID_UTF_AVX512 inline void bmpUnitBytes(__m512i first, __m512i second, __m512i third, Mask lead2, Mask lead3,
                                           __m512i &lowBytes, __m512i &highBytes) noexcept {
    // 110abcde 10fghijk: low byte de fghijk, high byte abc.
    __m512i low = _mm512_ternarylogic_epi32(_mm512_slli_epi16(first, 6), second, bytesOf(0x3F), 0xD8);
    __m512i high = _mm512_maskz_mov_epi8(lead2, _mm512_and_si512(_mm512_srli_epi16(first, 2), bytesOf(0x07)));
    low = _mm512_mask_mov_epi8(first, lead2, low);
    if (lead3 != 0) {
        // 1110abcd 10efghij 10klmnop: low byte ij klmnop, high byte abcd efgh.
        const __m512i low3 = _mm512_ternarylogic_epi32(_mm512_slli_epi16(second, 6), third, bytesOf(0x3F), 0xD8);
        const __m512i high3 =
            _mm512_ternarylogic_epi32(_mm512_slli_epi16(first, 4), _mm512_srli_epi16(second, 2), bytesOf(0x0F), 0xD8);
        low = _mm512_mask_mov_epi8(low, lead3, low3);
        high = _mm512_mask_mov_epi8(high, lead3, high3);
    }
    lowBytes = low;
    highBytes = high;
}

// Writes the units of the positions in `starts`, in order: both halves
// compressed, then interleaved (the second 32 units only when there are).
CORVID_UTF_AVX512 inline void storeBmpUnits(std::uint8_t *&out, Mask starts, __m512i lowBytes,
                                            __m512i highBytes) noexcept {
    const __m512i lows = _mm512_maskz_compress_epi8(starts, lowBytes);
    const __m512i highs = _mm512_maskz_compress_epi8(starts, highBytes);
    const std::size_t units = count(starts);
    store(out, _mm512_permutex2var_epi8(lows, _mm512_load_si512(firstUnits.bytes), highs));
    if (units > 32) {
        store(out + 64, _mm512_permutex2var_epi8(lows, _mm512_load_si512(lastUnits.bytes), highs));
    }
    out += 2 * units;
}

// Writes the units of the positions in `starts`, in order, from the units
// of positions 0..31 and 32..63.
CORVID_UTF_AVX512 inline void storeStarts(std::uint8_t *&out, Mask starts, __m512i low, __m512i high) noexcept {
    const auto lowStarts = static_cast<__mmask32>(starts);
    const auto highStarts = static_cast<__mmask32>(starts >> 32);
    store(out, _mm512_maskz_compress_epi16(lowStarts, low));
    out += 2 * count(lowStarts);
    store(out, _mm512_maskz_compress_epi16(highStarts, high));
    out += 2 * count(highStarts);
}

// One block of ASCII and two-byte forms alone (no byte from E0 on): a lead
// claims the next byte only. False, having written nothing, when the
// block is not whole characters of that kind.
CORVID_UTF_AVX512 inline bool decodeTwoByteBlock(std::uint8_t *&out, Carry &carry, __m512i first, __m512i second,
                                                 Mask inside, Mask leads) noexcept {
    const Mask c0c1 = _mm512_cmpeq_epi8_mask(_mm512_and_si512(first, bytesOf(0xFE)), bytesOf(0xC0));
    const Mask claimedPast = leads >> 63;
    const Mask past = continuations(second) >> 63;
    if (((leads << 1 | carry.claimed) ^ inside) != 0 || (claimedPast & ~past) != 0 || c0c1 != 0) {
        return false;
    }
    __m512i lowBytes;
    __m512i highBytes;
    bmpUnitBytes(first, second, first, leads, 0, lowBytes, highBytes);
    storeBmpUnits(out, ~inside, lowBytes, highBytes);
    carry = {claimedPast, 0};
    return true;
}

// One block of any forms up to three bytes, and four-byte ones with
// `four` (UTF-16's pairs). False, having written nothing, when the block
// is not plainly valid.
template <bool four>
CORVID_UTF_AVX512 inline bool decodeBlockOf(const std::uint8_t *in, std::uint8_t *&out, Carry &carry, __m512i first,
                                            __m512i second, Mask inside, Mask leads, Mask from3) noexcept {
    const __m512i third = load(in + 2);
    const Mask from4 = _mm512_cmpge_epu8_mask(first, bytesOf(0xF0));
    // Lead bytes that begin no character (C0, C1, and F5..FF, or every
    // four-byte lead without `four`), overlong forms (E0 80..9F, F0
    // 80..8F), surrogates (ED A0..BF) and values past U+10FFFF (F4 90..BF).
    const Mask c0c1 = _mm512_cmpeq_epi8_mask(_mm512_and_si512(first, bytesOf(0xFE)), bytesOf(0xC0));
    Mask refused = c0c1 |
                   (_mm512_cmpeq_epi8_mask(first, bytesOf(0xE0)) & _mm512_cmplt_epu8_mask(second, bytesOf(0xA0))) |
                   (_mm512_cmpeq_epi8_mask(first, bytesOf(0xED)) & _mm512_cmpgt_epu8_mask(second, bytesOf(0x9F)));
    Mask lead4 = 0;
    Mask past = 0; // continuation bytes after the block, from bit 0
    if constexpr (four) {
        refused |= _mm512_cmpge_epu8_mask(first, bytesOf(0xF5)) |
                   (_mm512_cmpeq_epi8_mask(first, bytesOf(0xF0)) & _mm512_cmplt_epu8_mask(second, bytesOf(0x90))) |
                   (_mm512_cmpeq_epi8_mask(first, bytesOf(0xF4)) & _mm512_cmpgt_epu8_mask(second, bytesOf(0x8F)));
        lead4 = from4;
        past = continuations(load(in + 3)) >> 61;
    } else {
        refused |= from4;
        past = continuations(third) >> 62;
    }
    // Which positions hold continuation bytes, and which the lead bytes
    // (and the last block's last character) claim: the block is whole
    // characters exactly when they agree, and the bytes past it that its
    // leads claim are continuation bytes.
    const Mask claimed = leads << 1 | from3 << 2 | lead4 << 3 | carry.claimed;
    const Mask claimedPast = leads >> 63 | from3 >> 62 | lead4 >> 61;
    if ((claimed ^ inside) != 0 || (claimedPast & ~past) != 0 || refused != 0) {
        return false;
    }
    const Mask lead2 = leads & ~from3;
    const Mask lead3 = from3 & ~from4;
    const Mask lows = lead4 << 1 | carry.lowSurrogate;
    if constexpr (four) {
        storeStarts(out, ~inside | lows, unitsWithPairs(first, second, third, 0, lead2, lead3, lead4, lows),
                    unitsWithPairs(first, second, third, 1, lead2, lead3, lead4, lows));
    } else {
        __m512i lowBytes;
        __m512i highBytes;
        bmpUnitBytes(first, second, third, lead2, lead3, lowBytes, highBytes);
        storeBmpUnits(out, ~inside, lowBytes, highBytes);
    }
    carry = {claimedPast, lead4 >> 63};
    return true;
}

template <bool pairs>
CORVID_UTF_AVX512 inline void decodeUtf8(ExecArguments &call) noexcept {
    // A character that begins in the block may end two bytes past it
    // (three with four-byte forms).
    constexpr std::ptrdiff_t inputReach = decodeBlock + (pairs ? 3 : 2);
    const std::uint8_t *in = call.in;
    const std::uint8_t *const inEnd = call.inEnd;
    std::uint8_t *out = call.out;
    std::uint8_t *const outEnd = call.out + call.outSpace;
    Carry carry;
    while (inEnd - in >= inputReach && outEnd - out >= decodeOutputReach) {
        const __m512i first = load(in);
        // (A block after a character that ends in it never starts with ASCII.)
        if (_mm512_movepi8_mask(first) == 0) {
            store(out, widenedBytes(first, 0));
            store(out + 64, widenedBytes(first, 1));
            in += decodeBlock;
            out += 2 * decodeBlock;
            continue;
        }
        // The cheapest kind of block that holds what this one holds.
        const __m512i second = load(in + 1);
        const Mask inside = continuations(first);
        const Mask leads = _mm512_cmpge_epu8_mask(first, bytesOf(0xC0));
        const Mask from3 = _mm512_cmpge_epu8_mask(first, bytesOf(0xE0));
        bool converted = false;
        if (from3 == 0 && carry.lowSurrogate == 0) {
            converted = decodeTwoByteBlock(out, carry, first, second, inside, leads);
        } else if (pairs && (carry.lowSurrogate | _mm512_cmpge_epu8_mask(first, bytesOf(0xF0))) != 0) {
            converted = decodeBlockOf<pairs>(in, out, carry, first, second, inside, leads, from3);
        } else {
            converted = decodeBlockOf<false>(in, out, carry, first, second, inside, leads, from3);
        }
        if (!converted) {
            break;
        }
        in += decodeBlock;
    }
    // Stop between characters: after the last block's last character, or
    // before it when its low surrogate is still to be written.
    if (carry.lowSurrogate != 0) {
        in -= 1;
        out -= 2;
    } else {
        in += count(carry.claimed);
    }
    advanceCall(call, in, out);
}

// ---- 16-bit units to UTF-8 --------------------------------------------------------

constexpr std::ptrdiff_t encodeBlockBytes = 64; // 32 units
// Two compressed stores of 64 bytes, the second at most 64 bytes in.
constexpr std::ptrdiff_t encodeOutputReach = 128;

// Sixteen characters (half `half` of the block) as UTF-8 forms, each in
// its own 32-bit lane, first byte lowest; `next` holds the unit after each
// (with pairs). Sets `bytes` to the bytes of the forms that are written:
// the low surrogate of a pair writes none, its high one all four.
template <bool pairs>
CORVID_UTF_AVX512 inline __m512i formsAt(__m512i units, __m512i next, int half, std::uint32_t twoOrMore,
                                         std::uint32_t three, std::uint32_t highs, std::uint32_t lows,
                                         Mask &bytes) noexcept {
    auto part = [half](std::uint32_t bits) { return static_cast<__mmask16>(bits >> (16 * half)); };
    const __m512i c = widenedUnits(units, half);
    const __m512i sixBits = wordsOf(0x3F);
    // 110xxxxx 10xxxxxx
    const __m512i two = _mm512_ternarylogic_epi32(
        _mm512_srli_epi32(c, 6), _mm512_slli_epi32(_mm512_and_si512(c, sixBits), 8), wordsOf(0x80C0), 0xFE);
    // 1110xxxx 10xxxxxx 10xxxxxx
    const __m512i middle = _mm512_slli_epi32(_mm512_and_si512(_mm512_srli_epi32(c, 6), sixBits), 8);
    const __m512i three3 = _mm512_ternarylogic_epi32(
        _mm512_or_si512(_mm512_srli_epi32(c, 12), middle), _mm512_slli_epi32(_mm512_and_si512(c, sixBits), 16),
        wordsOf(0x8080E0), 0xFE);
    __m512i forms = _mm512_mask_mov_epi32(c, part(twoOrMore), two);
    forms = _mm512_mask_mov_epi32(forms, part(three), three3);
    // Every lane writes its first byte (an ASCII form may be 00), but the
    // low surrogate of a pair, which writes nothing.
    __mmask16 writes = 0xFFFF;
    if constexpr (pairs) {
        // 11110xxx 10xxxxxx 10xxxxxx 10xxxxxx of
        // (high << 10) + low - (D800 << 10) - DC00 + 10000.
        const __m512i value = _mm512_add_epi32(_mm512_add_epi32(_mm512_slli_epi32(c, 10), widenedUnits(next, half)),
                                               wordsOf(0x10000 - (0xD800u << 10) - 0xDC00));
        const __m512i top = _mm512_or_si512(_mm512_srli_epi32(value, 18),
                                            _mm512_slli_epi32(_mm512_and_si512(_mm512_srli_epi32(value, 12), sixBits), 8));
        const __m512i bottom =
            _mm512_or_si512(_mm512_slli_epi32(_mm512_and_si512(_mm512_srli_epi32(value, 6), sixBits), 16),
                            _mm512_slli_epi32(_mm512_and_si512(value, sixBits), 24));
        const __m512i four = _mm512_ternarylogic_epi32(top, bottom, wordsOf(0x808080F0), 0xFE);
        forms = _mm512_mask_mov_epi32(forms, part(highs), four);
        forms = _mm512_maskz_mov_epi32(static_cast<__mmask16>(~part(lows)), forms);
        writes = static_cast<__mmask16>(~part(lows));
    }
    // The other bytes of a form are never 00, and the bytes past it are.
    const __m512i marked = _mm512_mask_or_epi32(forms, writes, forms, wordsOf(1));
    bytes = _mm512_test_epi8_mask(marked, marked);
    return forms;
}

template <bool pairs>
CORVID_UTF_AVX512 inline void encodeUtf8(ExecArguments &call) noexcept {
    // With pairs, the unit after the block, for a high surrogate at its end.
    constexpr std::ptrdiff_t inputReach = encodeBlockBytes + (pairs ? 2 : 0);
    const std::uint8_t *in = call.in;
    const std::uint8_t *const inEnd = call.inEnd;
    std::uint8_t *out = call.out;
    std::uint8_t *const outEnd = call.out + call.outSpace;
    while (inEnd - in >= inputReach && outEnd - out >= encodeOutputReach) {
        const __m512i units = load(in);
        const std::uint32_t twoOrMore = _mm512_cmpge_epu16_mask(units, unitsOf(0x80));
        if (twoOrMore == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm512_cvtepi16_epi8(units));
            in += encodeBlockBytes;
            out += encodeBlockBytes / 2;
            continue;
        }
        const std::uint32_t fromThree = _mm512_cmpge_epu16_mask(units, unitsOf(0x800));
        if (fromThree == 0) {
            // ASCII and two-byte forms alone, each in its 16-bit lane: one
            // compress for the block.
            const __m512i two = _mm512_ternarylogic_epi32(
                _mm512_srli_epi16(units, 6), _mm512_slli_epi16(_mm512_and_si512(units, unitsOf(0x3F)), 8),
                unitsOf(0x80C0), 0xFE);
            const __m512i forms = _mm512_mask_mov_epi16(units, twoOrMore, two);
            // Every first byte (ASCII may be 00), and the second bytes, never 00.
            const __m512i marked = _mm512_or_si512(forms, unitsOf(1));
            const Mask bytes = _mm512_test_epi8_mask(marked, marked);
            store(out, _mm512_maskz_compress_epi8(bytes, forms));
            out += count(bytes);
            in += encodeBlockBytes;
            continue;
        }
        const __m512i kind = _mm512_and_si512(units, unitsOf(0xFC00));
        std::uint32_t highs = _mm512_cmpeq_epi16_mask(kind, unitsOf(0xD800));
        const std::uint32_t lows = _mm512_cmpeq_epi16_mask(kind, unitsOf(0xDC00));
        std::ptrdiff_t taken = encodeBlockBytes;
        if ((highs | lows) != 0) {
            if constexpr (!pairs) {
                break;
            }
            // A high surrogate at the end pairs with the unit after the
            // block: that character waits for the next block.
            if ((highs >> 31) != 0) {
                taken -= 2;
                highs &= 0x7FFFFFFF;
            }
            const std::uint32_t lowsTaken = taken == encodeBlockBytes ? lows : lows & 0x7FFFFFFF;
            if (lowsTaken != highs << 1) {
                break; // a lone or reversed surrogate
            }
        }
        const std::uint32_t three = fromThree & ~(highs | lows);
        Mask lowBytes = 0;
        Mask highBytes = 0;
        __m512i lowForms;
        __m512i highForms;
        if (pairs && (highs | lows) != 0) {
            const __m512i next = load(in + 2);
            lowForms = formsAt<true>(units, next, 0, twoOrMore, three, highs, lows, lowBytes);
            highForms = formsAt<true>(units, next, 1, twoOrMore, three, highs, lows, highBytes);
        } else {
            lowForms = formsAt<false>(units, units, 0, twoOrMore, three, 0, 0, lowBytes);
            highForms = formsAt<false>(units, units, 1, twoOrMore, three, 0, 0, highBytes);
        }
        if (taken != encodeBlockBytes) {
            highBytes &= ~(Mask{0xF} << 60); // the high surrogate left for the next block
        }
        store(out, _mm512_maskz_compress_epi8(lowBytes, lowForms));
        out += count(lowBytes);
        store(out, _mm512_maskz_compress_epi8(highBytes, highForms));
        out += count(highBytes);
        in += taken;
    }
    advanceCall(call, in, out);
}

} // namespace

// Each entry starts on a 64-byte boundary: where the linker happened to
// put the loops inside made up to 40% of their speed on Zen 5 otherwise.
#define CORVID_UTF_AVX512_ENTRY CORVID_UTF_AVX512 [[gnu::aligned(64)]]

CORVID_UTF_AVX512_ENTRY void utf8ToUcs2Avx512(ExecArguments &call) noexcept { decodeUtf8<false>(call); }
CORVID_UTF_AVX512_ENTRY void utf8ToUtf16Avx512(ExecArguments &call) noexcept { decodeUtf8<true>(call); }
CORVID_UTF_AVX512_ENTRY void ucs2ToUtf8Avx512(ExecArguments &call) noexcept { encodeUtf8<false>(call); }
CORVID_UTF_AVX512_ENTRY void utf16ToUtf8Avx512(ExecArguments &call) noexcept { encodeUtf8<true>(call); }

} // namespace corvid::bundled::x86

#endif
