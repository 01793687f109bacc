/*
 * test_module.c - converter modules for the loader's and the open's tests.
 *
 * One source, built once per variant by tests/modules/CMakeLists.txt; each
 * variant is a real shared library that depends on corvid/converter.h alone.
 * The variant macros:
 *
 *   TEST_MODULE_LABEL  text that exec writes first (names the variant)
 *   TEST_ENTRY         what "instantiate" gives:
 *                        ENTRY_DIRECT        the core itself
 *                        ENTRY_SECOND_LEVEL  a second-level entry returning the core
 *                        ENTRY_NULL          null
 *                        ENTRY_SECOND_NULL   a second-level entry returning null
 *                        ENTRY_NONE          no "instantiate" export at all
 *   TEST_CORE_KIND, TEST_CORE_MAGIC, TEST_CORE_VERSION
 *                      the core's header (default: 10, 0x4C43, 0x40000000)
 *   TEST_INIT          INIT_OK, INIT_MINUS_ONE (init returns -1) or
 *                      INIT_NULL (init returns null); both store 52 in the core;
 *                      INIT_MISSING (the core's init slot is null)
 *
 * Every descriptor records what its init received: exec consumes all of its
 * input and writes the text "LABEL|tocode|fromcode" (no NUL), so a test sees
 * which module answered and the exact names the library passed. exec fails
 * with E2BIG (53) when the output has less room than that text, and returns
 * 0 for a null inbuf.
 *
 * Every variant exports testModuleInstantiateCalls(): how often its
 * "instantiate" ran in this process (the probe reads it to show that a module
 * stays loaded and is asked again at every open).
 */
#include <stdlib.h>
#include <string.h>

#include "corvid/converter.h"

#define ENTRY_DIRECT 1
#define ENTRY_SECOND_LEVEL 2
#define ENTRY_NULL 3
#define ENTRY_SECOND_NULL 4
#define ENTRY_NONE 5

#define INIT_OK 1
#define INIT_MINUS_ONE 2
#define INIT_NULL 3
#define INIT_MISSING 4

#ifndef TEST_MODULE_LABEL
#error "TEST_MODULE_LABEL names the variant"
#endif
#ifndef TEST_ENTRY
#define TEST_ENTRY ENTRY_DIRECT
#endif
#ifndef TEST_CORE_KIND
#define TEST_CORE_KIND CORVID_CONVERTER_KIND
#endif
#ifndef TEST_CORE_MAGIC
#define TEST_CORE_MAGIC CORVID_CONVERTER_MAGIC
#endif
#ifndef TEST_CORE_VERSION
#define TEST_CORE_VERSION CORVID_CONVERTER_VERSION
#endif
#ifndef TEST_INIT
#define TEST_INIT INIT_OK
#endif

/* A failing init stores 52 (EILSEQ), a number the open never reports for
   itself, so a test sees that the open does not pass it on. */
enum { errorOutputFull = 53, errorNoMemory = 13, errorStoredByFailingInit = 52 };

typedef struct RecordingDescriptor {
    ConversionDescriptor base; /* must be first: the library sees only this */
    size_t recordLength;
    char record[]; /* "LABEL|tocode|fromcode" */
} RecordingDescriptor;

static int instantiateCalls = 0;

/* The variant whose core has no init has no descriptors either. */
#if TEST_INIT != INIT_MISSING
static int32_t CORVID_CALL recordingExec(ConversionDescriptor *cd, char **inbuf, uint32_t *inbytesleft,
                                         char **outbuf, uint32_t *outbytesleft) {
    RecordingDescriptor *self = (RecordingDescriptor *)cd;
    if (inbuf == NULL) {
        return 0;
    }
    if (outbuf == NULL || *outbuf == NULL || *outbytesleft < self->recordLength) {
        cd->header.error = errorOutputFull;
        return -1;
    }
    memcpy(*outbuf, self->record, self->recordLength);
    *outbuf += self->recordLength;
    *outbytesleft -= (uint32_t)self->recordLength;
    if (*inbuf != NULL) {
        *inbuf += *inbytesleft;
    }
    *inbytesleft = 0;
    cd->header.error = 0;
    return 0;
}

static int32_t CORVID_CALL recordingClose(ConversionDescriptor *cd) {
    free(cd);
    return 0;
}

static ConversionDescriptor *CORVID_CALL recordingInit(ConverterCore *calledCore, const char *tocode,
                                                      const char *fromcode) {
#if TEST_INIT == INIT_MINUS_ONE
    (void)tocode;
    (void)fromcode;
    (void)recordingExec;
    (void)recordingClose;
    calledCore->header.error = errorStoredByFailingInit;
    return CORVID_FAILED_DESCRIPTOR;
#elif TEST_INIT == INIT_NULL
    (void)tocode;
    (void)fromcode;
    (void)recordingExec;
    (void)recordingClose;
    calledCore->header.error = errorStoredByFailingInit;
    return NULL;
#else
    static const char label[] = TEST_MODULE_LABEL;
    const size_t labelLength = sizeof label - 1;
    const size_t toLength = strlen(tocode);
    const size_t fromLength = strlen(fromcode);
    const size_t recordLength = labelLength + 1 + toLength + 1 + fromLength;
    RecordingDescriptor *self = (RecordingDescriptor *)malloc(sizeof *self + recordLength);
    if (self == NULL) {
        calledCore->header.error = errorNoMemory;
        return NULL;
    }
    self->base.header = calledCore->header;
    self->base.header.init = NULL;
    self->base.header.exec = recordingExec;
    self->base.header.close = recordingClose;
    self->base.header.error = 0;
    self->recordLength = recordLength;
    char *out = self->record;
    memcpy(out, label, labelLength);
    out += labelLength;
    *out++ = '|';
    memcpy(out, tocode, toLength);
    out += toLength;
    *out++ = '|';
    memcpy(out, fromcode, fromLength);
    calledCore->header.error = 0;
    return &self->base;
#endif
}
#endif /* TEST_INIT != INIT_MISSING */

static ConverterCore moduleCore = {{
    /* kind */ TEST_CORE_KIND,
    /* magic */ TEST_CORE_MAGIC,
    /* version */ TEST_CORE_VERSION,
    /* size */ sizeof(ConverterHeader),
#if TEST_INIT == INIT_MISSING
    /* init */ NULL,
#else
    /* init */ recordingInit,
#endif
    /* exec */ NULL,
    /* close */ NULL,
    /* error */ 0,
}};

#if TEST_ENTRY == ENTRY_SECOND_LEVEL || TEST_ENTRY == ENTRY_SECOND_NULL
static ConverterCore *CORVID_CALL secondLevelEntry(void) {
#if TEST_ENTRY == ENTRY_SECOND_LEVEL
    return &moduleCore;
#else
    (void)&moduleCore;
    return NULL;
#endif
}

/* ISO C has no cast between function and object pointers; the entry value
   carries the function's address in an object pointer's bytes. */
static void *secondLevelEntryValue(void) {
    ConverterSecondLevelEntry entry = secondLevelEntry;
    void *value = NULL;
    _Static_assert(sizeof entry == sizeof value, "the entry value must hold a function address");
    memcpy(&value, &entry, sizeof value);
    return value;
}
#endif

#if TEST_ENTRY != ENTRY_NONE
CORVID_MODULE_EXPORT void *CORVID_CALL instantiate(void) {
    ++instantiateCalls;
#if TEST_ENTRY == ENTRY_DIRECT
    return &moduleCore;
#elif TEST_ENTRY == ENTRY_NULL
    (void)&moduleCore;
    return NULL;
#else
    return secondLevelEntryValue();
#endif
}
#else
/* A similar name that the loader must not take for "instantiate"; it keeps
   the core referenced so that the variant builds without warnings. */
CORVID_MODULE_EXPORT void *CORVID_CALL instantiateCore(void) {
    ++instantiateCalls;
    return &moduleCore;
}
#endif

CORVID_MODULE_EXPORT int CORVID_CALL testModuleInstantiateCalls(void) { return instantiateCalls; }
