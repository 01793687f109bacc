// The POSIX entry points. A POSIX handle is a small record around the
// library's handle: what //IGNORE needs beyond it, since the library's
// handle stays opaque to this layer (it links to the four exports alone).
#include "posix_iconv.hpp"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

#include "codeset_names.hpp"
#include "corvid/iconv.h"
#include "host.hpp"
#include "pieces.hpp"

namespace corvid::posix {
namespace {

struct PosixConversion {
    IconvHandle library;
    PieceOptions options;
};

const iconv_t failedOpen = reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));
constexpr std::size_t failedCall = static_cast<std::size_t>(-1);

PosixConversion *conversionOf(iconv_t cd) noexcept {
    return cd == nullptr || cd == failedOpen ? nullptr : static_cast<PosixConversion *>(cd);
}

std::int32_t convertThroughLibrary(void *handle, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
                                   std::uint32_t *outbytesleft) {
    return iConv(static_cast<IconvHandle>(handle), inbuf, inbytesleft, outbuf, outbytesleft);
}

std::int32_t libraryError() { return iconvError(); }

// The library's open, with the suffixes as the target's modifier. A
// target whose converter takes no modifier is opened plainly when the
// modifier was all that stood in the way: such targets (UTF-8 and the
// other Unicode forms) write every character, so //TRANSLIT has nothing
// to do, and //IGNORE is done here for the input they stop at.
IconvHandle openLibraryConversion(const std::string &target, const std::string &modifier, const std::string &source) {
    if (!modifier.empty()) {
        const IconvHandle withModifier = iconvOpen((target + modifier).c_str(), source.c_str());
        if (withModifier != ICONV_INVALID_HANDLE || iconvError() != ICONV_EINVAL) {
            return withModifier;
        }
    }
    return iconvOpen(target.c_str(), source.c_str());
}

iconv_t openConversion(const char *tocode, const char *fromcode) noexcept {
    if (tocode == nullptr || fromcode == nullptr) {
        setErrno(hostErrorNumber(ICONV_EINVAL));
        return failedOpen;
    }
    try {
        const CodesetRequest target = readCodesetRequest(tocode);
        const CodesetRequest source = readCodesetRequest(fromcode); // suffixes on the source mean nothing
        if (!target.usable || !source.usable) {
            setErrno(hostErrorNumber(ICONV_EINVAL));
            return failedOpen;
        }
        const std::string sourceName = libraryCodesetName(source.name);
        auto *conversion = new PosixConversion{};
        conversion->library = openLibraryConversion(libraryCodesetName(target.name), encoderModifier(target), sourceName);
        if (conversion->library == ICONV_INVALID_HANDLE) {
            const std::int32_t error = iconvError();
            delete conversion;
            // An over-long name is, to a POSIX caller, a pair that does not open.
            setErrno(hostErrorNumber(error == ICONV_ENOMEM ? ICONV_ENOMEM : ICONV_EINVAL));
            return failedOpen;
        }
        conversion->options.ignore = target.ignore;
        conversion->options.sourceUnit = sourceUnitBytes(sourceName);
        return conversion;
    } catch (const std::bad_alloc &) {
        setErrno(hostErrorNumber(ICONV_ENOMEM));
        return failedOpen;
    }
}

std::size_t convert(iconv_t cd, char **inbuf, std::size_t *inbytesleft, char **outbuf,
                    std::size_t *outbytesleft) noexcept {
    PosixConversion *conversion = conversionOf(cd);
    if (conversion == nullptr) {
        setErrno(hostErrorNumber(ICONV_EBADF));
        return failedCall;
    }
    if (inbuf == nullptr || *inbuf == nullptr) {
        // Back to the initial state; with an output buffer, the bytes that
        // return to it are written there (none for a stateless codeset).
        std::uint32_t noInput = 0;
        if (outbuf == nullptr || *outbuf == nullptr || outbytesleft == nullptr) {
            iConv(conversion->library, nullptr, &noInput, nullptr, nullptr);
            return 0;
        }
        std::uint32_t room = static_cast<std::uint32_t>(std::min<std::size_t>(*outbytesleft, UINT32_MAX));
        const std::uint32_t before = room;
        if (iConv(conversion->library, nullptr, &noInput, outbuf, &room) == -1) {
            *outbytesleft -= before - room;
            setErrno(hostErrorNumber(iconvError()));
            return failedCall;
        }
        *outbytesleft -= before - room;
        return 0;
    }
    if (inbytesleft == nullptr || outbuf == nullptr || outbytesleft == nullptr ||
        (*outbuf == nullptr && *outbytesleft != 0)) {
        setErrno(hostErrorNumber(ICONV_EINVAL)); // glibc would crash
        return failedCall;
    }
    const PieceConverter converter{conversion->library, convertThroughLibrary, libraryError};
    const PieceResult result = convertInPieces(converter, inbuf, inbytesleft, outbuf, outbytesleft, conversion->options);
    if (result.error != 0) {
        setErrno(hostErrorNumber(result.error));
        return failedCall;
    }
    return result.irreversible;
}

int closeConversion(iconv_t cd) noexcept {
    PosixConversion *conversion = conversionOf(cd);
    if (conversion == nullptr) {
        setErrno(hostErrorNumber(ICONV_EBADF));
        return -1;
    }
    const std::int32_t closed = iconvClose(conversion->library);
    const std::int32_t error = closed == -1 ? iconvError() : 0;
    delete conversion;
    if (closed == -1) {
        setErrno(hostErrorNumber(error));
        return -1;
    }
    return 0;
}

} // namespace
} // namespace corvid::posix

iconv_t iconv_open(const char *tocode, const char *fromcode) { return corvid::posix::openConversion(tocode, fromcode); }

std::size_t iconv(iconv_t cd, char **inbuf, std::size_t *inbytesleft, char **outbuf, std::size_t *outbytesleft) {
    return corvid::posix::convert(cd, inbuf, inbytesleft, outbuf, outbytesleft);
}

int iconv_close(iconv_t cd) { return corvid::posix::closeConversion(cd); }

#if defined(_WIN32)
iconv_t libiconv_open(const char *tocode, const char *fromcode) { return corvid::posix::openConversion(tocode, fromcode); }

std::size_t libiconv(iconv_t cd, char **inbuf, std::size_t *inbytesleft, char **outbuf, std::size_t *outbytesleft) {
    return corvid::posix::convert(cd, inbuf, inbytesleft, outbuf, outbytesleft);
}

int libiconv_close(iconv_t cd) { return corvid::posix::closeConversion(cd); }
#endif
