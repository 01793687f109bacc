/*
 * A C11 program built against the installed headers and the shared library
 * alone: it must compile cleanly as strict C and reach the library only
 * through its four exports.
 *
 *   shared_library_client_c TOCODE FROMCODE [HEXINPUT OUTSPACE]...
 *
 * prints
 *   layout SIZE KIND MAGIC VERSION SIZEFIELD INIT EXEC CLOSE ERROR  (offsets)
 *   own RESULT ERR ARGS CLOSE CLOSECALLS      a descriptor written in C, driven by the library
 *   open ok | open fail ERR
 *   conv RESULT ERR INLEFT OUTLEFT OUTHEX     once per HEXINPUT OUTSPACE pair
 *   close RESULT ERR
 */
#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "corvid/converter.h"
#include "corvid/iconv.h"

/* A descriptor as a module writer would declare one: the base record first. */
typedef struct CountingDescriptor {
    ConversionDescriptor base;
    char **expectedInbuf;
    uint32_t *expectedOutbytesleft;
    int argumentsMatched;
    int closeCalls;
} CountingDescriptor;

static int32_t CORVID_CALL countingExec(ConversionDescriptor *cd, char **inbuf, uint32_t *inbytesleft,
                                        char **outbuf, uint32_t *outbytesleft) {
    CountingDescriptor *self = (CountingDescriptor *)cd;
    (void)inbytesleft;
    (void)outbuf;
    self->argumentsMatched = inbuf == self->expectedInbuf && outbytesleft == self->expectedOutbytesleft;
    errno = ICONV_E2BIG; /* the library must report the field below instead */
    cd->header.error = ICONV_EILSEQ;
    return -1;
}

static int32_t CORVID_CALL countingClose(ConversionDescriptor *cd) {
    ((CountingDescriptor *)cd)->closeCalls += 1;
    return 0;
}

static void printLayout(void) {
    printf("layout %u %u %u %u %u %u %u %u %u\n", (unsigned)sizeof(ConverterHeader),
           (unsigned)offsetof(ConverterHeader, kind), (unsigned)offsetof(ConverterHeader, magic),
           (unsigned)offsetof(ConverterHeader, version), (unsigned)offsetof(ConverterHeader, size),
           (unsigned)offsetof(ConverterHeader, init), (unsigned)offsetof(ConverterHeader, exec),
           (unsigned)offsetof(ConverterHeader, close), (unsigned)offsetof(ConverterHeader, error));
}

static void driveOwnDescriptor(void) {
    CountingDescriptor own;
    char input[1] = {'a'};
    char *in = input;
    char *out = input;
    uint32_t inLeft = 1;
    uint32_t outLeft = 1;
    int32_t result;
    int32_t error;
    int32_t closed;
    memset(&own, 0, sizeof own);
    own.base.header.kind = CORVID_CONVERTER_KIND;
    own.base.header.magic = CORVID_CONVERTER_MAGIC;
    own.base.header.version = CORVID_CONVERTER_VERSION;
    own.base.header.size = (uint32_t)sizeof(ConverterHeader);
    own.base.header.exec = countingExec;
    own.base.header.close = countingClose;
    own.expectedInbuf = &in;
    own.expectedOutbytesleft = &outLeft;
    result = iConv(&own.base, &in, &inLeft, &out, &outLeft);
    error = iconvError();
    closed = iconvClose(&own.base);
    printf("own %d %d %d %d %d\n", (int)result, (int)error, own.argumentsMatched, (int)closed, own.closeCalls);
}

static int hexValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    return (digit | 0x20) - 'a' + 10;
}

static void convert(IconvHandle cd, const char *hex, uint32_t space) {
    size_t inputSize = strlen(hex) / 2;
    /* Exactly sized, so that a sanitizer sees any access past either end. */
    char *input = malloc(inputSize == 0 ? 1 : inputSize);
    char *output = malloc(space == 0 ? 1 : space);
    char *in = input;
    char *out = output;
    uint32_t inLeft = (uint32_t)inputSize;
    uint32_t outLeft = space;
    size_t i;
    int32_t result;
    int32_t error;
    if (input == NULL || output == NULL) {
        printf("conv nomem\n");
        exit(3);
    }
    for (i = 0; i < inputSize; ++i) {
        input[i] = (char)(hexValue(hex[2 * i]) * 16 + hexValue(hex[2 * i + 1]));
    }
    result = iConv(cd, &in, &inLeft, &out, &outLeft);
    error = iconvError();
    printf("conv %d %d %u %u ", (int)result, (int)error, (unsigned)inLeft, (unsigned)outLeft);
    if (out == output) {
        printf("-");
    }
    for (i = 0; i < (size_t)(out - output); ++i) {
        printf("%02x", (unsigned)(unsigned char)output[i]);
    }
    printf("\n");
    free(input);
    free(output);
}

int main(int argc, char **argv) {
    IconvHandle cd;
    int i;
    if (argc < 3) {
        fprintf(stderr, "usage: %s TOCODE FROMCODE [HEXINPUT OUTSPACE]...\n", argv[0]);
        return 2;
    }
    printLayout();
    driveOwnDescriptor();
    errno = 0;
    cd = iconvOpen(argv[1], argv[2]);
    if (cd == ICONV_INVALID_HANDLE || cd == NULL) {
        printf("open fail %d\n", (int)iconvError());
        return 0;
    }
    printf("open ok\n");
    for (i = 3; i + 1 < argc; i += 2) {
        convert(cd, argv[i], (uint32_t)strtoul(argv[i + 1], NULL, 10));
    }
    printf("close %d %d\n", (int)iconvClose(cd), (int)iconvError());
    return 0;
}
