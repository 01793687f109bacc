// The exec operations of ISO-2022-JP-3 (multibyte_iso2022jp3.hpp), read
// into or written from each Unicode encoding form. The writer joins a base
// and the mark after it within the call's input (multibyte_combining.hpp)
// and returns to ASCII at the end of every call that takes all its input:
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
};

template <Form to>
std::int32_t CORVID_CALL jp3DecodeInto(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
                                       std::uint32_t *outbytesleft) {
    if (cd == nullptr) {
        return -1;
    }
    auto &self = *reinterpret_cast<Jp3Descriptor *>(cd);
    if (inbuf == nullptr || *inbuf == nullptr) {
        self.decoderSet = Jp3Set::ascii;
        return resetConversion<to>(self.common, outbuf, outbytesleft);
    }
    ExecArguments call{};
    if (std::int32_t result = 0; !beginExec(cd, inbuf, inbytesleft, outbuf, outbytesleft, call, result)) {
        return result;
    }
    std::int32_t error = 0;
    while (call.in < call.inEnd) {
        const Jp3Decoded step =
            decodeJp3(self.tables, self.decoderSet, call.in, static_cast<std::size_t>(call.inEnd - call.in));
        if (step.error != 0) {
            error = step.error;
            break;
        }
        unicode::EncoderState encoder = self.common.encoder;
        std::uint8_t scratch[3 * unicode::longestEncoding];
        std::size_t length = 0;
        for (std::size_t i = 0; i < step.characterCount && error == 0; ++i) {
            std::size_t written = 0;
            const std::size_t room = call.outSpace > length ? call.outSpace - length : 0;
            error = unicode::encode<to>(encoder, step.characters[i], scratch + length, room, written);
            length += written;
        }
        if (error != 0) {
            break;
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
        self.common.encoder = encoder;
        self.decoderSet = step.next;
    }
    return finishExec(cd, call, inbuf, inbytesleft, outbuf, outbytesleft, error);
}

template <Form from>
std::int32_t CORVID_CALL jp3EncodeFrom(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
                                       std::uint32_t *outbytesleft) {
    if (cd == nullptr) {
        return -1;
    }
    auto &self = *reinterpret_cast<Jp3Descriptor *>(cd);
    if (inbuf == nullptr || *inbuf == nullptr) {
        if (outbuf != nullptr && *outbuf != nullptr && outbytesleft != nullptr) {
            Jp3Set set = self.encoderSet;
            std::uint8_t scratch[4];
            const std::size_t length = finishJp3(set, scratch);
            if (length > *outbytesleft) {
                self.common.base.header.error = CORVID_E2BIG;
                return -1;
            }
            copySmall(reinterpret_cast<std::uint8_t *>(*outbuf), scratch, length);
            *outbuf += length;
            *outbytesleft -= static_cast<std::uint32_t>(length);
        }
        self.encoderSet = Jp3Set::ascii;
        self.common.decoder = unicode::DecoderState{};
        return 0;
    }
    ExecArguments call{};
    if (std::int32_t result = 0; !beginExec(cd, inbuf, inbytesleft, outbuf, outbytesleft, call, result)) {
        return result;
    }
    const std::span<const CombinedSequence> combined = combinedSequencesOf(*self.tables.jisX0213);
    std::int32_t error = 0;
    while (call.in < call.inEnd) {
        const unicode::Decoded step =
            unicode::decode<from>(self.common.decoder, call.in, static_cast<std::size_t>(call.inEnd - call.in));
        if (step.error != 0) {
            error = step.error;
            break;
        }
        Jp3Set set = self.encoderSet;
        std::uint8_t scratch[16];
        std::size_t length = 0;
        std::size_t taken = step.length;
        unicode::DecoderState next = step.next;
        if (step.hasCharacter) {
            const std::span<const CombinedSequence> candidates = sequencesWithBase(combined, step.character);
            if (!candidates.empty()) {
                const FollowingMark mark = markAfter<from>(candidates, step.next, call.in + step.length, call.inEnd);
                if (mark.incomplete) {
                    error = CORVID_EINVAL; // the mark may still come: wait for the rest with the base
                    break;
                }
                if (mark.sequence != nullptr) {
                    length = encodeJp3Combined(set, mark.sequence->bytes, scratch);
                    taken += mark.end;
                    next = mark.next;
                }
            }
            if (length == 0) {
                length = encodeJp3(self.tables, set, step.character, scratch);
            }
            if (length == 0) {
                error = CORVID_EILSEQ;
                break;
            }
        }
        if (call.in + taken == call.inEnd) {
            length += finishJp3(set, scratch + length);
        }
        if (length > call.outSpace) {
            error = CORVID_E2BIG;
            break;
        }
        copySmall(call.out, scratch, length);
        call.out += length;
        call.outSpace -= length;
        call.in += taken;
        self.common.decoder = next;
        self.encoderSet = set;
    }
    return finishExec(cd, call, inbuf, inbytesleft, outbuf, outbytesleft, error);
}

ConverterExecOperation jp3ExecFor(Form form, bool decoding) noexcept;

} // namespace corvid::bundled::multibyte
