/*
 * upper_module.c - a complete, minimal corvid iconv converter module.
 *
 * It converts ASCII to "UPPER", ASCII with the letters a to z upper-cased,
 * and shows every slot a module fills. Build it as a shared library named
 * by the conversion it serves, SOURCE "_" TARGET in upper case, inside the
 * iconv/ folder of a search directory:
 *
 *   cc -shared -fPIC -I include -o DIR/iconv/ASCII_UPPER examples/module/upper_module.c
 *   LOCPATH=DIR app      # iconvOpen("UPPER", "ASCII") now finds it
 *
 * On Windows the open tries DIR\iconv\ASCII_UPPER exactly, then
 * DIR\iconv\ASCII_UPPER.dll, so either name works:
 *
 *   i686-w64-mingw32-gcc -shared -static-libgcc -I include -o DIR\iconv\ASCII_UPPER.dll examples/module/upper_module.c
 *   cl /LD /MT /I include examples\module\upper_module.c /Fe:DIR\iconv\ASCII_UPPER.dll
 *
 * A module written in C++ declares "instantiate" extern "C", so that it is
 * exported undecorated.
 */
#include <stdlib.h>

#include "corvid/converter.h"

/* A descriptor: the header first, then whatever the conversion keeps. */
typedef struct UpperDescriptor {
    ConversionDescriptor base; /* must be first: the library sees only this */
    unsigned long converted;   /* this module's own state */
} UpperDescriptor;

/* exec: converts as much as fits; returns 0, or -1 with `error` set. */
static int32_t CORVID_CALL upperExec(ConversionDescriptor *cd, char **inbuf, uint32_t *inbytesleft, char **outbuf,
                                     uint32_t *outbytesleft) {
    UpperDescriptor *self = (UpperDescriptor *)cd;
    if (inbuf == NULL) {
        return 0; /* a reset: this conversion has no state to reset */
    }
    while (*inbytesleft > 0) {
        const unsigned char byte = (unsigned char)**inbuf;
        if (byte > 0x7F) {
            cd->header.error = CORVID_EILSEQ; /* *inbuf stays at the byte */
            return -1;
        }
        if (*outbytesleft == 0) {
            cd->header.error = CORVID_E2BIG;
            return -1;
        }
        **outbuf = (char)(byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte);
        ++*inbuf;
        ++*outbuf;
        --*inbytesleft;
        --*outbytesleft;
        ++self->converted;
    }
    cd->header.error = 0;
    return 0;
}

/* close: releases the descriptor and all it owns. */
static int32_t CORVID_CALL upperClose(ConversionDescriptor *cd) {
    free(cd);
    return 0;
}

/* init: one descriptor per open. The names are the caller's; a UCS-2 side
   would arrive as empty text.
   Threads opening conversions at once call init on the one core at once, so
   init never reads the core's `error` and writes it only on failure, with an
   atomic store; a successful init leaves the core alone. */
static ConversionDescriptor *CORVID_CALL upperInit(ConverterCore *core, const char *tocode, const char *fromcode) {
    (void)tocode;
    (void)fromcode;
    UpperDescriptor *self = calloc(1, sizeof *self);
    if (self == NULL) {
        __atomic_store_n(&core->header.error, CORVID_ENOMEM, __ATOMIC_RELAXED); /* C11: atomic_store_explicit */
        return NULL;
    }
    /* The header field by field: a copy of the whole core header would read
       its `error` while another thread's failing init writes it. */
    self->base.header.kind = core->header.kind;
    self->base.header.magic = core->header.magic;
    self->base.header.version = core->header.version;
    self->base.header.size = core->header.size;
    self->base.header.init = NULL; /* never called through a descriptor */
    self->base.header.exec = core->header.exec;
    self->base.header.close = core->header.close;
    self->base.header.error = 0;
    return &self->base;
}

static ConverterCore upperCore = {{
    /* kind    */ CORVID_CONVERTER_KIND,
    /* magic   */ CORVID_CONVERTER_MAGIC,
    /* version */ CORVID_CONVERTER_VERSION, /* | CORVID_ACCEPTS_MODIFIER to take "@..." targets */
    /* size    */ sizeof(ConverterHeader),
    /* init    */ upperInit,
    /* exec    */ upperExec,
    /* close   */ upperClose,
    /* error   */ 0,
}};

/* The one export the library looks for. Modules are never unloaded, so the
   core may live in static storage. */
CORVID_MODULE_EXPORT void *CORVID_CALL instantiate(void) { return &upperCore; }
