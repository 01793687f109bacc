/*
 * A program built as an MSVC user builds one: corvid/iconv.h with dllimport
 * declarations, linked against corvidiconv.lib, the DLL beside it. Exits 0
 * when every call reached the DLL and answered as documented.
 */
#include <stdio.h>

#include "corvid/iconv.h"

int main(void) {
    /* A name no locale directory holds, whatever is installed on the host. */
    IconvHandle cd = iconvOpen("CORVID-NO-SUCH-CODESET", "CORVID-NO-SUCH-CODESET-EITHER");
    if (cd != ICONV_INVALID_HANDLE || iconvError() != ICONV_EINVAL) {
        fprintf(stderr, "iconvOpen: handle %p, error %d\n", (void *)cd, (int)iconvError());
        return 1;
    }
    char *in = NULL;
    uint32_t left = 0;
    if (iConv(NULL, &in, &left, &in, &left) != -1 || iconvError() != ICONV_EBADF || iconvClose(NULL) != -1) {
        fprintf(stderr, "iConv/iconvClose on a null handle: error %d\n", (int)iconvError());
        return 1;
    }
    puts("corvidiconv.lib: all four functions reached");
    return 0;
}
