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

// A character's few bytes: a loop the compiler keeps inline, where a
// memcpy of unknown length is a library call per character.
// (A plain loop is turned back into a memcpy call by the compiler.)
template <std::size_t scratchSize>
void copySmall(std::uint8_t *out, const std::uint8_t (&from)[scratchSize], std::size_t length) noexcept {
    if constexpr (scratchSize > 4) {
        if (length > 4) {
            std::memcpy(out, from, length);
            return;
        }
    }
    switch (length) {
    case 4: out[3] = from[3]; [[fallthrough]];
    case 3: out[2] = from[2]; [[fallthrough]];
    case 2: out[1] = from[1]; [[fallthrough]];
    case 1: out[0] = from[0]; [[fallthrough]];
    default: break;
    }
}

template <Form to>
std::int32_t resetConversion(MultiByteDescriptor &self, char **outbuf, std::uint32_t *outbytesleft) noexcept {
    if (outbuf != nullptr && *outbuf != nullptr && outbytesleft != nullptr) {
        unicode::EncoderState encoder = self.encoder;
        std::uint8_t scratch[unicode::longestEncoding];
        const std::size_t length = unicode::finish<to>(encoder, scratch);
        if (length > *outbytesleft) {
            self.base.header.error = CORVID_E2BIG;
            return -1;
        }
        std::memcpy(*outbuf, scratch, length);
        *outbuf += length;
        *outbytesleft -= static_cast<std::uint32_t>(length);
    }
    self.decoder = unicode::DecoderState{};
    self.encoder = unicode::EncoderState{};
    return 0;
}

// The codeset read into the form `to`.
template <Form to>
std::int32_t CORVID_CALL decodeInto(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
                                    std::uint32_t *outbytesleft) {
    if (cd == nullptr) {
        return -1;
    }
    auto &self = *reinterpret_cast<MultiByteDescriptor *>(cd);
    if (inbuf == nullptr || *inbuf == nullptr) {
        return resetConversion<to>(self, outbuf, outbytesleft);
    }
    ExecArguments call{};
    if (std::int32_t result = 0; !beginExec(cd, inbuf, inbytesleft, outbuf, outbytesleft, call, result)) {
        return result;
    }
    const MultiByteCodeset &codeset = *self.codeset;
    const MultiByteKernels &kernels = kernelsOf(self);
    const bool direct = hasDirectForm<to> && kernels.direct && codeset.direct != nullptr && !buffersOverlap(call);
    const bool copiesAscii = codeset.asciiCompatible && !buffersOverlap(call) && (to == Form::utf8 || to == Form::ucs2);
    std::int32_t error = 0;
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
        const DecodedSequence sequence = decodeSequence(codeset, call.in, static_cast<std::size_t>(call.inEnd - call.in));
        if (sequence.error != 0) {
            error = sequence.error;
            break;
        }
        unicode::EncoderState encoder = self.encoder;
        std::uint8_t scratch[2 * unicode::longestEncoding];
        std::size_t length = 0;
        for (std::size_t i = 0; i < sequence.characterCount && error == 0; ++i) {
            std::size_t written = 0;
            const std::size_t room = call.outSpace > length ? call.outSpace - length : 0;
            error = unicode::encode<to>(encoder, sequence.characters[i], scratch + length, room, written);
            length += written;
        }
        if (error != 0) {
            break;
        }
        if (call.in + sequence.length == call.inEnd) {
            length += unicode::finish<to>(encoder, scratch + length);
        }
        if (length > call.outSpace) {
            error = CORVID_E2BIG;
            break;
        }
        copySmall(call.out, scratch, length);
        call.out += length;
        call.outSpace -= length;
        call.in += sequence.length;
        self.encoder = encoder;
    }
    return finishExec(cd, call, inbuf, inbytesleft, outbuf, outbytesleft, error);
}

// The form `from` written as the codeset.
template <Form from>
std::int32_t CORVID_CALL encodeFrom(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
                                    std::uint32_t *outbytesleft) {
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
    const MultiByteKernels &kernels = kernelsOf(self);
    const bool direct = hasDirectForm<from> && kernels.direct && codeset.direct != nullptr && !buffersOverlap(call);
    const bool copiesAscii = codeset.asciiCompatible && !buffersOverlap(call) && (from == Form::utf8 || from == Form::ucs2);
    std::int32_t error = 0;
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
            error = step.error;
            break;
        }
        std::uint8_t scratch[4];
        std::size_t length = 0;
        std::size_t consumed = step.length;
        unicode::DecoderState next = step.next;
        if (step.hasCharacter) {
            length = encodeCharacter(codeset, step.character, scratch);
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
        call.in += consumed;
        self.decoder = next;
    }
    return finishExec(cd, call, inbuf, inbytesleft, outbuf, outbytesleft, error);
}

// An ISO-2022 form read into the form `to`.
template <Form to>
std::int32_t CORVID_CALL iso2022DecodeInto(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft,
                                           char **outbuf, std::uint32_t *outbytesleft) {
    if (cd == nullptr) {
        return -1;
    }
    auto &self = *reinterpret_cast<MultiByteDescriptor *>(cd);
    if (inbuf == nullptr || *inbuf == nullptr) {
        self.iso2022Decoder = Iso2022DecoderState{};
        return resetConversion<to>(self, outbuf, outbytesleft);
    }
    ExecArguments call{};
    if (std::int32_t result = 0; !beginExec(cd, inbuf, inbytesleft, outbuf, outbytesleft, call, result)) {
        return result;
    }
    std::int32_t error = 0;
    // The sets in a local while the loop runs: a store to the descriptor
    // and its load back in the next step would wait on each other.
    Iso2022DecoderState sets = self.iso2022Decoder;
    while (call.in < call.inEnd) {
        const Iso2022Decoded step =
            decodeIso2022(self.iso2022, *self.codeset, sets, call.in, static_cast<std::size_t>(call.inEnd - call.in));
        if (step.error != 0) {
            error = step.error;
            break;
        }
        unicode::EncoderState encoder = self.encoder;
        std::uint8_t scratch[2 * unicode::longestEncoding];
        std::size_t length = 0;
        if (step.hasCharacter) {
            error = unicode::encode<to>(encoder, step.character, scratch, call.outSpace, length);
            if (error != 0) {
                break;
            }
        }
        if (call.in + step.length == call.inEnd) {
            length += unicode::finish<to>(encoder, scratch + length);
        }
        if (length > call.outSpace) {
            error = CORVID_E2BIG;
            break;
        }
        copySmall(call.out, scratch, length);
        call.out += length;
        call.outSpace -= length;
        call.in += step.length;
        self.encoder = encoder;
        sets = step.next;
    }
    self.iso2022Decoder = sets;
    return finishExec(cd, call, inbuf, inbytesleft, outbuf, outbytesleft, error);
}

// The form `from` written as an ISO-2022 form. A call that takes all its
// input ends in ASCII (ESC ( B, or SI); a reset writes that too when the
// caller gives room, and forgets the shift either way.
template <Form from>
std::int32_t CORVID_CALL iso2022EncodeFrom(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft,
                                           char **outbuf, std::uint32_t *outbytesleft) {
    if (cd == nullptr) {
        return -1;
    }
    auto &self = *reinterpret_cast<MultiByteDescriptor *>(cd);
    if (inbuf == nullptr || *inbuf == nullptr) {
        if (outbuf != nullptr && *outbuf != nullptr && outbytesleft != nullptr) {
            Iso2022EncoderState state = self.iso2022Encoder;
            std::uint8_t scratch[4];
            const std::size_t length = finishIso2022(self.iso2022, state, scratch);
            if (length > *outbytesleft) {
                self.base.header.error = CORVID_E2BIG;
                return -1;
            }
            copySmall(reinterpret_cast<std::uint8_t *>(*outbuf), scratch, length);
            *outbuf += length;
            *outbytesleft -= static_cast<std::uint32_t>(length);
        }
        self.iso2022Encoder = Iso2022EncoderState{};
        self.decoder = unicode::DecoderState{};
        return 0;
    }
    ExecArguments call{};
    if (std::int32_t result = 0; !beginExec(cd, inbuf, inbytesleft, outbuf, outbytesleft, call, result)) {
        return result;
    }
    std::int32_t error = 0;
    if (self.iso2022 == Iso2022::kr && !self.iso2022Encoder.headerWritten && call.in < call.inEnd) {
        if (call.outSpace < sizeof iso2022KrHeader) {
            return finishExec(cd, call, inbuf, inbytesleft, outbuf, outbytesleft, CORVID_E2BIG);
        }
        copySmall(call.out, iso2022KrHeader, sizeof iso2022KrHeader);
        call.out += sizeof iso2022KrHeader;
        call.outSpace -= sizeof iso2022KrHeader;
        self.iso2022Encoder.headerWritten = true;
    }
    while (call.in < call.inEnd) {
        const unicode::Decoded step =
            unicode::decode<from>(self.decoder, call.in, static_cast<std::size_t>(call.inEnd - call.in));
        if (step.error != 0) {
            error = step.error;
            break;
        }
        Iso2022EncoderState state = self.iso2022Encoder;
        std::uint8_t scratch[16];
        std::size_t length = 0;
        if (step.hasCharacter) {
            length = encodeIso2022(self.iso2022, *self.codeset, state, step.character, scratch);
            if (length == 0) {
                error = CORVID_EILSEQ;
                break;
            }
        }
        if (call.in + step.length == call.inEnd) {
            length += finishIso2022(self.iso2022, state, scratch + length);
        }
        if (length > call.outSpace) {
            error = CORVID_E2BIG;
            break;
        }
        copySmall(call.out, scratch, length);
        call.out += length;
        call.outSpace -= length;
        call.in += step.length;
        self.decoder = step.next;
        self.iso2022Encoder = state;
    }
    return finishExec(cd, call, inbuf, inbytesleft, outbuf, outbytesleft, error);
}

// The exec of one direction and form.
ConverterExecOperation execFor(Form form, bool decoding) noexcept;
ConverterExecOperation iso2022ExecFor(Form form, bool decoding) noexcept;

} // namespace corvid::bundled::multibyte
