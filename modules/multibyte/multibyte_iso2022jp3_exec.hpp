// The exec operations of ISO-2022-JP-3 (multibyte_iso2022jp3.hpp), read
// into or written from each Unicode encoding form. The writer joins a base
// and the mark after it (holding a base at the end of a call as
// multibyte_combining.hpp says) and returns to ASCII at the end of every
// call that takes all its input:
// the chain through UCS-2 drops the reset that would otherwise end the
// text, so every such call leaves well-formed output in the initial state.
#pragma once

#include "multibyte_combining.hpp"
#include "multibyte_exec.hpp"
#include "multibyte_iso2022jp3.hpp"

namespace corvid::bundled::multibyte {

struct Jp3Descriptor {
    MultiByteDescriptor common; // first: the library sees only its header
    Jp3Tables tables;
    Jp3Set decoderSet;
    Jp3Set encoderSet;
    HeldBase held; // a base at the end of the last call, from a form that holds one
};

template <Form to>
std::int32_t CORVID_CALL jp3DecodeInto(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
                                       std::uint32_t *outbytesleft) {
    return runExec<Jp3Descriptor>(
        cd, inbuf, inbytesleft, outbuf, outbytesleft,
        [&](Jp3Descriptor &self) {
            self.decoderSet = Jp3Set::ascii;
            return resetConversion<to>(self.common, outbuf, outbytesleft);
        },
        [](Jp3Descriptor &self, ExecArguments &call) {
            while (call.in < call.inEnd) {
                const Jp3Decoded step =
                    decodeJp3(self.tables, self.decoderSet, call.in, static_cast<std::size_t>(call.inEnd - call.in));
                if (step.error != 0) {
                    return step.error;
                }
                if (const std::int32_t error = writeCharacters<to, 3 * unicode::longestEncoding>(
                        call, self.common.encoder, step.characters, step.characterCount, step.length)) {
                    return error;
                }
                self.decoderSet = step.next;
            }
            return std::int32_t{0};
        });
}

template <Form from>
std::int32_t CORVID_CALL jp3EncodeFrom(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
                                       std::uint32_t *outbytesleft) {
    return runExec<Jp3Descriptor>(
        cd, inbuf, inbytesleft, outbuf, outbytesleft,
        [&](Jp3Descriptor &self) {
            // The end of the text: the held base, then the way back to ASCII,
            // when the caller gives room (glibc drops the base when it gives none).
            if (resetHasOutput(outbuf, outbytesleft)) {
                Jp3Set set = self.encoderSet;
                std::uint8_t scratch[16];
                std::size_t length = self.held.held ? encodeJp3(self.tables, set, self.held.character, scratch) : 0;
                length += finishJp3(set, scratch + length);
                if (putResetBytes(self.common.base, outbuf, outbytesleft, scratch, length) != 0) {
                    return -1;
                }
            }
            self.held = HeldBase{};
            self.encoderSet = Jp3Set::ascii;
            self.common.decoder = unicode::DecoderState{};
            return 0;
        },
        [](Jp3Descriptor &self, ExecArguments &call) {
            const CombinedSequences combined = combinedSequencesOf(*self.tables.jisX0213);
            while (call.in < call.inEnd) {
                Jp3Set set = self.encoderSet;
                std::uint8_t scratch[16];
                std::size_t length = 0;
                if (self.held.held) {
                    // The base held by the last call: joined with the mark this one
                    // begins with, or alone before whatever else comes.
                    const FollowingMark mark = markAfter<from>(sequencesWithBase(combined, self.held.character),
                                                               self.common.decoder, call.in, call.inEnd);
                    if (mark.incomplete) {
                        return std::int32_t{CORVID_EINVAL};
                    }
                    if (!mark.reachedEnd) {
                        length = mark.sequence != nullptr ? encodeJp3Combined(set, mark.sequence->bytes, scratch)
                                                          : encodeJp3(self.tables, set, self.held.character, scratch);
                        const std::size_t taken = mark.sequence != nullptr ? mark.end : 0;
                        if (call.in + taken == call.inEnd) {
                            length += finishJp3(set, scratch + length);
                        }
                        if (!takeStep(call, scratch, length, taken)) {
                            return std::int32_t{CORVID_E2BIG};
                        }
                        if (mark.sequence != nullptr) {
                            self.common.decoder = mark.next;
                        }
                        self.encoderSet = set;
                        self.held = HeldBase{};
                        continue;
                    }
                    // Only steps without a character up to the end: taken below.
                }
                const unicode::Decoded step = unicode::decode<from>(self.common.decoder, call.in,
                                                                    static_cast<std::size_t>(call.inEnd - call.in));
                if (step.error != 0) {
                    return step.error;
                }
                std::size_t taken = step.length;
                unicode::DecoderState next = step.next;
                bool holds = false;
                if (step.hasCharacter) {
                    const BaseStep base = baseStep<from>(combined, step, call.in, call.inEnd, taken, next);
                    if (base.waits) {
                        return std::int32_t{CORVID_EINVAL};
                    }
                    holds = base.holds;
                    if (base.sequence != nullptr) {
                        length = encodeJp3Combined(set, base.sequence->bytes, scratch);
                    }
                    if (length == 0) {
                        Jp3Set probe = set;
                        length = encodeJp3(self.tables, probe, step.character, scratch);
                        if (!holds) {
                            set = probe;
                        }
                    }
                    if (length == 0) {
                        return std::int32_t{CORVID_EILSEQ};
                    }
                    if (holds) {
                        length = 0; // written by the next call or the reset
                    }
                }
                // A held base keeps the set: the text goes on with it, in the next
                // call or the reset.
                if (call.in + taken == call.inEnd && !holds) {
                    length += finishJp3(set, scratch + length);
                }
                if (!takeStep(call, scratch, length, taken)) {
                    return std::int32_t{CORVID_E2BIG};
                }
                self.common.decoder = next;
                self.encoderSet = set;
                if (holds) {
                    self.held = HeldBase{step.character, true};
                }
            }
            return std::int32_t{0};
        });
}

ConverterExecOperation jp3ExecFor(Form form, bool decoding) noexcept;

} // namespace corvid::bundled::multibyte
