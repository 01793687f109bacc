/*
 * corvid/converter.h - the interface between the corvid iconv library and
 * converter modules.
 *
 * This header is an external interface: converter modules built against it
 * are loaded into applications' processes and share these records with the
 * library. Changing a field's order, width or value breaks every module
 * already built.
 *
 * A converter module is a shared library (".so" on POSIX hosts, ".dll" on
 * Windows) that exports a function named "instantiate" taking no arguments.
 * It returns either
 *   - the address of the module's ConverterCore (recognised by its magic), or
 *   - the address of a ConverterSecondLevelEntry function, which returns the
 *     core when called (the core must then also carry kind 10).
 * Any other value, null included, means that the module offers no converter.
 * Modules are never unloaded, so a core and the operations it points to stay
 * valid for the life of the process.
 *
 * Every converter object begins with a ConverterHeader. A core's init
 * creates ConversionDescriptors; the library converts through a descriptor's
 * exec and releases it through its close, and never touches the converter's
 * own data that follows the header.
 *
 * UCS-2 between modules: when a conversion runs through UCS-2 (a module
 * whose init receives an empty name for a UCS-2 side, or the library's
 * chaining of two conversions), the UCS-2 text is little-endian, two bytes
 * per character, with no byte-order mark.
 *
 * See examples/module/ in the source tree for a complete minimal module.
 */
#ifndef CORVID_CONVERTER_H
#define CORVID_CONVERTER_H

#include <stdint.h>

#if defined(_WIN32)
#define CORVID_CALL __cdecl
#define CORVID_MODULE_EXPORT __declspec(dllexport)
#else
#define CORVID_CALL
#define CORVID_MODULE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ConverterCore ConverterCore;
typedef struct ConversionDescriptor ConversionDescriptor;

/*
 * init: creates a descriptor for the conversion from `fromcode` to `tocode`.
 *   `core` is the core whose init is called.
 *   `tocode`: the target name as the application gave it, modifier ("@...")
 *   included; when the target is UCS-2, only the modifier text (possibly
 *   empty). `fromcode`: the source name; empty text when the source is UCS-2.
 *   Returns a new descriptor with its header filled, or null or
 *   CORVID_FAILED_DESCRIPTOR on failure. Before returning, init stores its
 *   error number in core->header.error. The library does not pass that
 *   number on: a failed init lets the search go on.
 *   Threads opening conversions at the same time call init on the same
 *   core at once: a module used that way writes core->header.error with an
 *   atomic store (C11 atomic_store_explicit or __atomic_store_n, relaxed).
 */
typedef ConversionDescriptor *(CORVID_CALL *ConverterInitOperation)(ConverterCore *core, const char *tocode,
                                                                    const char *fromcode);

/*
 * exec: converts bytes from *inbuf (*inbytesleft of them) into *outbuf
 *   (*outbytesleft bytes of room). It advances *inbuf and *outbuf past the
 *   bytes consumed and written and lowers the two counts by the same amounts.
 *   A null `inbuf` (the argument itself) resets the conversion: the built-in
 *   converters then return 0 and change nothing.
 *   Returns a count of 0 or more on success (each converter says what it
 *   counts), or -1 on failure. Before returning -1, exec stores the error
 *   number in cd->header.error; iConv reports that field, not the thread's
 *   errno. Error numbers: CORVID_EILSEQ for input it cannot convert (with
 *   *inbuf left at that input), CORVID_E2BIG when the output is full.
 */
typedef int32_t(CORVID_CALL *ConverterExecOperation)(ConversionDescriptor *cd, char **inbuf, uint32_t *inbytesleft,
                                                     char **outbuf, uint32_t *outbytesleft);

/*
 * close: releases the descriptor and everything it owns. Returns 0, or -1
 *   with the thread's errno set (cd->header.error is not read).
 */
typedef int32_t(CORVID_CALL *ConverterCloseOperation)(ConversionDescriptor *cd);

/* What "instantiate" is, and what a second-level entry is. */
typedef void *(CORVID_CALL *ConverterInstantiateEntry)(void);
typedef ConverterCore *(CORVID_CALL *ConverterSecondLevelEntry)(void);

/*
 * The head of every converter object. Offsets on 32-bit targets:
 *   0 kind, 2 magic, 4 version, 8 size, 12 init, 16 exec, 20 close, 24 error,
 *   28 the converter's own data. On 64-bit targets the order, widths and
 *   values stay; the three operation pointers widen to 8 bytes.
 */
typedef struct ConverterHeader {
    uint16_t kind;    /* CORVID_CONVERTER_KIND */
    uint16_t magic;   /* CORVID_CONVERTER_MAGIC */
    uint32_t version; /* CORVID_CONVERTER_VERSION, optionally | CORVID_ACCEPTS_MODIFIER */
    uint32_t size;    /* sizeof(ConverterHeader); copied, never tested */
    ConverterInitOperation init;   /* cores only; null in table descriptors */
    ConverterExecOperation exec;   /* descriptors only */
    ConverterCloseOperation close; /* descriptors only */
    int32_t error;                 /* last init (core) or exec (descriptor) */
} ConverterHeader;

/* Base records: a module's own core or descriptor type embeds one first. */
struct ConverterCore {
    ConverterHeader header;
};

struct ConversionDescriptor {
    ConverterHeader header;
};

enum {
    CORVID_CONVERTER_KIND = 10,
    CORVID_CONVERTER_MAGIC = 0x4C43
};

/* The error numbers a converter stores in `error` (the same values as the
   ICONV_ constants of corvid/iconv.h, on every host). */
enum {
    CORVID_ENOMEM = 13,
    CORVID_EINVAL = 36,
    CORVID_EBADF = 43,
    CORVID_EILSEQ = 52,
    CORVID_E2BIG = 53
};

/*
 * version: a value of CORVID_CONVERTER_VERSION or more marks a core whose
 * bit 0 says that its init accepts a target name carrying a modifier. A
 * target with a modifier is refused (EINVAL) for any other core.
 */
#define CORVID_CONVERTER_VERSION UINT32_C(0x40000000)
#define CORVID_ACCEPTS_MODIFIER UINT32_C(0x00000001)

/* The failure value that init may return besides null. */
#define CORVID_FAILED_DESCRIPTOR ((ConversionDescriptor *)(intptr_t)-1)

#ifdef __cplusplus
} /* extern "C" */
#endif

/*
 * The layout is an external interface of every converter module. If one of
 * these assertions fires, a field was moved or resized: put it back, since
 * modules built against the old layout would read the wrong bytes.
 */
#if defined(__cplusplus)
#define CORVID_STATIC_ASSERT static_assert
#else
#define CORVID_STATIC_ASSERT _Static_assert
#endif
#if UINTPTR_MAX == 0xFFFFFFFFu
CORVID_STATIC_ASSERT(sizeof(ConverterHeader) == 28, "ConverterHeader must stay 28 bytes: modules depend on it");
CORVID_STATIC_ASSERT(__builtin_offsetof(ConverterHeader, version) == 4, "ConverterHeader.version moved");
CORVID_STATIC_ASSERT(__builtin_offsetof(ConverterHeader, size) == 8, "ConverterHeader.size moved");
CORVID_STATIC_ASSERT(__builtin_offsetof(ConverterHeader, init) == 12, "ConverterHeader.init moved");
CORVID_STATIC_ASSERT(__builtin_offsetof(ConverterHeader, exec) == 16, "ConverterHeader.exec moved");
CORVID_STATIC_ASSERT(__builtin_offsetof(ConverterHeader, close) == 20, "ConverterHeader.close moved");
CORVID_STATIC_ASSERT(__builtin_offsetof(ConverterHeader, error) == 24, "ConverterHeader.error moved");
#endif
CORVID_STATIC_ASSERT(__builtin_offsetof(ConverterHeader, magic) == 2, "ConverterHeader.magic moved");
#undef CORVID_STATIC_ASSERT

#endif /* CORVID_CONVERTER_H */
