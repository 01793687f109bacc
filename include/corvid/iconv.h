/*
 * corvid/iconv.h - character-set conversion with an iconv-style interface.
 *
 *   IconvHandle cd = iconvOpen("ISO8859-15", "ISO8859-1");   target first
 *   if (cd == ICONV_INVALID_HANDLE) { ... iconvError() says why ... }
 *   iConv(cd, &in, &inLeft, &out, &outLeft);
 *   iconvClose(cd);
 *
 * Converters are found at open time along the search path: the directories
 * listed in LOCPATH (separated by ";"), then the default locale directory.
 * Any thread may call these functions; a handle is used by one thread at a
 * time. A successful call leaves the thread's error number unchanged; a
 * failing one returns -1 (or ICONV_INVALID_HANDLE) and sets it.
 */
#ifndef CORVID_ICONV_H
#define CORVID_ICONV_H

#include <stdint.h>

#if defined(_WIN32)
#define CORVID_ICONV_API __cdecl
#if defined(CORVID_BUILDING_LIBRARY)
#define CORVID_ICONV_EXPORT __declspec(dllexport)
#elif defined(CORVID_ICONV_STATIC)
#define CORVID_ICONV_EXPORT
#else
#define CORVID_ICONV_EXPORT __declspec(dllimport)
#endif
#else
#define CORVID_ICONV_API
#define CORVID_ICONV_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A handle is the address of an open conversion. */
typedef struct ConversionDescriptor *IconvHandle;

/* What iconvOpen returns on failure: all bits set. Never null. */
#define ICONV_INVALID_HANDLE ((IconvHandle)(intptr_t)-1)

/* The error numbers that iconvError reports, the same on every host. */
enum {
    ICONV_ENOMEM = 13,       /* memory ran out */
    ICONV_EINVAL = 36,       /* no converter for the pair, or a modifier refused */
    ICONV_EBADF = 43,        /* null or invalid handle */
    ICONV_EILSEQ = 52,       /* input byte that cannot be converted */
    ICONV_E2BIG = 53,        /* output buffer full */
    ICONV_ENAMETOOLONG = 86  /* a search directory plus a converter path is too long */
};

/* Opens a conversion from `fromcode` to `tocode`; "@..." on `tocode` is a modifier. */
CORVID_ICONV_EXPORT IconvHandle CORVID_ICONV_API iconvOpen(const char *tocode, const char *fromcode);

/*
 * Converts from *inbuf into *outbuf, advancing both pointers and lowering
 * both counts. Returns the converter's count (0 or more) or -1. A null
 * `inbuf` (or `*inbuf`) resets the conversion; any other call without both
 * counts and `outbuf` (or with a null `*outbuf` and room) gives -1 with
 * ICONV_EINVAL.
 */
CORVID_ICONV_EXPORT int32_t CORVID_ICONV_API iConv(IconvHandle cd, char **inbuf, uint32_t *inbytesleft,
                                                   char **outbuf, uint32_t *outbytesleft);

/* Releases the conversion. Returns 0 or -1. */
CORVID_ICONV_EXPORT int32_t CORVID_ICONV_API iconvClose(IconvHandle cd);

/* The calling thread's error number; 0 until something sets it. */
CORVID_ICONV_EXPORT int32_t CORVID_ICONV_API iconvError(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* CORVID_ICONV_H */
