// The pieces of the 32-byte steps that the AVX2 and AVX-512BW paths of the
// direct conversions share: the ASCII step, the shuffles of eight lanes,
// and which lanes a step from UTF-8 of ASCII and U+0080..U+00FF takes.
//
// Each function carries the AVX2 target, a subset of both paths' own, so
// either path inlines it. (Forced inlining made GCC place the AVX2 loops
// worse: up to 15% slower.)
#pragma once

#include "singlebyte_direct.hpp"
#include "singlebyte_direct_shuffles.hpp"

#if defined(__x86_64__)

#include <immintrin.h>

#define CORVID_DIRECT_STEP_CODE [[gnu::target("avx2,popcnt")]]

namespace corvid::bundled::x86::direct_steps {

inline constexpr std::size_t vectorBytes = 32;

// A vector of ASCII copied as it is: false, with nothing copied, when the
// 32 bytes at call.in hold another byte. Needs 32 bytes on both sides.
CORVID_DIRECT_STEP_CODE inline bool copyAsciiVector(ExecArguments &call) noexcept {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(call.in));
    if (_mm256_movemask_epi8(bytes) != 0) {
        return false;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(call.out), bytes);
    call.in += vectorBytes;
    call.out += vectorBytes;
    call.outSpace -= vectorBytes;
    return true;
}

CORVID_DIRECT_STEP_CODE inline __m128i pairShuffle(unsigned twoBytes) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(pairShuffles[twoBytes].data()));
}

// Eight words of forms shuffled without the second bytes they lack, `twoBytes` marking those that have them
// (the bytes after them are scratch): the output advances past the forms.
CORVID_DIRECT_STEP_CODE inline void advancePastForms(ExecArguments &call, unsigned twoBytes) noexcept {
    const std::size_t written = 8 + static_cast<std::size_t>(__builtin_popcount(twoBytes));
    call.out += written;
    call.outSpace -= written;
}

// Which lanes a step from UTF-8 of ASCII and the two-byte forms of
// U+0080..U+00FF takes: all but a lead in the last lane, which waits for
// the next step.
struct LatinLanes {
    std::uint32_t taken;
    std::uint32_t takenLeads;
    std::uint32_t kept; // the taken lanes but the continuations: a byte written each
    bool whole;         // whether the taken lanes are ASCII and whole forms
};

// From the lanes of the bytes other than ASCII, of the continuation bytes
// and of the leads C2 and C3: the lanes taken, and whether they are ASCII
// and whole two-byte forms with those leads.
constexpr LatinLanes latinLanesOf(std::uint32_t others, std::uint32_t continuations, std::uint32_t leads) noexcept {
    const std::uint32_t taken = (leads >> 31) != 0 ? ~std::uint32_t{0} >> 1 : ~std::uint32_t{0};
    const std::uint32_t takenLeads = leads & taken;
    const bool whole =
        (others & taken) == ((takenLeads | continuations) & taken) && (continuations & taken) == takenLeads << 1;
    return {taken, takenLeads, taken & ~continuations, whole};
}

// The kept lanes of eight, lanes `first` .. `first` + 7 of `bytes`, stored
// in 8 bytes.
CORVID_DIRECT_STEP_CODE inline void storeKept(ExecArguments &call, __m128i bytes, unsigned first,
                                              unsigned kept) noexcept {
    const __m128i shuffle = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(gatherShuffles[kept].data())),
                                         _mm_set1_epi8(static_cast<char>(first)));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(call.out), _mm_shuffle_epi8(bytes, shuffle));
    const auto written = static_cast<std::size_t>(__builtin_popcount(kept));
    call.out += written;
    call.outSpace -= written;
}

// The end of such a step: the bytes of the kept lanes of `converted`
// (ASCII, and the leads' lanes replaced by the characters' bytes) stored,
// and the taken lanes read.
CORVID_DIRECT_STEP_CODE inline void storeLatinStep(ExecArguments &call, __m256i converted,
                                                   const LatinLanes &lanes) noexcept {
    const __m128i low = _mm256_castsi256_si128(converted);
    const __m128i high = _mm256_extracti128_si256(converted, 1);
    storeKept(call, low, 0, lanes.kept & 0xFF);
    storeKept(call, low, 8, lanes.kept >> 8 & 0xFF);
    storeKept(call, high, 0, lanes.kept >> 16 & 0xFF);
    storeKept(call, high, 8, lanes.kept >> 24);
    call.in += __builtin_popcount(lanes.taken);
}

} // namespace corvid::bundled::x86::direct_steps

#undef CORVID_DIRECT_STEP_CODE

#endif
