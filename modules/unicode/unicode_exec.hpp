// The exec operation of the Unicode family, one for each ordered pair of
// encoding forms: a character is decoded, encoded into scratch, and reaches
// the output whole or not at all; the states of both sides are kept only
// with it. Every error stops the call at the first byte of the character
// concerned, with everything before it converted.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "corvid/converter.h"
#include "module_support.hpp"
#include "unicode_plain_runs.hpp"
#include "unicode_codecs.hpp"
#include "unicode_kernels.hpp"

namespace corvid::bundled::unicode {

struct UnicodeDescriptor {
    ConversionDescriptor base; // first: the library sees only this
    DecoderState decoder;
    EncoderState encoder;
    UtfFastPath vectorRun;     // the pair's vector kernel, or null
    bool plainRuns;            // the portable runs after it
};

// A reset (a null input) returns both sides to their initial state: the
// next character read may be a byte-order mark again, and the next written
// gets one again. A UTF-7 base64 run still open is closed first, when the
// caller gave room for it.
template <Form to>
std::int32_t resetConversion(UnicodeDescriptor &self, char **outbuf, std::uint32_t *outbytesleft) noexcept {
    if (outbuf != nullptr && *outbuf != nullptr && outbytesleft != nullptr) {
        EncoderState encoder = self.encoder;
        std::uint8_t scratch[longestEncoding];
        const std::size_t length = finish<to>(encoder, scratch);
        if (length > *outbytesleft) {
            self.base.header.error = CORVID_E2BIG;
            return -1;
        }
        std::memcpy(*outbuf, scratch, length);
        *outbuf += length;
        *outbytesleft -= static_cast<std::uint32_t>(length);
    }
    self.decoder = DecoderState{};
    self.encoder = EncoderState{};
    return 0;
}

template <Form from, Form to>
std::int32_t CORVID_CALL convert(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
                                 std::uint32_t *outbytesleft) {
    if (cd == nullptr) {
        return -1;
    }
    auto &self = *reinterpret_cast<UnicodeDescriptor *>(cd);
    if (inbuf == nullptr || *inbuf == nullptr) {
        return resetConversion<to>(self, outbuf, outbytesleft);
    }
    ExecArguments call{};
    if (std::int32_t result = 0; !beginExec(cd, inbuf, inbytesleft, outbuf, outbytesleft, call, result)) {
        return result;
    }
    // A fast path reads ahead of what it writes: not in place.
    const bool fast = !buffersOverlap(call);
    // The states live in locals during the call: the output bytes written
    // could alias the descriptor's fields, and the compiler would reload them.
    DecoderState decoder = self.decoder;
    EncoderState kept = self.encoder;
    const UtfFastPath vectorRun = self.vectorRun;
    const bool plainRuns = self.plainRuns;
    std::int32_t error = 0;
    while (call.in < call.inEnd) {
        if (fast) {
            if (vectorRun != nullptr && readsPlainly<from>(decoder) && writesPlainly<to>(kept)) {
                vectorRun(call);
            }
            if (plainRuns) {
                convertPlainRun<from, to>(call, decoder, kept);
            }
            if (call.in == call.inEnd) {
                break; // a vector kernel may take the last byte; the runs leave four
            }
        }
        const Decoded step = decode<from>(decoder, call.in, static_cast<std::size_t>(call.inEnd - call.in));
        if (step.error != 0) {
            error = step.error;
            break;
        }
        EncoderState encoder = kept;
        // With room for any character the output itself is the scratch:
        // nothing written there counts until the step is kept.
        std::uint8_t scratch[longestEncoding];
        std::uint8_t *const target = fast && call.outSpace >= longestEncoding ? call.out : scratch;
        std::size_t length = 0;
        if (step.hasCharacter) {
            error = encode<to>(encoder, step.character, target, call.outSpace, length);
            if (error != 0) {
                break;
            }
        }
        if (call.in + step.length == call.inEnd) {
            length += finish<to>(encoder, target + length);
        }
        if (length > call.outSpace) {
            error = CORVID_E2BIG;
            break;
        }
        if (target == scratch) {
            std::memcpy(call.out, scratch, length);
        }
        call.out += length;
        call.outSpace -= length;
        call.in += step.length;
        decoder = step.next;
        kept = encoder;
    }
    self.decoder = decoder;
    self.encoder = kept;
    return finishExec(cd, call, inbuf, inbytesleft, outbuf, outbytesleft, error);
}

// execFor(from, to): the exec of one ordered pair, from a table built at
// compile time.
template <std::size_t... indices>
constexpr auto execTable(std::index_sequence<indices...>) noexcept {
    return std::array<ConverterExecOperation, formCount * formCount>{
        &convert<static_cast<Form>(indices / formCount), static_cast<Form>(indices % formCount)>...};
}

inline ConverterExecOperation execFor(Form from, Form to) noexcept {
    static constexpr auto table = execTable(std::make_index_sequence<formCount * formCount>{});
    return table[static_cast<std::size_t>(from) * formCount + static_cast<std::size_t>(to)];
}

// A new descriptor's own fields: both sides in their initial state, and
// the fast paths of one kernel entry for the pair. (The header is the
// caller's.)
inline void startDescriptor(UnicodeDescriptor &descriptor, Form from, Form to, const UnicodeKernels &kernels) noexcept {
    descriptor.decoder = DecoderState{};
    descriptor.encoder = EncoderState{};
    descriptor.vectorRun = vectorRunFor(from, to, kernels.vectors);
    descriptor.plainRuns = kernels.plainRuns;
}

} // namespace corvid::bundled::unicode
