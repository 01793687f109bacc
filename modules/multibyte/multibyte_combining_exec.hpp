// The writing exec of the codesets with sequences of two code points
// (multibyte_combining.hpp): the plain writer of multibyte_exec.hpp, but a
// base character looks at the character after it first, and one at the
// end of the call's input waits in the descriptor for the next call or the
// reset.
#pragma once

#include <algorithm>

#include "multibyte_combining.hpp"
#include "multibyte_exec.hpp"

namespace corvid::bundled::multibyte {

struct CombiningDescriptor {
    MultiByteDescriptor common; // first: the library sees only its header
    HeldBase held;
};

// The held base alone, into `out` (4 bytes of room); 0 if the codeset
// cannot write it.
inline std::size_t writeHeldBase(const MultiByteCodeset &codeset, const HeldBase &held, std::uint8_t *out) noexcept {
    return held.held ? encodeCharacter(codeset, held.character, out) : 0;
}

// The joined pair's bytes into `out` (4 bytes of room); gives their length.
inline std::size_t writeSequence(const CombinedSequence &sequence, std::uint8_t *out) noexcept {
    std::copy(sequence.bytes, sequence.bytes + sequence.length, out);
    return sequence.length;
}

template <Form from>
std::int32_t CORVID_CALL combiningEncodeFrom(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft,
                                             char **outbuf, std::uint32_t *outbytesleft) {
    return runExec<CombiningDescriptor>(
        cd, inbuf, inbytesleft, outbuf, outbytesleft,
        [&](CombiningDescriptor &self) {
            // The end of the text: the held base goes out when the caller gives
            // room for it (glibc drops it when the caller gives none).
            if (self.held.held && resetHasOutput(outbuf, outbytesleft)) {
                std::uint8_t scratch[4];
                const std::size_t length = writeHeldBase(*self.common.codeset, self.held, scratch);
                if (putResetBytes(self.common.base, outbuf, outbytesleft, scratch, length) != 0) {
                    return -1;
                }
            }
            self.held = HeldBase{};
            self.common.decoder = unicode::DecoderState{};
            self.common.encoder = unicode::EncoderState{};
            return 0;
        },
        [](CombiningDescriptor &self, ExecArguments &call) {
            const MultiByteCodeset &codeset = *self.common.codeset;
            const CombinedSequences combined = combinedSequencesOf(codeset);
            const bool copiesAscii =
                codeset.asciiCompatible && !buffersOverlap(call) && (from == Form::utf8 || from == Form::ucs2);
            while (call.in < call.inEnd) {
                std::uint8_t scratch[4];
                if (self.held.held) {
                    // The base held by the last call: joined with the mark this one
                    // begins with, or alone before whatever else comes.
                    const FollowingMark mark = markAfter<from>(sequencesWithBase(combined, self.held.character),
                                                               self.common.decoder, call.in, call.inEnd);
                    if (mark.incomplete) {
                        return std::int32_t{CORVID_EINVAL};
                    }
                    if (!mark.reachedEnd) {
                        const std::size_t length = mark.sequence != nullptr ? writeSequence(*mark.sequence, scratch)
                                                                            : writeHeldBase(codeset, self.held, scratch);
                        if (!takeStep(call, scratch, length, mark.sequence != nullptr ? mark.end : 0)) {
                            return std::int32_t{CORVID_E2BIG};
                        }
                        if (mark.sequence != nullptr) {
                            self.common.decoder = mark.next;
                        }
                        self.held = HeldBase{};
                        continue;
                    }
                    // Only steps without a character up to the end: taken below.
                } else {
                    if (copiesAscii) {
                        // No base is ASCII, and no ASCII character joins the one before it.
                        (from == Form::utf8 ? asciiRunToUtf8 : asciiRunFromUcs2)(call);
                        if (call.in == call.inEnd) {
                            break;
                        }
                    }
                    if constexpr (from == Form::utf8 || from == Form::ucs2) {
                        // Stateless sources: while the output has room for any
                        // sequence, characters that are no base go straight into it;
                        // the rest of the loop takes bases, ASCII runs and every error.
                        while (call.in < call.inEnd && call.outSpace >= 4 && !buffersOverlap(call) && *call.in >= 0x80) {
                            const unicode::Decoded step = unicode::decode<from>(
                                self.common.decoder, call.in, static_cast<std::size_t>(call.inEnd - call.in));
                            if (step.error != 0 || !step.hasCharacter ||
                                !sequencesWithBase(combined, step.character).empty()) {
                                break;
                            }
                            const std::size_t length = encodeCharacter(codeset, step.character, call.out);
                            if (length == 0) {
                                break;
                            }
                            call.out += length;
                            call.outSpace -= length;
                            call.in += step.length;
                        }
                        if (call.in == call.inEnd) {
                            break;
                        }
                    }
                }
                const unicode::Decoded step = unicode::decode<from>(self.common.decoder, call.in,
                                                                    static_cast<std::size_t>(call.inEnd - call.in));
                if (step.error != 0) {
                    return step.error;
                }
                std::size_t length = 0;
                std::size_t taken = step.length;
                unicode::DecoderState next = step.next;
                if (step.hasCharacter) {
                    const BaseStep base = baseStep<from>(combined, step, call.in, call.inEnd, taken, next);
                    if (base.waits) {
                        return std::int32_t{CORVID_EINVAL};
                    }
                    if (base.sequence != nullptr) {
                        length = writeSequence(*base.sequence, scratch);
                    }
                    if (length == 0) {
                        length = encodeCharacter(codeset, step.character, scratch);
                    }
                    if (length == 0) {
                        return std::int32_t{CORVID_EILSEQ};
                    }
                    if (base.holds) {
                        self.held = HeldBase{step.character, true};
                        length = 0;
                    }
                }
                if (!takeStep(call, scratch, length, taken)) {
                    return std::int32_t{CORVID_E2BIG};
                }
                self.common.decoder = next;
            }
            return std::int32_t{0};
        });
}

ConverterExecOperation combiningEncodeFor(Form form) noexcept;

} // namespace corvid::bundled::multibyte
