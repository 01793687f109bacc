// The exec operations of the SO/SI codesets (multibyte_shifted.hpp), one
// for each direction and Unicode encoding form. The descriptor's ISO 2022
// character sets hold the shift of each side (doubleByte: after SO).
//
// Writing, a call that takes all its input ends with SI when it is shifted
// out, so that text written through the chain through UCS-2 (which passes
// no reset on) is complete however it was cut; a reset writes SI too when
// the caller gives room, and forgets the shift either way.
#pragma once

#include "multibyte_exec.hpp"
#include "multibyte_shifted.hpp"

namespace corvid::bundled::multibyte {

template <Form to>
std::int32_t CORVID_CALL shiftedDecodeInto(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft,
                                           char **outbuf, std::uint32_t *outbytesleft) {
    return runExec<MultiByteDescriptor>(
        cd, inbuf, inbytesleft, outbuf, outbytesleft,
        [&](MultiByteDescriptor &self) {
            self.iso2022Decoder = Iso2022DecoderState{};
            return resetConversion<to>(self, outbuf, outbytesleft);
        },
        [](MultiByteDescriptor &self, ExecArguments &call) {
            std::int32_t error = 0;
            bool doubleByte = self.iso2022Decoder.set == CharacterSet::doubleByte;
            while (call.in < call.inEnd) {
                const ShiftedDecoded step =
                    decodeShifted(*self.codeset, doubleByte, call.in, static_cast<std::size_t>(call.inEnd - call.in));
                if (step.error != 0) {
                    error = step.error;
                    break;
                }
                error = writeCharacters<to, 2 * unicode::longestEncoding>(call, self.encoder, step.characters,
                                                                          step.characterCount, step.length);
                if (error != 0) {
                    break;
                }
                doubleByte = step.doubleByte;
            }
            self.iso2022Decoder.set = doubleByte ? CharacterSet::doubleByte : CharacterSet::ascii;
            return error;
        });
}

template <Form from>
std::int32_t CORVID_CALL shiftedEncodeFrom(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft,
                                           char **outbuf, std::uint32_t *outbytesleft) {
    return runExec<MultiByteDescriptor>(
        cd, inbuf, inbytesleft, outbuf, outbytesleft,
        [&](MultiByteDescriptor &self) {
            if (self.iso2022Encoder.set == CharacterSet::doubleByte && resetHasOutput(outbuf, outbytesleft)) {
                const std::uint8_t shiftBack[] = {shiftInByte};
                if (putResetBytes(self.base, outbuf, outbytesleft, shiftBack, sizeof shiftBack) != 0) {
                    return -1;
                }
            }
            self.iso2022Encoder = Iso2022EncoderState{};
            self.decoder = unicode::DecoderState{};
            return 0;
        },
        [](MultiByteDescriptor &self, ExecArguments &call) {
            const MultiByteCodeset &codeset = *self.codeset;
            const bool combines = writesCombinations(codeset);
            std::int32_t error = 0;
            bool doubleByte = self.iso2022Encoder.set == CharacterSet::doubleByte;
            while (call.in < call.inEnd) {
                unicode::Decoded step =
                    unicode::decode<from>(self.decoder, call.in, static_cast<std::size_t>(call.inEnd - call.in));
                if (step.error != 0) {
                    error = step.error;
                    break;
                }
                std::size_t taken = step.length;
                bool shifted = doubleByte;
                std::uint8_t scratch[8];
                std::size_t length = 0;
                if (step.hasCharacter) {
                    std::uint32_t character = step.character;
                    if (combines && call.in + taken < call.inEnd && beginsCharacterPair(codeset, character)) {
                        // A sound mark after its kana: the two as one pair, as glibc writes them.
                        const unicode::Decoded next = unicode::decode<from>(
                            step.next, call.in + taken, static_cast<std::size_t>(call.inEnd - call.in) - taken);
                        if (next.error == 0 && next.hasCharacter) {
                            if (const std::uint32_t combined = combinedWriting(codeset, character, next.character)) {
                                character = combined;
                                taken += next.length;
                                step.next = next.next;
                            }
                        }
                    }
                    length = encodeShifted(codeset, shifted, character, scratch);
                    if (length == 0) {
                        error = CORVID_EILSEQ;
                        break;
                    }
                }
                if (call.in + taken == call.inEnd && shifted) {
                    scratch[length++] = shiftInByte;
                    shifted = false;
                }
                if (!takeStep(call, scratch, length, taken)) {
                    error = CORVID_E2BIG;
                    break;
                }
                self.decoder = step.next;
                doubleByte = shifted;
            }
            self.iso2022Encoder.set = doubleByte ? CharacterSet::doubleByte : CharacterSet::ascii;
            return error;
        });
}

// The exec of one direction and form.
ConverterExecOperation shiftedExecFor(Form form, bool decoding) noexcept;

} // namespace corvid::bundled::multibyte
