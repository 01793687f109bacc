/* The header layout as a C compiler for 32-bit Windows lays it out; the
   header's own _Static_asserts run here in C as well. */
#include <stddef.h>
#include <stdint.h>

#include "corvid/converter.h"

_Static_assert(sizeof(ConverterHeader) == 28, "ConverterHeader is 28 bytes in C too");
_Static_assert(offsetof(ConverterHeader, error) == 24, "error at 24 in C too");

const uint32_t corvidCLayout[10] = {
    sizeof(ConverterHeader),           offsetof(ConverterHeader, kind),  offsetof(ConverterHeader, magic),
    offsetof(ConverterHeader, version), offsetof(ConverterHeader, size), offsetof(ConverterHeader, init),
    offsetof(ConverterHeader, exec),   offsetof(ConverterHeader, close), offsetof(ConverterHeader, error),
    sizeof(ConverterCore)};
