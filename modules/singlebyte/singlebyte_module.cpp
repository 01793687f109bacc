// The single-byte module: every single-byte charmap of the system, to and
// from UCS-2 (little-endian, two bytes per character, no byte-order mark).
// The tables come from singlebyte_tables.hpp, generated at build time.
//
// One core serves every codeset: init finds the codeset by the name the
// caller gave (any letter case, any spelling the generator listed) and
// builds a descriptor for one direction. Neither direction keeps state
// between calls, so a reset has nothing to do.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "corvid/converter.h"
#include "module_support.hpp"
#include "singlebyte_tables.hpp"

namespace corvid::bundled {
namespace {

struct SingleByteDescriptor {
    ConversionDescriptor base; // must be first: the library sees only this
    const SingleByteCodeset *codeset;
};

const SingleByteCodeset &codesetOf(ConversionDescriptor *cd) noexcept {
    return *reinterpret_cast<SingleByteDescriptor *>(cd)->codeset;
}

void writeUnit(std::uint8_t *out, std::uint16_t unit) noexcept {
    out[0] = static_cast<std::uint8_t>(unit & 0xFF);
    out[1] = static_cast<std::uint8_t>(unit >> 8);
}

// Codeset bytes -> UCS-2. E2BIG is decided before the byte is looked at:
// a caller with no room left learns that first, and the byte stays put.
std::int32_t CORVID_CALL decodeExec(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
                                    std::uint32_t *outbytesleft) {
    if (cd == nullptr) {
        return -1;
    }
    ExecArguments call{};
    switch (startExec(inbuf, inbytesleft, outbuf, outbytesleft, call)) {
    case ExecStart::reset:
        return 0;
    case ExecStart::invalid:
        cd->header.error = CORVID_EINVAL;
        return -1;
    case ExecStart::convert:
        break;
    }
    const SingleByteCodeset &codeset = codesetOf(cd);
    std::int32_t error = 0;
    while (call.in < call.inEnd) {
        if (codeset.asciiCompatible) {
            // ASCII runs need no table: widen them directly.
            const std::size_t room = std::min<std::size_t>(call.inEnd - call.in, call.outSpace / 2);
            std::size_t run = 0;
            while (run < room && call.in[run] < 0x80) {
                call.out[2 * run] = call.in[run];
                call.out[2 * run + 1] = 0;
                ++run;
            }
            call.in += run;
            call.out += 2 * run;
            call.outSpace -= 2 * run;
            if (call.in == call.inEnd) {
                break;
            }
        }
        if (call.outSpace < 2) {
            error = CORVID_E2BIG;
            break;
        }
        const std::uint16_t unit = codeset.toUcs2[*call.in];
        if (unit == noCharacter) {
            error = CORVID_EILSEQ;
            break;
        }
        writeUnit(call.out, unit);
        ++call.in;
        call.out += 2;
        call.outSpace -= 2;
    }
    return finishExec(cd, call, inbuf, inbytesleft, outbuf, outbytesleft, error);
}

// UCS-2 -> codeset bytes. A lone byte at the end is half a character: the
// call stops before it with EINVAL, so that a caller can add the rest.
std::int32_t CORVID_CALL encodeExec(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
                                    std::uint32_t *outbytesleft) {
    if (cd == nullptr) {
        return -1;
    }
    ExecArguments call{};
    switch (startExec(inbuf, inbytesleft, outbuf, outbytesleft, call)) {
    case ExecStart::reset:
        return 0;
    case ExecStart::invalid:
        cd->header.error = CORVID_EINVAL;
        return -1;
    case ExecStart::convert:
        break;
    }
    const SingleByteCodeset &codeset = codesetOf(cd);
    std::int32_t error = 0;
    while (call.inEnd - call.in >= 2) {
        if (codeset.asciiCompatible) {
            const std::size_t room = std::min<std::size_t>((call.inEnd - call.in) / 2, call.outSpace);
            std::size_t run = 0;
            while (run < room && call.in[2 * run + 1] == 0 && call.in[2 * run] < 0x80) {
                call.out[run] = call.in[2 * run];
                ++run;
            }
            call.in += 2 * run;
            call.out += run;
            call.outSpace -= run;
            if (call.inEnd - call.in < 2) {
                break;
            }
        }
        if (call.outSpace == 0) {
            error = CORVID_E2BIG;
            break;
        }
        const auto unit = static_cast<std::uint16_t>(call.in[0] | call.in[1] << 8);
        const int byte = byteFor(codeset, unit);
        if (byte < 0) {
            error = CORVID_EILSEQ;
            break;
        }
        *call.out = static_cast<std::uint8_t>(byte);
        call.in += 2;
        ++call.out;
        --call.outSpace;
    }
    if (error == 0 && call.in != call.inEnd) {
        error = CORVID_EINVAL;
    }
    return finishExec(cd, call, inbuf, inbytesleft, outbuf, outbytesleft, error);
}

std::int32_t CORVID_CALL closeDescriptor(ConversionDescriptor *cd) {
    std::free(cd);
    return 0;
}

const SingleByteCodeset *findCodeset(const char *name) noexcept {
    char upper[longestSpelling + 1];
    if (!upperCaseInto(name, upper, sizeof upper)) {
        return nullptr;
    }
    const CodesetName *const begin = singleByteNames;
    const CodesetName *const end = singleByteNames + singleByteNameCount;
    const CodesetName *const found = std::lower_bound(
        begin, end, upper, [](const CodesetName &entry, const char *key) { return std::strcmp(entry.name, key) < 0; });
    if (found == end || std::strcmp(found->name, upper) != 0) {
        return nullptr;
    }
    return &singleByteCodesets[found->codeset];
}

ConversionDescriptor *CORVID_CALL initConversion(ConverterCore *core, const char *tocode, const char *fromcode);

ConverterCore singleByteCore = {{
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
    const SingleByteCodeset *codeset = sides.otherName != nullptr ? findCodeset(sides.otherName) : nullptr;
    if (codeset == nullptr) {
        return failInit(core, CORVID_EINVAL);
    }
    auto *descriptor = static_cast<SingleByteDescriptor *>(std::malloc(sizeof(SingleByteDescriptor)));
    if (descriptor == nullptr) {
        return failInit(core, CORVID_ENOMEM);
    }
    descriptor->base.header = core->header;
    descriptor->base.header.init = nullptr;
    descriptor->base.header.exec = sides.otherIsSource ? decodeExec : encodeExec;
    descriptor->base.header.error = 0;
    descriptor->codeset = codeset;
    return &descriptor->base;
}

} // namespace
} // namespace corvid::bundled

extern "C" CORVID_MODULE_EXPORT void *CORVID_CALL instantiate(void) { return &corvid::bundled::singleByteCore; }
