/*
 * ucs2_bridge.c - a converter module between UCS-2 and two test codesets,
 * for tests of conversions chained through UCS-2.
 *
 * Built from corvid/converter.h alone (target corvid_ucs2_bridge, file
 * ucs2bridge.so, or .dll on Windows). tests/support/bridge_module.hpp
 * installs it into a locale tree; CMake code finds the file through the
 * variable CORVID_UCS2_BRIDGE_MODULE.
 *
 * The codesets:
 *   UCS-2  little-endian, two bytes per character, no byte-order mark.
 *   ALPHA  one byte per character. Bytes 0x00..0xFE are U+0000..U+00FE
 *          (Latin-1). Byte 0xFF has no UCS-2 form, and no UCS-2 character
 *          from U+00FF up has an ALPHA form.
 *   BETA   one byte per character. Every byte 0x00..0xFF is U+0000..U+00FF
 *          (Latin-1). Towards BETA, U+0000..U+007F give that byte, U+00E9
 *          gives byte 0x65 ("e"), and every other character has no BETA form.
 *
 * init(core, tocode, fromcode) picks the direction from the two names:
 *   tocode ""      and fromcode ALPHA  ->  ALPHA to UCS-2
 *   tocode ""      and fromcode BETA   ->  BETA to UCS-2
 *   tocode ALPHA   and fromcode ""     ->  UCS-2 to ALPHA
 *   tocode BETA    and fromcode ""     ->  UCS-2 to BETA
 * The library passes empty text for a UCS-2 side; the name "UCS-2" itself is
 * accepted in its place. All names are compared in any letter case. Any other
 * pair (two UCS-2 sides, two codesets, an unknown name, a name carrying a
 * modifier) makes init store 36 (EINVAL) in the core's error and return
 * null; a failed allocation stores 13 (ENOMEM) and returns null. The core's
 * version is 0x40000000 without the modifier flag, so the library refuses a
 * target with a modifier before init is called.
 *
 * exec(cd, inbuf, inbytesleft, outbuf, outbytesleft):
 *   - a null inbuf (or a null *inbuf) returns 0 and changes nothing;
 *   - converts whole characters only, in order, advancing *inbuf and *outbuf
 *     and lowering both counts by what it consumed and wrote;
 *   - stops at the first character that cannot be converted, leaving *inbuf
 *     at its first byte: -1 with error 52 (EILSEQ). This is tested before the
 *     room for it, so an unconvertible character gives 52 even when the
 *     output is full;
 *   - stops when the next character's output does not fit: -1 with error 53
 *     (E2BIG);
 *   - UCS-2 input that ends in an odd byte: everything before it is
 *     converted, the odd byte stays unconsumed (*inbytesleft 1), -1 with
 *     error 36 (EINVAL);
 *   - otherwise 0, with all input consumed.
 *   The descriptor's error field is set before every return once exec has
 *   begun (0 on success). The conversion keeps no state between calls.
 *
 * close frees the descriptor and returns 0.
 *
 * Exported beside "instantiate" (which returns the core itself):
 *   ucs2BridgeLiveDescriptors(): descriptors created and not yet closed, so a
 *   test can see that a chain closes both of its halves.
 *   ucs2BridgeFailNextCloses(count, errorNumber): the next `count` closes
 *   still free their descriptor but set errno to `errorNumber` and return -1,
 *   so a test can see what a failing inner close does to a chain.
 */
#include <errno.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>

#include "corvid/converter.h"

enum { errorNoMemory = 13, errorInvalid = 36, errorIllegal = 52, errorOutputFull = 53 };

typedef enum BridgeDirection { alphaToUcs2, betaToUcs2, ucs2ToAlpha, ucs2ToBeta } BridgeDirection;

typedef struct BridgeDescriptor {
    ConversionDescriptor base; /* must be first: the library sees only this */
    BridgeDirection direction;
} BridgeDescriptor;

static atomic_long liveDescriptors;

static char upperCased(char byte) { return byte >= 'a' && byte <= 'z' ? (char)(byte - 'a' + 'A') : byte; }

static int sameNameAnyCase(const char *name, const char *expected) {
    for (; *name != '\0' && *expected != '\0'; ++name, ++expected) {
        if (upperCased(*name) != *expected) {
            return 0;
        }
    }
    return *name == *expected;
}

static int isUcs2Side(const char *name) { return *name == '\0' || sameNameAnyCase(name, "UCS-2"); }

/* The codeset byte for a UCS-2 character, or -1 when it has none. */
static int alphaByte(unsigned character) { return character <= 0xFE ? (int)character : -1; }

static int betaByte(unsigned character) {
    if (character <= 0x7F) {
        return (int)character;
    }
    return character == 0xE9 ? 0x65 : -1;
}

static int32_t CORVID_CALL bridgeExec(ConversionDescriptor *cd, char **inbuf, uint32_t *inbytesleft, char **outbuf,
                                      uint32_t *outbytesleft) {
    const BridgeDescriptor *self = (const BridgeDescriptor *)cd;
    if (inbuf == NULL || *inbuf == NULL) {
        return 0;
    }
    const unsigned char *in = (const unsigned char *)*inbuf;
    uint32_t inLeft = *inbytesleft;
    const int haveOutput = outbuf != NULL && *outbuf != NULL;
    unsigned char *out = haveOutput ? (unsigned char *)*outbuf : NULL;
    uint32_t outLeft = haveOutput ? *outbytesleft : 0;
    int32_t error = 0;

    if (self->direction == alphaToUcs2 || self->direction == betaToUcs2) {
        for (; inLeft > 0; ++in, --inLeft) {
            if (self->direction == alphaToUcs2 && *in == 0xFF) {
                error = errorIllegal;
                break;
            }
            if (outLeft < 2) {
                error = errorOutputFull;
                break;
            }
            out[0] = *in;
            out[1] = 0;
            out += 2;
            outLeft -= 2;
        }
    } else {
        for (; inLeft > 0; in += 2, inLeft -= 2) {
            if (inLeft < 2) {
                error = errorInvalid; /* half a character: wait for the rest */
                break;
            }
            const unsigned character = (unsigned)in[0] | (unsigned)in[1] << 8;
            const int byte = self->direction == ucs2ToAlpha ? alphaByte(character) : betaByte(character);
            if (byte < 0) {
                error = errorIllegal;
                break;
            }
            if (outLeft < 1) {
                error = errorOutputFull;
                break;
            }
            *out++ = (unsigned char)byte;
            --outLeft;
        }
    }

    /* One exit: pointers, counts and the error field always agree. */
    *inbuf = (char *)in;
    *inbytesleft = inLeft;
    if (haveOutput) {
        *outbuf = (char *)out;
        *outbytesleft = outLeft;
    }
    cd->header.error = error;
    return error == 0 ? 0 : -1;
}

static atomic_long closesToFail;
static atomic_int closeFailureError;

static int32_t CORVID_CALL bridgeClose(ConversionDescriptor *cd) {
    free(cd);
    atomic_fetch_sub(&liveDescriptors, 1);
    long remaining = atomic_load(&closesToFail);
    while (remaining > 0 && !atomic_compare_exchange_weak(&closesToFail, &remaining, remaining - 1)) {
    }
    if (remaining > 0) {
        errno = atomic_load(&closeFailureError);
        return -1;
    }
    return 0;
}

static int chooseDirection(const char *tocode, const char *fromcode, BridgeDirection *direction) {
    const int toUcs2 = isUcs2Side(tocode);
    const int fromUcs2 = isUcs2Side(fromcode);
    if (toUcs2 == fromUcs2) {
        return 0;
    }
    const char *codeset = toUcs2 ? fromcode : tocode;
    if (sameNameAnyCase(codeset, "ALPHA")) {
        *direction = toUcs2 ? alphaToUcs2 : ucs2ToAlpha;
        return 1;
    }
    if (sameNameAnyCase(codeset, "BETA")) {
        *direction = toUcs2 ? betaToUcs2 : ucs2ToBeta;
        return 1;
    }
    return 0;
}

/* Opens in several threads call init on the one core at once: its error
   field is written atomically so that they do not race on it. */
static void setCoreError(ConverterCore *core, int32_t errorNumber) {
    __atomic_store_n(&core->header.error, errorNumber, __ATOMIC_RELAXED);
}

static ConversionDescriptor *CORVID_CALL bridgeInit(ConverterCore *core, const char *tocode, const char *fromcode) {
    BridgeDirection direction = alphaToUcs2;
    if (!chooseDirection(tocode, fromcode, &direction)) {
        setCoreError(core, errorInvalid);
        return NULL;
    }
    BridgeDescriptor *self = (BridgeDescriptor *)malloc(sizeof *self);
    if (self == NULL) {
        setCoreError(core, errorNoMemory);
        return NULL;
    }
    self->base.header.kind = CORVID_CONVERTER_KIND;
    self->base.header.magic = CORVID_CONVERTER_MAGIC;
    self->base.header.version = CORVID_CONVERTER_VERSION;
    self->base.header.size = sizeof(ConverterHeader);
    self->base.header.init = NULL;
    self->base.header.exec = bridgeExec;
    self->base.header.close = bridgeClose;
    self->base.header.error = 0;
    self->direction = direction;
    atomic_fetch_add(&liveDescriptors, 1);
    setCoreError(core, 0);
    return &self->base;
}

static ConverterCore bridgeCore = {{
    /* kind */ CORVID_CONVERTER_KIND,
    /* magic */ CORVID_CONVERTER_MAGIC,
    /* version */ CORVID_CONVERTER_VERSION,
    /* size */ sizeof(ConverterHeader),
    /* init */ bridgeInit,
    /* exec */ NULL,
    /* close */ NULL,
    /* error */ 0,
}};

CORVID_MODULE_EXPORT void *CORVID_CALL instantiate(void) { return &bridgeCore; }

CORVID_MODULE_EXPORT long CORVID_CALL ucs2BridgeLiveDescriptors(void) { return atomic_load(&liveDescriptors); }

CORVID_MODULE_EXPORT void CORVID_CALL ucs2BridgeFailNextCloses(long count, int errorNumber) {
    atomic_store(&closeFailureError, errorNumber);
    atomic_store(&closesToFail, count);
}
