// The UTF-8 module: UTF-8 to and from UCS-2 (little-endian, two bytes per
// character, no byte-order mark). UCS-2 covers U+0000..U+FFFF without the
// surrogates, so a UTF-8 sequence for a surrogate or for a character above
// U+FFFF, like an overlong or malformed one, is refused with EILSEQ.
//
// Where the input ends inside a sequence, the call stops before it with
// EINVAL, so that a caller which reads its input in pieces can add the next
// piece. As glibc does, that holds when every byte after the lead byte is
// a continuation byte, even when their values could never complete a valid
// sequence (E0 80, or a lead byte F5..FD): the next call, with more input,
// reports EILSEQ at the same place. A lead byte that can begin no sequence
// (80..C1, FE, FF) is EILSEQ at once.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bundled_names.hpp"
#include "corvid/converter.h"
#include "module_support.hpp"

namespace corvid::bundled {
namespace {

// The length a lead byte announces, in glibc's classes (which still know
// the five- and six-byte forms of the old definition); 0 for a byte that
// begins no sequence.
constexpr int sequenceLength(std::uint8_t lead) noexcept {
    if (lead < 0x80) {
        return 1;
    }
    if (lead < 0xC2) {
        return 0;
    }
    if (lead < 0xE0) {
        return 2;
    }
    if (lead < 0xF0) {
        return 3;
    }
    if (lead < 0xF8) {
        return 4;
    }
    if (lead < 0xFC) {
        return 5;
    }
    return lead < 0xFE ? 6 : 0;
}

constexpr bool isContinuation(std::uint8_t byte) noexcept { return (byte & 0xC0) == 0x80; }

constexpr bool isSurrogate(std::uint32_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDFFF; }

// Eight bytes at a time while no byte has its top bit set.
std::size_t asciiRun(const std::uint8_t *in, std::size_t limit) noexcept {
    std::size_t run = 0;
    while (run + 8 <= limit) {
        std::uint64_t block;
        std::memcpy(&block, in + run, sizeof block);
        if ((block & UINT64_C(0x8080808080808080)) != 0) {
            break;
        }
        run += 8;
    }
    while (run < limit && in[run] < 0x80) {
        ++run;
    }
    return run;
}

ExecStart beginCall(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
                    std::uint32_t *outbytesleft, ExecArguments &call) noexcept {
    const ExecStart start = startExec(inbuf, inbytesleft, outbuf, outbytesleft, call);
    if (start == ExecStart::invalid) {
        cd->header.error = CORVID_EINVAL;
    }
    return start;
}

std::int32_t CORVID_CALL decodeExec(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
                                    std::uint32_t *outbytesleft) {
    if (cd == nullptr) {
        return -1;
    }
    ExecArguments call{};
    const ExecStart start = beginCall(cd, inbuf, inbytesleft, outbuf, outbytesleft, call);
    if (start != ExecStart::convert) {
        return start == ExecStart::reset ? 0 : -1;
    }
    std::int32_t error = 0;
    while (call.in < call.inEnd) {
        const std::size_t run =
            asciiRun(call.in, std::min<std::size_t>(call.inEnd - call.in, call.outSpace / 2));
        for (std::size_t i = 0; i < run; ++i) {
            call.out[2 * i] = call.in[i];
            call.out[2 * i + 1] = 0;
        }
        call.in += run;
        call.out += 2 * run;
        call.outSpace -= 2 * run;
        if (call.in == call.inEnd) {
            break;
        }
        const int length = sequenceLength(*call.in);
        const std::size_t available = static_cast<std::size_t>(call.inEnd - call.in);
        if (length == 0) {
            error = CORVID_EILSEQ;
            break;
        }
        if (static_cast<std::size_t>(length) > available) {
            bool continuations = true;
            for (std::size_t i = 1; i < available; ++i) {
                continuations = continuations && isContinuation(call.in[i]);
            }
            error = continuations ? CORVID_EINVAL : CORVID_EILSEQ;
            break;
        }
        bool wellFormed = true;
        std::uint32_t character = *call.in & (0x7Fu >> length);
        for (int i = 1; i < length; ++i) {
            wellFormed = wellFormed && isContinuation(call.in[i]);
            character = character << 6 | (call.in[i] & 0x3Fu);
        }
        // A form of n > 2 bytes is overlong when its value fits in 5n - 4
        // bits; two-byte forms are never overlong from lead byte C2 on.
        const bool overlong = length > 2 && (character >> (5 * length - 4)) == 0;
        // The order of the three refusals is glibc's, which reads UTF-8 and
        // writes UCS-2 in two steps: a malformed sequence is EILSEQ wherever
        // it stands, a full output is E2BIG before a well-formed character
        // above U+FFFF is found to have no UCS-2 form (EILSEQ).
        if (!wellFormed || overlong || isSurrogate(character)) {
            error = CORVID_EILSEQ;
            break;
        }
        if (call.outSpace < 2) {
            error = CORVID_E2BIG;
            break;
        }
        if (character > 0xFFFF) {
            error = CORVID_EILSEQ;
            break;
        }
        call.out[0] = static_cast<std::uint8_t>(character & 0xFF);
        call.out[1] = static_cast<std::uint8_t>(character >> 8);
        call.in += length;
        call.out += 2;
        call.outSpace -= 2;
    }
    return finishExec(cd, call, inbuf, inbytesleft, outbuf, outbytesleft, error);
}

std::int32_t CORVID_CALL encodeExec(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
                                    std::uint32_t *outbytesleft) {
    if (cd == nullptr) {
        return -1;
    }
    ExecArguments call{};
    const ExecStart start = beginCall(cd, inbuf, inbytesleft, outbuf, outbytesleft, call);
    if (start != ExecStart::convert) {
        return start == ExecStart::reset ? 0 : -1;
    }
    std::int32_t error = 0;
    while (call.inEnd - call.in >= 2) {
        const auto unit = static_cast<std::uint32_t>(call.in[0] | call.in[1] << 8);
        if (unit < 0x80) {
            if (call.outSpace == 0) {
                error = CORVID_E2BIG;
                break;
            }
            *call.out++ = static_cast<std::uint8_t>(unit);
            --call.outSpace;
            call.in += 2;
            continue;
        }
        if (isSurrogate(unit)) {
            error = CORVID_EILSEQ;
            break;
        }
        const std::size_t length = unit < 0x800 ? 2 : 3;
        if (call.outSpace < length) {
            error = CORVID_E2BIG;
            break;
        }
        if (length == 2) {
            call.out[0] = static_cast<std::uint8_t>(0xC0 | unit >> 6);
            call.out[1] = static_cast<std::uint8_t>(0x80 | (unit & 0x3F));
        } else {
            call.out[0] = static_cast<std::uint8_t>(0xE0 | unit >> 12);
            call.out[1] = static_cast<std::uint8_t>(0x80 | (unit >> 6 & 0x3F));
            call.out[2] = static_cast<std::uint8_t>(0x80 | (unit & 0x3F));
        }
        call.in += 2;
        call.out += length;
        call.outSpace -= length;
    }
    if (error == 0 && call.in != call.inEnd) {
        error = CORVID_EINVAL; // half a UCS-2 character: wait for the other byte
    }
    return finishExec(cd, call, inbuf, inbytesleft, outbuf, outbytesleft, error);
}

std::int32_t CORVID_CALL closeDescriptor(ConversionDescriptor *cd) {
    std::free(cd);
    return 0;
}

bool namesUtf8(const char *name) noexcept {
    for (std::size_t i = 0; i < utf8NameCount; ++i) {
        if (sameNameIgnoringCase(name, utf8Names[i])) {
            return true;
        }
    }
    return false;
}

ConversionDescriptor *CORVID_CALL initConversion(ConverterCore *core, const char *tocode, const char *fromcode);

ConverterCore utf8Core = {{
    /* kind    */ CORVID_CONVERTER_KIND,
    /* magic   */ CORVID_CONVERTER_MAGIC,
    /* version */ CORVID_CONVERTER_VERSION, // bit 0 clear: no target with a modifier reaches init
    /* size    */ sizeof(ConverterHeader),
    /* init    */ initConversion,
    /* exec    */ nullptr, // chosen per descriptor
    /* close   */ closeDescriptor,
    /* error   */ 0,
}};

ConversionDescriptor *CORVID_CALL initConversion(ConverterCore *core, const char *tocode, const char *fromcode) {
    const ConversionSides sides = sidesOf(tocode, fromcode);
    if (sides.otherName == nullptr || !namesUtf8(sides.otherName)) {
        return failInit(core, CORVID_EINVAL);
    }
    auto *descriptor = static_cast<ConversionDescriptor *>(std::malloc(sizeof(ConversionDescriptor)));
    if (descriptor == nullptr) {
        return failInit(core, CORVID_ENOMEM);
    }
    descriptor->header = core->header;
    descriptor->header.init = nullptr;
    descriptor->header.exec = sides.otherIsSource ? decodeExec : encodeExec;
    descriptor->header.error = 0;
    return descriptor;
}

} // namespace
} // namespace corvid::bundled

extern "C" CORVID_MODULE_EXPORT void *CORVID_CALL instantiate(void) { return &corvid::bundled::utf8Core; }
