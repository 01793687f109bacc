// The writing exec of the codesets with sequences of two code points
// (multibyte_combining.hpp): the plain writer of multibyte_exec.hpp, but a
// base character looks at the character after it first, and one at the
// end of the call's input waits in the descriptor for the next call or the
// reset.
#pragma once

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

template <Form from>
std::int32_t CORVID_CALL combiningEncodeFrom(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft,
                                             char **outbuf, std::uint32_t *outbytesleft) {
    if (cd == nullptr) {
        return -1;
    }
    auto &self = *reinterpret_cast<CombiningDescriptor *>(cd);
    const MultiByteCodeset &codeset = *self.common.codeset;
    if (inbuf == nullptr || *inbuf == nullptr) {
        // The end of the text: the held base goes out when the caller gives
        // room for it (glibc drops it when the caller gives none).
        if (self.held.held && outbuf != nullptr && *outbuf != nullptr && outbytesleft != nullptr) {
            std::uint8_t scratch[4];
            const std::size_t length = writeHeldBase(codeset, self.held, scratch);
            if (length > *outbytesleft) {
                self.common.base.header.error = CORVID_E2BIG;
                return -1;
            }
            copySmall(reinterpret_cast<std::uint8_t *>(*outbuf), scratch, length);
            *outbuf += length;
            *outbytesleft -= static_cast<std::uint32_t>(length);
        }
        self.held = HeldBase{};
        self.common.decoder = unicode::DecoderState{};
        self.common.encoder = unicode::EncoderState{};
        return 0;
    }
    ExecArguments call{};
    if (std::int32_t result = 0; !beginExec(cd, inbuf, inbytesleft, outbuf, outbytesleft, call, result)) {
        return result;
    }
    const CombinedSequences combined = combinedSequencesOf(codeset);
    const bool copiesAscii = codeset.asciiCompatible && !buffersOverlap(call) && (from == Form::utf8 || from == Form::ucs2);
    std::int32_t error = 0;
    while (call.in < call.inEnd) {
        std::uint8_t scratch[4];
        if (self.held.held) {
            // The base held by the last call: joined with the mark this one
            // begins with, or alone before whatever else comes.
            const FollowingMark mark =
                markAfter<from>(sequencesWithBase(combined, self.held.character), self.common.decoder, call.in, call.inEnd);
            if (mark.incomplete) {
                error = CORVID_EINVAL;
                break;
            }
            if (!mark.reachedEnd) {
                std::size_t length = 0;
                if (mark.sequence != nullptr) {
                    length = mark.sequence->length;
                    std::copy(mark.sequence->bytes, mark.sequence->bytes + length, scratch);
                } else {
                    length = writeHeldBase(codeset, self.held, scratch);
                }
                if (length > call.outSpace) {
                    error = CORVID_E2BIG;
                    break;
                }
                copySmall(call.out, scratch, length);
                call.out += length;
                call.outSpace -= length;
                if (mark.sequence != nullptr) {
                    call.in += mark.end;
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
                    const unicode::Decoded step = unicode::decode<from>(self.common.decoder, call.in,
                                                                        static_cast<std::size_t>(call.inEnd - call.in));
                    if (step.error != 0 || !step.hasCharacter || !sequencesWithBase(combined, step.character).empty()) {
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
        const unicode::Decoded step =
            unicode::decode<from>(self.common.decoder, call.in, static_cast<std::size_t>(call.inEnd - call.in));
        if (step.error != 0) {
            error = step.error;
            break;
        }
        std::size_t length = 0;
        std::size_t taken = step.length;
        unicode::DecoderState next = step.next;
        bool holds = false;
        if (step.hasCharacter) {
            const std::span<const CombinedSequence> candidates = sequencesWithBase(combined, step.character);
            if (!candidates.empty()) {
                const FollowingMark mark = markAfter<from>(candidates, step.next, call.in + step.length, call.inEnd);
                if (mark.incomplete && !holdsBase(from)) {
                    // The mark may still come: wait for the rest with the base.
                    error = CORVID_EINVAL;
                    break;
                }
                if (mark.sequence != nullptr) {
                    length = mark.sequence->length;
                    std::copy(mark.sequence->bytes, mark.sequence->bytes + length, scratch);
                    taken += mark.end;
                    next = mark.next;
                }
                // At the end of the input, or before a character cut off
                // there, the base waits in the descriptor, as in glibc.
                holds = (mark.reachedEnd || mark.incomplete) && holdsBase(from);
            }
            if (length == 0) {
                length = encodeCharacter(codeset, step.character, scratch);
            }
            if (length == 0) {
                error = CORVID_EILSEQ;
                break;
            }
            if (holds) {
                self.held = HeldBase{step.character, true};
                length = 0;
            }
            if (length > call.outSpace) {
                error = CORVID_E2BIG;
                break;
            }
        }
        copySmall(call.out, scratch, length);
        call.out += length;
        call.outSpace -= length;
        call.in += taken;
        self.common.decoder = next;
    }
    return finishExec(cd, call, inbuf, inbytesleft, outbuf, outbytesleft, error);
}

ConverterExecOperation combiningEncodeFor(Form form) noexcept;

} // namespace corvid::bundled::multibyte
