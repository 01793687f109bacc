// The steps every exec of the multi-byte family takes alike: the call's
// frame (a null descriptor, a reset, the checks of beginExec, finishExec),
// a step's bytes put out whole or not at all, and the characters of one
// read sequence written into a Unicode form. Each exec keeps only what is
// its own: how it reads a step and the state it carries from one to the next.
//
// The helpers are plain inline: the compiler takes them in anyway, and
// forcing it early made the ISO-2022 reading loop some 12% slower.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "corvid/converter.h"
#include "module_support.hpp"
#include "unicode_codecs.hpp"

namespace corvid::bundled::multibyte {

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
    } else if constexpr (scratchSize < 4) {
        for (std::size_t i = 0; i < length; ++i) { // (the switch below would name bytes past the end)
            out[i] = from[i];
        }
        return;
    }
    switch (length) {
    case 4: out[3] = from[3]; [[fallthrough]];
    case 3: out[2] = from[2]; [[fallthrough]];
    case 2: out[1] = from[1]; [[fallthrough]];
    case 1: out[0] = from[0]; [[fallthrough]];
    default: break;
    }
}

// The frame of an exec: `reset(self)` answers a null input, `convert(self,
// call)` runs the conversion and gives its error (0 when it took all the
// input), and finishExec hands back what it did.
template <typename Descriptor, typename Reset, typename Convert>
inline std::int32_t runExec(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft,
                            char **outbuf, std::uint32_t *outbytesleft, Reset &&reset,
                            Convert &&convert) {
    if (cd == nullptr) {
        return -1;
    }
    auto &self = *reinterpret_cast<Descriptor *>(cd);
    if (inbuf == nullptr || *inbuf == nullptr) {
        return reset(self);
    }
    ExecArguments call{};
    if (std::int32_t result = 0; !beginExec(cd, inbuf, inbytesleft, outbuf, outbytesleft, call, result)) {
        return result;
    }
    const std::int32_t error = convert(self, call);
    return finishExec(cd, call, inbuf, inbytesleft, outbuf, outbytesleft, error);
}

// Whether a reset was given room to write the end of the text into.
inline bool resetHasOutput(char **outbuf, const std::uint32_t *outbytesleft) noexcept {
    return outbuf != nullptr && *outbuf != nullptr && outbytesleft != nullptr;
}

// The bytes a reset writes, whole or not at all: -1 with E2BIG when the
// caller's room is short.
template <std::size_t scratchSize>
std::int32_t putResetBytes(ConversionDescriptor &base, char **outbuf, std::uint32_t *outbytesleft,
                           const std::uint8_t (&scratch)[scratchSize], std::size_t length) noexcept {
    if (length > *outbytesleft) {
        base.header.error = CORVID_E2BIG;
        return -1;
    }
    copySmall(reinterpret_cast<std::uint8_t *>(*outbuf), scratch, length);
    *outbuf += length;
    *outbytesleft -= static_cast<std::uint32_t>(length);
    return 0;
}

// A step's bytes into the output, whole or not at all: false (nothing
// written) when the room is short, the caller's E2BIG.
template <std::size_t scratchSize>
inline bool putBytes(ExecArguments &call, const std::uint8_t (&scratch)[scratchSize],
                     std::size_t length) noexcept {
    if (length > call.outSpace) {
        return false;
    }
    copySmall(call.out, scratch, length);
    call.out += length;
    call.outSpace -= length;
    return true;
}

// putBytes, and the step's `taken` input bytes are taken.
template <std::size_t scratchSize>
inline bool takeStep(ExecArguments &call, const std::uint8_t (&scratch)[scratchSize],
                     std::size_t length, std::size_t taken) noexcept {
    if (!putBytes(call, scratch, length)) {
        return false;
    }
    call.in += taken;
    return true;
}

// The end of a step that wrote `length` bytes of the form `to` into
// `scratch` with the encoder `next`: the form's end when the step ends the
// input, then all of it into the output or none (E2BIG); `encoder` moves
// on to `next` only when it is written.
template <unicode::Form to, std::size_t scratchSize>
inline std::int32_t endStep(ExecArguments &call, unicode::EncoderState &encoder,
                            unicode::EncoderState &next, std::uint8_t (&scratch)[scratchSize],
                            std::size_t length, std::size_t taken) noexcept {
    if (call.in + taken == call.inEnd) {
        length += unicode::finish<to>(next, scratch + length);
    }
    if (!takeStep(call, scratch, length, taken)) {
        return CORVID_E2BIG;
    }
    encoder = next;
    return 0;
}

// The characters one step of `taken` input bytes read, written into the
// form `to` as endStep says. Gives the error; `scratchSize` holds the
// step's longest writing.
template <unicode::Form to, std::size_t scratchSize>
inline std::int32_t writeCharacters(ExecArguments &call, unicode::EncoderState &encoder,
                                    const std::uint32_t *characters, std::size_t count,
                                    std::size_t taken) noexcept {
    unicode::EncoderState next = encoder;
    std::uint8_t scratch[scratchSize];
    std::size_t length = 0;
    std::int32_t error = 0;
    for (std::size_t i = 0; i < count && error == 0; ++i) {
        std::size_t written = 0;
        const std::size_t room = call.outSpace > length ? call.outSpace - length : 0;
        error = unicode::encode<to>(next, characters[i], scratch + length, room, written);
        length += written;
    }
    if (error != 0) {
        return error;
    }
    return endStep<to>(call, encoder, next, scratch, length, taken);
}

// writeCharacters for a step that reads one character at the most.
template <unicode::Form to, std::size_t scratchSize>
inline std::int32_t writeCharacter(ExecArguments &call, unicode::EncoderState &encoder,
                                   bool hasCharacter, std::uint32_t character,
                                   std::size_t taken) noexcept {
    unicode::EncoderState next = encoder;
    std::uint8_t scratch[scratchSize];
    std::size_t length = 0;
    if (hasCharacter) {
        if (const std::int32_t error = unicode::encode<to>(next, character, scratch, call.outSpace, length)) {
            return error;
        }
    }
    return endStep<to>(call, encoder, next, scratch, length, taken);
}

} // namespace corvid::bundled::multibyte
