// The direct conversions 64 bytes a step with AVX-512 byte permutes
// (VBMI) and byte compress (VBMI2), for codesets that keep ASCII.
//
// Neither direction branches on what the bytes of a step are, beyond one
// test for "all ASCII" and one for "a character the step cannot take": a
// loop that branches per word is fast only on a text the branch predictor
// has learnt, as on a short buffer converted again and again, and several
// times slower on text it meets once.
//
// To UTF-8: the bytes 0x80..0xFF look their forms up in three byte
// tables (DirectTables::highForms), one permute each; the three form
// bytes are interleaved with one or two more permutes, and a compress
// drops the bytes past each form's end. A step without three-byte forms
// interleaves two tables only.
//
// From UTF-8: a step of ASCII and the two-byte forms of U+0080..U+00FF
// (leads C2 and C3) joins each lead with the byte after it in place, into
// the character's low byte, looks those up in a byte table
// (DirectTables::latinBytes) and compresses the bytes of the character
// starts. Any other step of ASCII and two- and three-byte forms compresses
// its lead bytes and the two bytes after each into three vectors, joins
// them into characters in 16-bit lanes and finds their bytes through the
// packed encoder (singlebyte_avx512_lookup.hpp).
//
// A step with anything else (a byte without a character, a longer or
// malformed sequence, a character without a byte, too little room) goes
// through the word loops of the portable paths (singlebyte_direct.hpp),
// which stop where the plain steps must decide.
#include "singlebyte_avx512_lookup.hpp"
#include "singlebyte_direct.hpp"

#if defined(__x86_64__)

#include <array>

#define CORVID_VBMI2_CODE [[gnu::target("avx512bw,avx512vl,avx512vbmi,avx512vbmi2,popcnt")]]

namespace corvid::bundled::x86 {
namespace {

constexpr std::size_t stepBytes = 64;
// The most a step to UTF-8 writes: three groups of 48 form bytes and a
// whole register stored by the last group.
constexpr std::size_t toUtf8StepRoom = 3 * 48 + 64;

using ByteIndex = std::array<std::uint8_t, 64>;

// Two-byte interleave of group g (32 characters): form byte k of
// character 32g + i at 2i + k; indexes 64 and above pick the second table.
constexpr ByteIndex pairIndex(unsigned group) noexcept {
    ByteIndex index{};
    for (unsigned p = 0; p < 64; ++p) {
        index[p] = static_cast<std::uint8_t>((p % 2) * 64 + 32 * group + p / 2);
    }
    return index;
}

// Three-byte interleave of group g (16 characters): bytes 0 and 1 of
// character 16g + i at 3i and 3i + 1 from the first two tables, and the
// index of the character itself, for byte 2 from the third table.
constexpr ByteIndex tripleIndex(unsigned group) noexcept {
    ByteIndex index{};
    for (unsigned p = 0; p < 48; ++p) {
        const unsigned character = 16 * group + p / 3;
        index[p] = static_cast<std::uint8_t>(p % 3 == 1 ? 64 + character : character);
    }
    return index;
}

alignas(64) constexpr ByteIndex pairIndexes[2] = {pairIndex(0), pairIndex(1)};
alignas(64) constexpr ByteIndex tripleIndexes[4] = {tripleIndex(0), tripleIndex(1), tripleIndex(2), tripleIndex(3)};

constexpr std::uint64_t everyOtherLane = UINT64_C(0x5555555555555555);
constexpr std::uint64_t everyThirdLane = UINT64_C(0x0000249249249249); // lanes 3i, i < 16
constexpr std::uint64_t lanesBelow48 = (UINT64_C(1) << 48) - 1;

CORVID_VBMI2_CODE inline __m512i loadIndex(const ByteIndex &index) noexcept {
    return _mm512_load_si512(index.data());
}

// A step of ASCII, copied as it is.
CORVID_VBMI2_CODE inline void copyAsciiStep(ExecArguments &call, __m512i bytes) noexcept {
    _mm512_storeu_si512(call.out, bytes);
    call.in += stepBytes;
    call.out += stepBytes;
    call.outSpace -= stepBytes;
}

struct FormTables {
    __m512i low[3];  // form byte k of 0x80..0xBF
    __m512i high[3]; // of 0xC0..0xFF
};

CORVID_VBMI2_CODE inline FormTables loadFormTables(const DirectTables &tables) noexcept {
    FormTables forms;
    for (int k = 0; k < 3; ++k) {
        forms.low[k] = _mm512_loadu_si512(tables.highForms[k]);
        forms.high[k] = _mm512_loadu_si512(tables.highForms[k] + 64);
    }
    return forms;
}

// The forms of `count` interleaved characters' bytes, compressed to the
// front of a register and stored whole; `keep` marks the bytes of forms.
CORVID_VBMI2_CODE inline void storeForms(ExecArguments &call, __m512i interleaved, std::uint64_t keep) noexcept {
    _mm512_storeu_si512(call.out, _mm512_maskz_compress_epi8(keep, interleaved));
    const auto written = static_cast<std::size_t>(__builtin_popcountll(keep));
    call.out += written;
    call.outSpace -= written;
}

// One step of 64 bytes that are not all ASCII: false, having converted
// nothing, when one of them reads as no character.
CORVID_VBMI2_CODE inline bool expandStep(const FormTables &forms, ExecArguments &call, __m512i bytes,
                                         __mmask64 high) noexcept {
    // ASCII lanes keep their byte as byte 0 of the form, and nothing after.
    const __m512i first = _mm512_mask2_permutex2var_epi8(forms.low[0], bytes, high, forms.high[0]);
    if (_mm512_mask_cmpeq_epi8_mask(high, first, _mm512_set1_epi8(static_cast<char>(noFormLead))) != 0) {
        return false;
    }
    const __m512i second = _mm512_maskz_permutex2var_epi8(high, forms.low[1], bytes, forms.high[1]);
    const __m512i third = _mm512_maskz_permutex2var_epi8(high, forms.low[2], bytes, forms.high[2]);
    if (_mm512_test_epi8_mask(third, third) == 0) {
        for (unsigned group = 0; group < 2; ++group) {
            const __m512i pairs = _mm512_permutex2var_epi8(first, loadIndex(pairIndexes[group]), second);
            storeForms(call, pairs, _mm512_test_epi8_mask(pairs, pairs) | everyOtherLane);
        }
    } else {
        for (unsigned group = 0; group < 4; ++group) {
            const __m512i index = loadIndex(tripleIndexes[group]);
            const __m512i firstTwo = _mm512_permutex2var_epi8(first, index, second);
            const __m512i triples = _mm512_mask_permutexvar_epi8(firstTwo, everyThirdLane << 2, index, third);
            storeForms(call, triples, (_mm512_test_epi8_mask(triples, triples) | everyThirdLane) & lanesBelow48);
        }
    }
    call.in += stepBytes;
    return true;
}

CORVID_VBMI2_CODE void expandSteps(const DirectTables &tables, ExecArguments &call) noexcept {
    const FormTables forms = loadFormTables(tables);
    while (static_cast<std::size_t>(call.inEnd - call.in) >= stepBytes && call.outSpace >= toUtf8StepRoom) {
        const __m512i bytes = _mm512_loadu_si512(call.in);
        const __mmask64 high = _mm512_movepi8_mask(bytes);
        if (high == 0) {
            copyAsciiStep(call, bytes);
            continue;
        }
        if (expandStep(forms, call, bytes, high)) {
            continue;
        }
        if (!stepThroughWords<expandWords>(tables, call, stepBytes)) {
            return;
        }
    }
    finishThroughWords<expandWords, expandOne>(tables, call);
}

constexpr ByteIndex followingIndex(unsigned distance) noexcept {
    ByteIndex index{};
    for (unsigned p = 0; p < 64; ++p) {
        index[p] = static_cast<std::uint8_t>((p + distance) % 64);
    }
    return index;
}

alignas(64) constexpr ByteIndex followingIndexes[2] = {followingIndex(1), followingIndex(2)};

// Lane i of the result: lane i + distance of the bytes (the last lanes
// take the first); masked for the reason halfOf gives.
template <unsigned distance>
CORVID_VBMI2_CODE inline __m512i followingBytes(__m512i bytes) noexcept {
    return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, loadIndex(followingIndexes[distance - 1]), bytes);
}

CORVID_VBMI2_CODE inline __m512i nextBytes(__m512i bytes) noexcept { return followingBytes<1>(bytes); }

// Bytes 0..31 or 32..63. (The masked form: the plain one, and the cast,
// leave GCC 12 warning about the undefined register they start from.)
template <int half>
CORVID_VBMI2_CODE inline __m256i halfOf(__m512i bytes) noexcept {
    return _mm512_maskz_extracti64x4_epi64(0xF, bytes, half);
}

// The characters of 32 starts in 16-bit lanes: an ASCII byte as it is, a
// lead joined with the continuations after it.
CORVID_VBMI2_CODE inline __m512i charactersOf(__m256i leads, __m256i seconds, __m256i thirds) noexcept {
    const __m512i lead = _mm512_cvtepu8_epi16(leads);
    const __m512i second = _mm512_and_si512(_mm512_cvtepu8_epi16(seconds), _mm512_set1_epi16(0x3F));
    const __m512i third = _mm512_and_si512(_mm512_cvtepu8_epi16(thirds), _mm512_set1_epi16(0x3F));
    const __m512i pair = _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(lead, _mm512_set1_epi16(0x1F)), 6), second);
    const __m512i triple = _mm512_or_si512(
        _mm512_or_si512(_mm512_slli_epi16(lead, 12), _mm512_slli_epi16(second, 6)), third);
    const __m512i joined =
        _mm512_mask_blend_epi16(_mm512_cmpge_epu16_mask(lead, _mm512_set1_epi16(0xE0)), pair, triple);
    return _mm512_mask_blend_epi16(_mm512_cmpge_epu16_mask(lead, _mm512_set1_epi16(0xC0)), lead, joined);
}

struct LatinTables {
    __m512i bytes[2]; // the bytes of U+0080..U+00BF, U+00C0..U+00FF; 0 for none
};

CORVID_VBMI2_CODE inline LatinTables loadLatinTables(const DirectTables &tables) noexcept {
    return {{_mm512_loadu_si512(tables.latinBytes), _mm512_loadu_si512(tables.latinBytes + 64)}};
}

// A step's lanes: the bytes other than ASCII, the continuation bytes, the
// leads of two- and three-byte forms (C2..DF, E0..EF: not overlong by
// their first byte), and the lanes taken (all but those of a form the
// step holds only the start of, which waits for the next step).
struct StepLanes {
    __mmask64 others;
    __mmask64 continuations;
    __mmask64 pairLeads, tripleLeads;
    __mmask64 taken;
};

// The lanes of a step, with `taken` for the leads of two-byte forms alone:
// all it needs when it holds nothing longer.
CORVID_VBMI2_CODE inline StepLanes pairLanesOf(__m512i bytes) noexcept {
    // 80..BF are the signed bytes below -64.
    const __mmask64 continuations = _mm512_cmplt_epi8_mask(bytes, _mm512_set1_epi8(-64));
    const __mmask64 pairLeads = _mm512_cmplt_epu8_mask(
        _mm512_sub_epi8(bytes, _mm512_set1_epi8(static_cast<char>(0xC2))), _mm512_set1_epi8(0x1E));
    const __mmask64 taken = (pairLeads >> 63) != 0 ? ~__mmask64{0} >> 1 : ~__mmask64{0};
    return {_mm512_movepi8_mask(bytes), continuations, pairLeads, 0, taken};
}

// The same with the leads of three-byte forms.
CORVID_VBMI2_CODE inline StepLanes lanesOf(__m512i bytes) noexcept {
    StepLanes lanes = pairLanesOf(bytes);
    lanes.tripleLeads = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(bytes, _mm512_set1_epi8(static_cast<char>(0xE0))),
                                               _mm512_set1_epi8(0x10));
    if ((lanes.tripleLeads >> 62 & 1) != 0) {
        lanes.taken = ~__mmask64{0} >> 2;
    } else if ((lanes.tripleLeads >> 63) != 0) {
        lanes.taken = ~__mmask64{0} >> 1;
    }
    return lanes;
}

// Whether the taken lanes are ASCII and whole forms: two-byte ones with
// the leads `pairLeads`, and three-byte ones with the leads `tripleLeads`.
inline bool isAsciiAndForms(const StepLanes &lanes, __mmask64 pairLeads, __mmask64 tripleLeads) noexcept {
    const __mmask64 pairs = pairLeads & lanes.taken;
    const __mmask64 triples = tripleLeads & lanes.taken;
    return (lanes.others & lanes.taken) == ((pairs | triples | lanes.continuations) & lanes.taken) &&
           (lanes.continuations & lanes.taken) == (pairs << 1 | triples << 1 | triples << 2);
}

// One step of 64 bytes of ASCII and the two-byte forms of U+0080..U+00FF
// (`leads` the lanes of their leads): false, having converted nothing,
// where a character has no byte.
CORVID_VBMI2_CODE inline bool narrowLatinStep(const LatinTables &latin, ExecArguments &call, __m512i bytes,
                                              const StepLanes &lanes, __mmask64 leads) noexcept {
    // A lead's lane: its two low bits as bits 6 and 7, the continuation's
    // low six below, which is the character's low byte. (The 16-bit shift
    // moves no bit into the other byte's bits 6 and 7.)
    constexpr int selectFirst = 0xCA; // a ? b : c, bit by bit
    const __m512i joined = _mm512_ternarylogic_epi32(_mm512_set1_epi8(static_cast<char>(0xC0)),
                                                     _mm512_slli_epi16(bytes, 6), nextBytes(bytes), selectFirst);
    const __mmask64 takenLeads = leads & lanes.taken;
    const __m512i looked = _mm512_permutex2var_epi8(latin.bytes[0], joined, latin.bytes[1]);
    // A character with a byte has one from 0x80 on.
    if ((_mm512_movepi8_mask(looked) & takenLeads) != takenLeads) {
        return false;
    }
    const __m512i converted = _mm512_mask_blend_epi8(takenLeads, bytes, looked);
    const __mmask64 starts = lanes.taken & ~lanes.continuations;
    _mm512_storeu_si512(call.out, _mm512_maskz_compress_epi8(starts, converted));
    const auto count = static_cast<std::size_t>(__builtin_popcountll(starts));
    call.in += __builtin_popcountll(lanes.taken);
    call.out += count;
    call.outSpace -= count;
    return true;
}

// One step of 64 bytes that are not all ASCII: false, having converted
// nothing, unless they are ASCII and whole two- and three-byte forms of
// characters (no surrogates, nothing overlong) that all have bytes.
CORVID_VBMI2_CODE inline bool narrowStep(const PackedTables &packed, ExecArguments &call, __m512i bytes,
                                         const StepLanes &lanes) noexcept {
    if (!isAsciiAndForms(lanes, lanes.pairLeads, lanes.tripleLeads)) {
        return false;
    }
    const __m512i seconds = nextBytes(bytes);
    if (lanes.tripleLeads != 0) {
        // After E0 an overlong form has 80..9F; after ED a surrogate A0..BF.
        const __mmask64 triples = lanes.tripleLeads & lanes.taken;
        const __mmask64 lowSeconds = _mm512_cmplt_epu8_mask(seconds, _mm512_set1_epi8(static_cast<char>(0xA0)));
        const __mmask64 afterE0 = _mm512_mask_cmpeq_epi8_mask(triples, bytes, _mm512_set1_epi8(static_cast<char>(0xE0)));
        const __mmask64 afterED = _mm512_mask_cmpeq_epi8_mask(triples, bytes, _mm512_set1_epi8(static_cast<char>(0xED)));
        if (((afterE0 & lowSeconds) | (afterED & ~lowSeconds)) != 0) {
            return false;
        }
    }
    const __mmask64 starts = lanes.taken & ~lanes.continuations;
    const __m512i firsts = _mm512_maskz_compress_epi8(starts, bytes);
    const __m512i secondsOfStarts = _mm512_maskz_compress_epi8(starts, seconds);
    const __m512i thirdsOfStarts = _mm512_maskz_compress_epi8(starts, followingBytes<2>(bytes));
    const EncodedVector low = encodeVector(
        packed, charactersOf(halfOf<0>(firsts), halfOf<0>(secondsOfStarts), halfOf<0>(thirdsOfStarts)));
    const EncodedVector high = encodeVector(
        packed, charactersOf(halfOf<1>(firsts), halfOf<1>(secondsOfStarts), halfOf<1>(thirdsOfStarts)));
    const auto count = static_cast<unsigned>(__builtin_popcountll(starts));
    const std::uint64_t characters = count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
    const std::uint64_t vouched = static_cast<std::uint64_t>(low.vouched) | static_cast<std::uint64_t>(high.vouched) << 32;
    if ((characters & ~vouched) != 0) {
        return false;
    }
    _mm512_storeu_si512(call.out, narrowPair(low.bytes, high.bytes));
    call.in += __builtin_popcountll(lanes.taken);
    call.out += count;
    call.outSpace -= count;
    return true;
}

// A step the Latin step does not take: the step above, or the word loops.
// Out of line, on a copy of the call: inlined, its registers crowd those
// of the Latin step's loop, and a reference would let the call's pointers
// escape, which makes the compiler keep them in memory.
struct StepOutcome {
    ExecArguments call;
    bool stopped; // where the plain steps must decide
};

[[gnu::noinline]] CORVID_VBMI2_CODE StepOutcome otherStep(const DirectTables &tables, const PackedTables &packed,
                                                          ExecArguments call, __m512i bytes) noexcept {
    if (narrowStep(packed, call, bytes, lanesOf(bytes))) {
        return {call, false};
    }
    const bool going = stepThroughWords<narrowWords>(tables, call, stepBytes);
    return {call, !going};
}

CORVID_VBMI2_CODE void narrowSteps(const DirectTables &tables, ExecArguments &call) noexcept {
    const PackedTables packed = loadPackedTables(*tables.codeset->packed);
    const LatinTables latin = loadLatinTables(tables);
    while (static_cast<std::size_t>(call.inEnd - call.in) >= stepBytes && call.outSpace >= stepBytes) {
        const __m512i bytes = _mm512_loadu_si512(call.in);
        if (_mm512_movepi8_mask(bytes) == 0) {
            copyAsciiStep(call, bytes);
            continue;
        }
        // C2 and C3: the leads of U+0080..U+00FF.
        const __mmask64 latinLeads =
            _mm512_cmpeq_epi8_mask(_mm512_and_si512(bytes, _mm512_set1_epi8(static_cast<char>(0xFE))),
                                   _mm512_set1_epi8(static_cast<char>(0xC2)));
        const StepLanes lanes = pairLanesOf(bytes);
        if (isAsciiAndForms(lanes, latinLeads, 0) && narrowLatinStep(latin, call, bytes, lanes, latinLeads)) {
            continue;
        }
        const StepOutcome outcome = otherStep(tables, packed, call, bytes);
        call = outcome.call;
        if (outcome.stopped) {
            return;
        }
    }
    finishThroughWords<narrowWords, narrowOne>(tables, call);
}

} // namespace

// On a copy of the call's pointers, as the other fast paths: stores
// through call.out could reach `call` as far as the compiler knows. A
// codeset that does not keep ASCII takes the AVX2 path.
CORVID_VBMI2_CODE void toUtf8Avx512vbmi2(const DirectTables &tables, ExecArguments &call) noexcept {
    if (!tables.codeset->asciiCompatible) {
        toUtf8Avx2(tables, call);
        return;
    }
    ExecArguments local = call;
    expandSteps(tables, local);
    call = local;
}

CORVID_VBMI2_CODE void fromUtf8Avx512vbmi2(const DirectTables &tables, ExecArguments &call) noexcept {
    if (!tables.codeset->asciiCompatible) {
        fromUtf8Avx2(tables, call);
        return;
    }
    ExecArguments local = call;
    narrowSteps(tables, local);
    call = local;
}

} // namespace corvid::bundled::x86

#undef CORVID_VBMI2_CODE

#endif
