// The writing exec of the codesets with sequences of two code points
// (multibyte_combining.hpp): the plain writer of multibyte_exec.hpp, but a
// base character looks at the character after it first.
#pragma once

#include "multibyte_combining.hpp"
#include "multibyte_exec.hpp"

namespace corvid::bundled::multibyte {

template <Form from>
std::int32_t CORVID_CALL combiningEncodeFrom(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft,
                                             char **outbuf, std::uint32_t *outbytesleft) {
    if (cd == nullptr) {
        return -1;
    }
    auto &self = *reinterpret_cast<MultiByteDescriptor *>(cd);
    if (inbuf == nullptr || *inbuf == nullptr) {
        self.decoder = unicode::DecoderState{};
        self.encoder = unicode::EncoderState{};
        return 0;
    }
    ExecArguments call{};
    if (std::int32_t result = 0; !beginExec(cd, inbuf, inbytesleft, outbuf, outbytesleft, call, result)) {
        return result;
    }
    const MultiByteCodeset &codeset = *self.codeset;
    const std::span<const CombinedSequence> combined = combinedSequencesOf(codeset);
    const bool copiesAscii = codeset.asciiCompatible && !buffersOverlap(call) && (from == Form::utf8 || from == Form::ucs2);
    std::int32_t error = 0;
    while (call.in < call.inEnd) {
        if (copiesAscii) {
            // No base is ASCII, and no ASCII character joins the one before it.
            (from == Form::utf8 ? asciiRunToUtf8 : asciiRunFromUcs2)(call);
            if (call.in == call.inEnd) {
                break;
            }
        }
        const unicode::Decoded step =
            unicode::decode<from>(self.decoder, call.in, static_cast<std::size_t>(call.inEnd - call.in));
        if (step.error != 0) {
            error = step.error;
            break;
        }
        std::uint8_t scratch[4];
        std::size_t length = 0;
        std::size_t taken = step.length;
        unicode::DecoderState next = step.next;
        if (step.hasCharacter) {
            const std::span<const CombinedSequence> candidates = sequencesWithBase(combined, step.character);
            if (!candidates.empty()) {
                const FollowingMark mark = markAfter<from>(candidates, step.next, call.in + step.length, call.inEnd);
                if (mark.incomplete) {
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
            }
            if (length == 0) {
                length = encodeCharacter(codeset, step.character, scratch);
            }
            if (length == 0) {
                error = CORVID_EILSEQ;
                break;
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
        self.decoder = next;
    }
    return finishExec(cd, call, inbuf, inbytesleft, outbuf, outbytesleft, error);
}

ConverterExecOperation combiningEncodeFor(Form form) noexcept;

} // namespace corvid::bundled::multibyte
