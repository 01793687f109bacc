// The exec operations of the multi-byte family, one for each direction and
// Unicode encoding form: a multi-byte codeset read into a form (UCS-2,
// UTF-8, UTF-16, ...), or a form written as the codeset. A character
// reaches the output whole or not at all, and every error stops the call
// at the first byte of the sequence or character concerned, with
// everything before it converted. Ahead of the per-character loop, which
// decides every error and finishes every call, the fast path of
// multibyte_fast_path.hpp takes the plain characters to and from UTF-8 and
// the 16-bit forms; a codeset without direct tables has its ASCII runs
// copied eight bytes a step instead (asciiRun).
#pragma once

#include <cstdint>
#include <cstring>

#include "corvid/converter.h"
#include "module_support.hpp"
#include "multibyte_codec.hpp"
#include "multibyte_fast_path.hpp"
#include "multibyte_iso2022.hpp"
#include "multibyte_steps.hpp"
#include "unicode_codecs.hpp"

namespace corvid::bundled::multibyte {

using unicode::Form;

struct MultiByteDescriptor {
    ConversionDescriptor base; // first: the library sees only this
    const MultiByteCodeset *codeset;
    const LongestMatchCodeset *longestMatch; // a longest-match codeset (multibyte_longest.hpp) instead
    // Its input kept for the next call: bytes that may begin a longer
    // sequence (reading), characters that may begin a longer run (writing).
    std::uint8_t heldBytes[2];
    std::uint8_t heldByteCount;
    std::uint32_t heldCharacters[3];
    std::uint8_t heldCharacterCount;
    unicode::DecoderState decoder; // of the Unicode side, when it is the source
    unicode::EncoderState encoder; // of the Unicode side, when it is the target
    Iso2022 iso2022;               // an ISO-2022 form (over `codeset`'s tables for -JP and -KR), or none
    Iso2022DecoderState iso2022Decoder;
    Iso2022EncoderState iso2022Encoder;
    const MultiByteKernels *kernels; // null: the process's choice
};

inline const MultiByteKernels &kernelsOf(const MultiByteDescriptor &self) noexcept {
    return self.kernels != nullptr ? *self.kernels : chosenMultiByteKernels().kernels;
}

// The ASCII run at the start of the input, copied (or widened to, or
// narrowed from, UCS-2) while both sides have room; gives how many
// characters it converted and advances the call.
std::size_t asciiRunToUtf8(ExecArguments &call) noexcept;   // codeset or UTF-8 -> the other, byte for byte
std::size_t asciiRunToUcs2(ExecArguments &call) noexcept;   // codeset -> UCS-2
std::size_t asciiRunFromUcs2(ExecArguments &call) noexcept; // UCS-2 -> codeset

template <Form to>
std::int32_t resetConversion(MultiByteDescriptor &self, char **outbuf, std::uint32_t *outbytesleft) noexcept {
    if (resetHasOutput(outbuf, outbytesleft)) {
        unicode::EncoderState encoder = self.encoder;
        std::uint8_t scratch[unicode::longestEncoding];
        const std::size_t length = unicode::finish<to>(encoder, scratch);
        if (putResetBytes(self.base, outbuf, outbytesleft, scratch, length) != 0) {
            return -1;
        }
    }
    self.decoder = unicode::DecoderState{};
    self.encoder = unicode::EncoderState{};
    return 0;
}

// The codeset read into the form `to`.
template <Form to>
std::int32_t CORVID_CALL decodeInto(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
                                    std::uint32_t *outbytesleft) {
    return runExec<MultiByteDescriptor>(
        cd, inbuf, inbytesleft, outbuf, outbytesleft,
        [&](MultiByteDescriptor &self) { return resetConversion<to>(self, outbuf, outbytesleft); },
        [](MultiByteDescriptor &self, ExecArguments &call) {
            const MultiByteCodeset &codeset = *self.codeset;
            const MultiByteKernels &kernels = kernelsOf(self);
            const bool direct = hasDirectForm<to> && kernels.direct && codeset.direct != nullptr && !buffersOverlap(call);
            const bool copiesAscii =
                codeset.asciiCompatible && !buffersOverlap(call) && (to == Form::utf8 || to == Form::ucs2);
            while (call.in < call.inEnd) {
                if constexpr (hasDirectForm<to>) {
                    if (direct) {
                        decodeDirect<to>(codeset, call,
                                         to == Form::utf8                               ? kernels.decodeToUtf8
                                         : to == Form::utf16le || to == Form::ucs2 ? kernels.decodeToUtf16le
                                                                                        : nullptr);
                    }
                }
                if (copiesAscii && !direct) {
                    (to == Form::utf8 ? asciiRunToUtf8 : asciiRunToUcs2)(call);
                }
                if (call.in == call.inEnd) {
                    break;
                }
                const DecodedSequence sequence =
                    decodeSequence(codeset, call.in, static_cast<std::size_t>(call.inEnd - call.in));
                if (sequence.error != 0) {
                    return sequence.error;
                }
                if (const std::int32_t error = writeCharacters<to, 2 * unicode::longestEncoding>(
                        call, self.encoder, sequence.characters, sequence.characterCount, sequence.length)) {
                    return error;
                }
            }
            return std::int32_t{0};
        });
}

// The form `from` written as the codeset.
template <Form from>
std::int32_t CORVID_CALL encodeFrom(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
                                    std::uint32_t *outbytesleft) {
    return runExec<MultiByteDescriptor>(
        cd, inbuf, inbytesleft, outbuf, outbytesleft,
        [](MultiByteDescriptor &self) {
            self.decoder = unicode::DecoderState{};
            self.encoder = unicode::EncoderState{};
            return std::int32_t{0};
        },
        [](MultiByteDescriptor &self, ExecArguments &call) {
            const MultiByteCodeset &codeset = *self.codeset;
            const MultiByteKernels &kernels = kernelsOf(self);
            const bool direct =
                hasDirectForm<from> && kernels.direct && codeset.direct != nullptr && !buffersOverlap(call);
            const bool copiesAscii =
                codeset.asciiCompatible && !buffersOverlap(call) && (from == Form::utf8 || from == Form::ucs2);
            while (call.in < call.inEnd) {
                if constexpr (hasDirectForm<from>) {
                    if (direct) {
                        encodeDirect<from>(codeset, call,
                                           from == Form::utf8                                 ? kernels.encodeFromUtf8
                                           : from == Form::utf16le || from == Form::ucs2 ? kernels.encodeFromUtf16le
                                                                                            : nullptr);
                    }
                }
                if (copiesAscii && !direct) {
                    (from == Form::utf8 ? asciiRunToUtf8 : asciiRunFromUcs2)(call);
                }
                if (call.in == call.inEnd) {
                    break;
                }
                const unicode::Decoded step =
                    unicode::decode<from>(self.decoder, call.in, static_cast<std::size_t>(call.inEnd - call.in));
                if (step.error != 0) {
                    return step.error;
                }
                std::uint8_t scratch[4];
                std::size_t length = 0;
                if (step.hasCharacter) {
                    length = encodeCharacter(codeset, step.character, scratch);
                    if (length == 0) {
                        return std::int32_t{CORVID_EILSEQ};
                    }
                }
                if (!takeStep(call, scratch, length, step.length)) {
                    return std::int32_t{CORVID_E2BIG};
                }
                self.decoder = step.next;
            }
            return std::int32_t{0};
        });
}

// An ISO-2022 form read into the form `to`.
template <Form to>
std::int32_t CORVID_CALL iso2022DecodeInto(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft,
                                           char **outbuf, std::uint32_t *outbytesleft) {
    return runExec<MultiByteDescriptor>(
        cd, inbuf, inbytesleft, outbuf, outbytesleft,
        [&](MultiByteDescriptor &self) {
            self.iso2022Decoder = Iso2022DecoderState{};
            return resetConversion<to>(self, outbuf, outbytesleft);
        },
        [](MultiByteDescriptor &self, ExecArguments &call) {
            std::int32_t error = 0;
            // The sets in a local while the loop runs: a store to the descriptor
            // and its load back in the next step would wait on each other.
            Iso2022DecoderState sets = self.iso2022Decoder;
            while (call.in < call.inEnd) {
                const Iso2022Decoded step = decodeIso2022(self.iso2022, *self.codeset, sets, call.in,
                                                          static_cast<std::size_t>(call.inEnd - call.in));
                if (step.error != 0) {
                    error = step.error;
                    break;
                }
                error = writeCharacter<to, 2 * unicode::longestEncoding>(call, self.encoder, step.hasCharacter,
                                                                         step.character, step.length);
                if (error != 0) {
                    break;
                }
                sets = step.next;
            }
            self.iso2022Decoder = sets;
            return error;
        });
}

// The form `from` written as an ISO-2022 form. A call that takes all its
// input ends in ASCII (ESC ( B, or SI); a reset writes that too when the
// caller gives room, and forgets the shift either way.
template <Form from>
std::int32_t CORVID_CALL iso2022EncodeFrom(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft,
                                           char **outbuf, std::uint32_t *outbytesleft) {
    return runExec<MultiByteDescriptor>(
        cd, inbuf, inbytesleft, outbuf, outbytesleft,
        [&](MultiByteDescriptor &self) {
            if (resetHasOutput(outbuf, outbytesleft)) {
                Iso2022EncoderState state = self.iso2022Encoder;
                std::uint8_t scratch[4];
                const std::size_t length = finishIso2022(self.iso2022, state, scratch);
                if (putResetBytes(self.base, outbuf, outbytesleft, scratch, length) != 0) {
                    return -1;
                }
            }
            self.iso2022Encoder = Iso2022EncoderState{};
            self.decoder = unicode::DecoderState{};
            return 0;
        },
        [](MultiByteDescriptor &self, ExecArguments &call) {
            if (self.iso2022 == Iso2022::kr && !self.iso2022Encoder.headerWritten && call.in < call.inEnd) {
                if (!putBytes(call, iso2022KrHeader, sizeof iso2022KrHeader)) {
                    return std::int32_t{CORVID_E2BIG};
                }
                self.iso2022Encoder.headerWritten = true;
            }
            while (call.in < call.inEnd) {
                const unicode::Decoded step =
                    unicode::decode<from>(self.decoder, call.in, static_cast<std::size_t>(call.inEnd - call.in));
                if (step.error != 0) {
                    return step.error;
                }
                Iso2022EncoderState state = self.iso2022Encoder;
                std::uint8_t scratch[16];
                std::size_t length = 0;
                if (step.hasCharacter) {
                    length = encodeIso2022(self.iso2022, *self.codeset, state, step.character, scratch);
                    if (length == 0) {
                        return std::int32_t{CORVID_EILSEQ};
                    }
                }
                if (call.in + step.length == call.inEnd) {
                    length += finishIso2022(self.iso2022, state, scratch + length);
                }
                if (!takeStep(call, scratch, length, step.length)) {
                    return std::int32_t{CORVID_E2BIG};
                }
                self.decoder = step.next;
                self.iso2022Encoder = state;
            }
            return std::int32_t{0};
        });
}

// The exec of one direction and form.
ConverterExecOperation execFor(Form form, bool decoding) noexcept;
ConverterExecOperation iso2022ExecFor(Form form, bool decoding) noexcept;

} // namespace corvid::bundled::multibyte
