/*
 * hex_converter.h - a small multi-byte converter for the tool's tests.
 *
 * "HEX" to "BYTES" decodes pairs of hex digits ("4a" gives the byte 0x4A)
 * and passes over line feeds. A lone digit at the end of the input is an
 * incomplete character (EINVAL), so a pair split between two reads shows
 * whether the caller carries the tail over; any other byte, or a digit
 * followed by a non-digit, is refused (EILSEQ) with the input left at the
 * pair. "BYTES" to "HEX" encodes each byte as two lower-case digits, so the
 * output is twice the input and E2BIG comes easily.
 *
 * The same code is built into a converter module (hex_module.c) and linked
 * into the in-process tests, which call the core's init directly.
 */
#ifndef CORVID_TEST_HEX_CONVERTER_H
#define CORVID_TEST_HEX_CONVERTER_H

#include "corvid/converter.h"

#ifdef __cplusplus
extern "C" {
#endif

ConverterCore *hexConverterCore(void);

#ifdef __cplusplus
}
#endif

#endif
