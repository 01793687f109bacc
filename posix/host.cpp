/*
 * Isolates the platform differences in the locale's codeset name, and carries the library's errors
 * over to errno values.
 */
#include "host.hpp"

#include <cerrno>

#include "corvid/iconv.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <langinfo.h>
#endif

namespace corvid::posix {

std::string localeCodeset() {
#if defined(_WIN32)
    return "CP" + std::to_string(GetACP());
#else
    const char *codeset = nl_langinfo(CODESET);
    // A std::string must not be built from a null pointer.
    return codeset != nullptr ? codeset : "";
#endif
}

int hostErrorNumber(std::int32_t libraryError) noexcept {
    switch (libraryError) {
    case ICONV_ENOMEM:
        return ENOMEM;
    case ICONV_EBADF:
        return EBADF;
    case ICONV_EILSEQ:
        return EILSEQ;
    case ICONV_E2BIG:
        return E2BIG;
    case ICONV_ENAMETOOLONG:
        return ENAMETOOLONG;
    // 0 ends up here too, so pass only the number of a failure.
    default:
        return EINVAL;
    }
}

void setErrno(int value) noexcept { errno = value; }

} // namespace corvid::posix
