// Sequences that stand for two code points, a base character and the
// combining mark after it (JIS X 0213's kana with the semi-voiced mark,
// letters with a grave or acute accent, BIG5-HKSCS's Ê and ê with a macron
// or caron): the writer joins the two into the one sequence, as glibc joins
// them. A base at the end of a call's input is held in the descriptor, as
// glibc holds it, and written at the start of the next call (joined with
// the mark that call begins with, or alone) or by the reset that ends the
// text. From UCS-2 it is written alone instead: UCS-2 is the middle of the
// chain through UCS-2, which passes no reset on, so there a base and a mark
// that reach the writer in two calls are written apart.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "multibyte_codec.hpp"
#include "multibyte_tables.hpp"
#include "unicode_codecs.hpp"

namespace corvid::bundled::multibyte {

struct CombinedSequence {
    std::uint32_t base;
    std::uint32_t mark;
    std::uint8_t bytes[4];
    std::uint8_t length;
};

// A codeset's sequences of two code points, in order of base and mark.
struct CombinedSequences {
    std::span<const CombinedSequence> all;
    std::uint64_t baseLowBits = 0; // bit b: some base has b as its low six bits

    bool empty() const noexcept { return all.empty(); }
};

// Found once from the codeset's reading trie; empty for most codesets.
CombinedSequences combinedSequencesOf(const MultiByteCodeset &codeset) noexcept;

// The sequences whose base is `character`.
inline std::span<const CombinedSequence> sequencesWithBase(const CombinedSequences &sequences,
                                                           std::uint32_t character) noexcept {
    const std::span<const CombinedSequence> all = sequences.all;
    // Most characters are no base: the low bits and the range tell at once.
    if (((sequences.baseLowBits >> (character & 63)) & 1) == 0 || character < all.front().base ||
        character > all.back().base) {
        return {};
    }
    const auto first = std::lower_bound(all.begin(), all.end(), character,
                                        [](const CombinedSequence &sequence, std::uint32_t c) { return sequence.base < c; });
    auto last = first;
    while (last != all.end() && last->base == character) {
        ++last;
    }
    return {first, last};
}

// What follows a base character in the call's input.
struct FollowingMark {
    const CombinedSequence *sequence = nullptr; // the base and the mark after it, when the codeset joins them
    std::size_t end = 0;                        // input bytes up to the end of the mark, from the base's end
    unicode::DecoderState next;                 // the decoder after the mark
    bool incomplete = false;                    // the input ends inside the next character
    bool reachedEnd = false;                    // the input ends before the next character
};

// A base held at the end of a call.
struct HeldBase {
    std::uint32_t character = 0;
    bool held = false;
};

// The forms whose writer holds a base at the end of a call (see above).
constexpr bool holdsBase(unicode::Form from) noexcept { return from != unicode::Form::ucs2; }

// Reads the character after a base (steps without a character, such as a
// UTF-7 shift, pass) without taking it.
template <unicode::Form from>
FollowingMark markAfter(std::span<const CombinedSequence> candidates, unicode::DecoderState state,
                        const std::uint8_t *at, const std::uint8_t *end) noexcept {
    FollowingMark result;
    const std::uint8_t *const start = at;
    while (at < end) {
        const unicode::Decoded step = unicode::decode<from>(state, at, static_cast<std::size_t>(end - at));
        if (step.error != 0) {
            result.incomplete = step.error == CORVID_EINVAL;
            return result;
        }
        at += step.length;
        state = step.next;
        if (!step.hasCharacter) {
            continue;
        }
        for (const CombinedSequence &candidate : candidates) {
            if (candidate.mark == step.character) {
                result.sequence = &candidate;
                result.end = static_cast<std::size_t>(at - start);
                result.next = state;
            }
        }
        return result;
    }
    result.reachedEnd = true;
    return result;
}


// A base character's step as a writer takes it: joined with the mark after
// it, held for the next call or the reset (at the end of the input, or
// before a character cut off there, as glibc does), or alone.
struct BaseStep {
    bool waits = false; // the mark may still come and the form holds no base: EINVAL
    const CombinedSequence *sequence = nullptr; // the base joined with its mark
    bool holds = false;                         // the base waits in the descriptor
};

// `step` read a character at `at`, before `end`; a joined mark adds its
// bytes to `taken` and leaves the decoder after it in `next`. (Forced
// inline: left to the compiler, ISO-2022-JP-3 writing lost some 2%.)
template <unicode::Form from>
CORVID_MULTIBYTE_INLINE BaseStep baseStep(const CombinedSequences &combined, const unicode::Decoded &step, const std::uint8_t *at,
                  const std::uint8_t *end, std::size_t &taken, unicode::DecoderState &next) noexcept {
    BaseStep result;
    const std::span<const CombinedSequence> candidates = sequencesWithBase(combined, step.character);
    if (candidates.empty()) {
        return result;
    }
    const FollowingMark mark = markAfter<from>(candidates, step.next, at + step.length, end);
    if (mark.incomplete && !holdsBase(from)) {
        result.waits = true;
        return result;
    }
    if (mark.sequence != nullptr) {
        result.sequence = mark.sequence;
        taken += mark.end;
        next = mark.next;
    }
    result.holds = (mark.reachedEnd || mark.incomplete) && holdsBase(from);
    return result;
}
} // namespace corvid::bundled::multibyte
