// The four functions the library exports, and nothing else.
#include "corvid/iconv.h"

#include "converters/conversion_calls.hpp"
#include "open/open_conversion.hpp"
#include "platform/platform.hpp"

extern "C" {

// Thin C-linkage wrappers pass arguments and results through unchanged, the handle from iconvOpen
// serving later iConv calls until iconvClose.
CORVID_ICONV_EXPORT IconvHandle CORVID_ICONV_API iconvOpen(const char *tocode, const char *fromcode) {
    return corvid::openConversion(tocode, fromcode);
}

CORVID_ICONV_EXPORT int32_t CORVID_ICONV_API iConv(IconvHandle cd, char **inbuf, uint32_t *inbytesleft,
                                                   char **outbuf, uint32_t *outbytesleft) {
    return corvid::runConversion(cd, inbuf, inbytesleft, outbuf, outbytesleft);
}

CORVID_ICONV_EXPORT int32_t CORVID_ICONV_API iconvClose(IconvHandle cd) { return corvid::closeConversion(cd); }

// The number belongs to the calling thread, so a failure has to be looked up on the thread where
// it happened.
CORVID_ICONV_EXPORT int32_t CORVID_ICONV_API iconvError(void) { return corvid::platform::threadErrorNumber(); }

} // extern "C"
