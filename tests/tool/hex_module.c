/*
 * hex_module.c - the hex converter (hex_converter.h) as a converter module.
 * Built a second time with HEX_MODULE_WITHOUT_ENTRY: a loadable library that
 * exports no "instantiate", for --explain to report.
 */
#include "hex_converter.h"

#ifndef HEX_MODULE_WITHOUT_ENTRY
CORVID_MODULE_EXPORT void *CORVID_CALL instantiate(void) { return hexConverterCore(); }
#else
CORVID_MODULE_EXPORT int hexModuleWithoutEntry(void) { return 1; }
#endif
