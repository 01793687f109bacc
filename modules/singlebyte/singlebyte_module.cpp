// The single-byte module: every single-byte charmap of the system, to and
// from UCS-2 (little-endian, two bytes per character, no byte-order mark).
// The tables come from singlebyte_tables.hpp, generated at build time.
//
// One core serves every codeset: init finds the codeset by the name the
// caller gave (any letter case, any spelling the generator listed) and
// builds a descriptor for one direction. Neither direction keeps state
// between calls, so a reset has nothing to do.
#include <algorithm>
#include <bit>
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

// Eight bytes with no top bit set are ASCII; four UCS-2 characters are
// ASCII when each high byte is 0 and each low byte below 0x80.
constexpr std::uint64_t asciiBytes = UINT64_C(0x8080808080808080);
constexpr std::uint64_t asciiUnits =
    std::endian::native == std::endian::little ? UINT64_C(0xFF80FF80FF80FF80) : UINT64_C(0x80FF80FF80FF80FF);

std::uint64_t load8(const std::uint8_t *bytes) noexcept {
    std::uint64_t block;
    std::memcpy(&block, bytes, sizeof block);
    return block;
}

// Codeset bytes -> UCS-2. The loop converts what both the input and the
// output space allow, so it tests neither bound. Where the room ends, the
// next byte still decides the error, as glibc reports it: EILSEQ when it is
// undefined, E2BIG when it would convert. ASCII-compatible codesets widen
// eight ASCII bytes at a time.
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
    const std::size_t n = std::min<std::size_t>(call.inEnd - call.in, call.outSpace / 2);
    const std::uint8_t *in = call.in;
    std::uint8_t *out = call.out;
    std::size_t i = 0;
    while (i < n) {
        if (codeset.asciiCompatible && n - i >= 8 && (load8(in + i) & asciiBytes) == 0) {
            for (std::size_t k = 0; k < 8; ++k) {
                out[2 * (i + k)] = in[i + k];
                out[2 * (i + k) + 1] = 0;
            }
            i += 8;
            continue;
        }
        const std::uint16_t unit = codeset.toUcs2[in[i]];
        if (unit == noCharacter) {
            break;
        }
        out[2 * i] = static_cast<std::uint8_t>(unit & 0xFF);
        out[2 * i + 1] = static_cast<std::uint8_t>(unit >> 8);
        ++i;
    }
    call.in += i;
    call.out += 2 * i;
    call.outSpace -= 2 * i;
    std::int32_t error = 0;
    if (call.in != call.inEnd) {
        error = codeset.toUcs2[*call.in] == noCharacter ? CORVID_EILSEQ : CORVID_E2BIG;
    }
    return finishExec(cd, call, inbuf, inbytesleft, outbuf, outbytesleft, error);
}

// UCS-2 -> codeset bytes. Where the room ends, a surrogate is still EILSEQ
// (it is no UCS-2 character at all) but a character the codeset lacks is
// E2BIG, as glibc, which reads UCS-2 before it looks for a byte, reports
// them. A lone byte at the end is half a character: the call stops before
// it with EINVAL, so that a caller can add the rest. ASCII-compatible
// codesets narrow four ASCII characters at a time.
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
    const std::size_t units = static_cast<std::size_t>(call.inEnd - call.in) / 2;
    const std::size_t n = std::min<std::size_t>(units, call.outSpace);
    const std::uint8_t *in = call.in;
    std::uint8_t *out = call.out;
    std::size_t i = 0;
    while (i < n) {
        if (codeset.asciiCompatible && n - i >= 4 && (load8(in + 2 * i) & asciiUnits) == 0) {
            for (std::size_t k = 0; k < 4; ++k) {
                out[i + k] = in[2 * (i + k)];
            }
            i += 4;
            continue;
        }
        const int byte = byteFor(codeset, static_cast<std::uint16_t>(in[2 * i] | in[2 * i + 1] << 8));
        if (byte < 0) {
            break;
        }
        out[i] = static_cast<std::uint8_t>(byte);
        ++i;
    }
    call.in += 2 * i;
    call.out += i;
    call.outSpace -= i;
    std::int32_t error = 0;
    if (i < n) {
        error = CORVID_EILSEQ;
    } else if (i < units) {
        const unsigned high = call.in[1];
        error = high >= 0xD8 && high <= 0xDF ? CORVID_EILSEQ : CORVID_E2BIG;
    } else if (call.in != call.inEnd) {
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
