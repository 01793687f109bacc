/* A DLL that gets the export names wrong the way a Windows build can: a
   __stdcall entry point (exported as "iconvOpen@8") and an internal helper
   that leaks out. The export check must reject it (its test is WILL_FAIL),
   which shows that the check can fail at all. */
#include <stdint.h>

__declspec(dllexport) void *__stdcall iconvOpen(const char *tocode, const char *fromcode) {
    (void)tocode;
    (void)fromcode;
    return (void *)(intptr_t)-1;
}

__declspec(dllexport) int32_t __cdecl iConv(void *cd, char **inbuf, uint32_t *inbytesleft, char **outbuf,
                                            uint32_t *outbytesleft) {
    (void)cd;
    (void)inbuf;
    (void)inbytesleft;
    (void)outbuf;
    (void)outbytesleft;
    return -1;
}

__declspec(dllexport) int32_t __cdecl iconvClose(void *cd) {
    (void)cd;
    return -1;
}

__declspec(dllexport) int32_t __cdecl iconvError(void) { return 0; }

__declspec(dllexport) int openConversion(void) { return 0; }
