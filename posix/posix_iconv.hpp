// The POSIX iconv(3) interface over the library's four exports:
// iconv_open, iconv and iconv_close with glibc's signatures, and on
// Windows also GNU libiconv's link names (libiconv_open, libiconv,
// libiconv_close), which MinGW programs built against it import.
#pragma once

#include <cstddef>

#if defined(_WIN32)
#define CORVID_POSIX_EXPORT extern "C" __declspec(dllexport)
#else
#define CORVID_POSIX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

typedef void *iconv_t;

CORVID_POSIX_EXPORT iconv_t iconv_open(const char *tocode, const char *fromcode);
CORVID_POSIX_EXPORT std::size_t iconv(iconv_t cd, char **inbuf, std::size_t *inbytesleft, char **outbuf,
                                      std::size_t *outbytesleft);
CORVID_POSIX_EXPORT int iconv_close(iconv_t cd);

#if defined(_WIN32)
CORVID_POSIX_EXPORT iconv_t libiconv_open(const char *tocode, const char *fromcode);
CORVID_POSIX_EXPORT std::size_t libiconv(iconv_t cd, char **inbuf, std::size_t *inbytesleft, char **outbuf,
                                         std::size_t *outbytesleft);
CORVID_POSIX_EXPORT int libiconv_close(iconv_t cd);
#endif
