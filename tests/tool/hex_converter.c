/*
 * Implements a converter between raw bytes and hex text behind a static ConverterCore. Its init
 * entry, initHex, checks the name pair, allocates a descriptor and installs execHex and closeHex
 * in it; execHex then picks the direction by the stored flag, and closeHex frees the descriptor.
 * The conversion loops advance the caller's pointers and counts only after a complete step, so on
 * an error these stand at the first input not yet converted. A failed open leaves its error number
 * in the core, a failed conversion in the descriptor.
 */
#include "hex_converter.h"

#include <stdlib.h>
#include <string.h>

typedef struct HexDescriptor {
    /* execHex casts the base pointer to HexDescriptor and closeHex passes it to free; both rely on
       base having offset 0. */
    ConversionDescriptor base; /* must come first */
    int encodes;               /* BYTES to HEX; else HEX to BYTES */
} HexDescriptor;

static int digitValue(unsigned char byte) {
    if (byte >= '0' && byte <= '9') return byte - '0';
    if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
    return -1;
}

static int32_t failWith(ConversionDescriptor *cd, int32_t errorNumber) {
    cd->header.error = errorNumber;
    return -1;
}

/* Turns each pair of digits into one byte, so "4a", a line feed and "4B" give the bytes 0x4a and
   0x4b. */
static int32_t CORVID_CALL decodeHex(ConversionDescriptor *cd, char **inbuf, uint32_t *inbytesleft, char **outbuf,
                                     uint32_t *outbytesleft) {
    while (*inbytesleft > 0) {
        const unsigned char first = (unsigned char)**inbuf;
        /* Line feeds are skipped only between pairs; one inside a pair fails as a bad second
           digit. */
        if (first == '\n') {
            ++*inbuf;
            --*inbytesleft;
            continue;
        }
        if (digitValue(first) < 0) return failWith(cd, CORVID_EILSEQ);
        /* A single digit at the end is incomplete rather than invalid input. It stays unconsumed,
           so a caller can offer it again with its partner. */
        if (*inbytesleft < 2) return failWith(cd, CORVID_EINVAL);
        const int second = digitValue((unsigned char)(*inbuf)[1]);
        if (second < 0) return failWith(cd, CORVID_EILSEQ);
        /* Space is checked after both digits, so a malformed pair is reported as such even when
           the output is full. */
        if (*outbytesleft < 1) return failWith(cd, CORVID_E2BIG);
        **outbuf = (char)(digitValue(first) * 16 + second);
        ++*outbuf;
        --*outbytesleft;
        *inbuf += 2;
        *inbytesleft -= 2;
    }
    return 0;
}

static int32_t CORVID_CALL encodeHex(ConversionDescriptor *cd, char **inbuf, uint32_t *inbytesleft, char **outbuf,
                                     uint32_t *outbytesleft) {
    static const char digits[] = "0123456789abcdef";
    while (*inbytesleft > 0) {
        /* Both digits must fit before either is written, so a byte is never half encoded. */
        if (*outbytesleft < 2) return failWith(cd, CORVID_E2BIG);
        const unsigned char byte = (unsigned char)**inbuf;
        (*outbuf)[0] = digits[byte >> 4];
        (*outbuf)[1] = digits[byte & 15];
        *outbuf += 2;
        *outbytesleft -= 2;
        ++*inbuf;
        --*inbytesleft;
    }
    return 0;
}

static int32_t CORVID_CALL execHex(ConversionDescriptor *cd, char **inbuf, uint32_t *inbytesleft, char **outbuf,
                                   uint32_t *outbytesleft) {
    if (inbuf == NULL) return 0; /* no shift state */
    return ((HexDescriptor *)cd)->encodes ? encodeHex(cd, inbuf, inbytesleft, outbuf, outbytesleft)
                                          : decodeHex(cd, inbuf, inbytesleft, outbuf, outbytesleft);
}

static int32_t CORVID_CALL closeHex(ConversionDescriptor *cd) {
    free(cd);
    return 0;
}

static ConversionDescriptor *CORVID_CALL initHex(ConverterCore *core, const char *tocode, const char *fromcode);

/* The one core that every open shares; initHex copies its header into each new descriptor. */
static ConverterCore hexCore = {{CORVID_CONVERTER_KIND, CORVID_CONVERTER_MAGIC, CORVID_CONVERTER_VERSION,
                                 sizeof(ConverterHeader), initHex, NULL, NULL, 0}};

static ConversionDescriptor *CORVID_CALL initHex(ConverterCore *core, const char *tocode, const char *fromcode) {
    /* The names must match exactly, including case: "hex" is refused with CORVID_EINVAL. */
    const int encodes = strcmp(fromcode, "BYTES") == 0 && strcmp(tocode, "HEX") == 0;
    const int decodes = strcmp(fromcode, "HEX") == 0 && strcmp(tocode, "BYTES") == 0;
    if (!encodes && !decodes) {
        core->header.error = CORVID_EINVAL;
        return NULL;
    }
    HexDescriptor *descriptor = (HexDescriptor *)calloc(1, sizeof *descriptor);
    if (descriptor == NULL) {
        core->header.error = CORVID_ENOMEM;
        return NULL;
    }
    /* The copy carries over the core's identifying fields; the three entries are then replaced
       with those of an open conversion. */
    descriptor->base.header = core->header;
    descriptor->base.header.init = NULL;
    descriptor->base.header.exec = execHex;
    descriptor->base.header.close = closeHex;
    descriptor->encodes = encodes;
    return &descriptor->base;
}

ConverterCore *hexConverterCore(void) { return &hexCore; }
