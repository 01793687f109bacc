/*
 * A program as MinGW builds it against GNU libiconv, whose iconv.h renames
 * iconv_open, iconv and iconv_close to libiconv_open, libiconv and
 * libiconv_close: it imports those names, here from corvidiconv-posix.dll,
 * and reads errno of the C runtime both use. Exit status 0 when every
 * check holds; each failure is printed.
 */
#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef void *iconv_t;
__declspec(dllimport) iconv_t libiconv_open(const char *tocode, const char *fromcode);
__declspec(dllimport) size_t libiconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                                      size_t *outbytesleft);
__declspec(dllimport) int libiconv_close(iconv_t cd);
__declspec(dllimport) iconv_t iconv_open(const char *tocode, const char *fromcode);
__declspec(dllimport) int iconv_close(iconv_t cd);

static int failures = 0;

static void check(int holds, const char *what) {
    if (!holds) {
        printf("FAIL: %s\n", what);
        ++failures;
    }
}

/* Converts `text` and compares: the output, the result and, after a failure, errno. */
static void convert(const char *to, const char *from, const char *text, const char *expected, size_t result,
                    int expectedErrno) {
    char output[64];
    char input[64];
    char *in = input;
    char *out = output;
    size_t inLeft = strlen(text);
    size_t outLeft = sizeof output;
    size_t got;
    iconv_t cd = libiconv_open(to, from);
    if (cd == (iconv_t)(intptr_t)-1) {
        printf("FAIL: libiconv_open(%s, %s), errno %d\n", to, from, errno);
        ++failures;
        return;
    }
    memcpy(input, text, inLeft);
    errno = 0;
    got = libiconv(cd, &in, &inLeft, &out, &outLeft);
    if (got != result || (got == (size_t)-1 && errno != expectedErrno) || (size_t)(out - output) != strlen(expected) ||
        memcmp(output, expected, strlen(expected)) != 0) {
        printf("FAIL: %s from %s: result %d, errno %d, %d bytes\n", to, from, (int)got, errno, (int)(out - output));
        ++failures;
    }
    check(libiconv_close(cd) == 0, "libiconv_close");
}

int main(void) {
    iconv_t plain;
    convert("ISO-8859-1", "UTF-8", "caf\xC3\xA9", "caf\xE9", 0, 0);
    convert("ASCII//TRANSLIT", "UTF-8", "\xE2\x82\xAC \xC3\xA9", "EUR e", 2, 0);
    convert("ISO-8859-1", "UTF-8", "1 \xE2\x82\xAC", "1 ", (size_t)-1, EILSEQ);
    convert("ISO-8859-1", "UTF-8", "a\xC3", "a", (size_t)-1, EINVAL);
    errno = 0;
    check(libiconv_open("NO-SUCH-CODESET", "UTF-8") == (iconv_t)(intptr_t)-1 && errno == EINVAL,
          "an unknown pair gives EINVAL");
    errno = 0;
    check(libiconv_close((iconv_t)(intptr_t)-1) == -1 && errno == EBADF, "a bad handle gives EBADF");
    plain = iconv_open("UTF-8", "CP1252");
    check(plain != (iconv_t)(intptr_t)-1, "iconv_open is there too");
    if (plain != (iconv_t)(intptr_t)-1) {
        check(iconv_close(plain) == 0, "iconv_close");
    }
    printf("%s\n", failures == 0 ? "every check held" : "some checks failed");
    return failures == 0 ? 0 : 1;
}
