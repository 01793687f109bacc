/* consumer TO FROM TEXT: converts TEXT and prints the result and a line feed. */
#include <corvid/iconv.h>
#include <stdio.h>
#include <string.h>

/* Exits with 2 for a wrong argument count, 1 when the open, the conversion or the close fails, and
   0 otherwise. */
int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: consumer TO FROM TEXT\n");
        return 2;
    }
    IconvHandle cd = iconvOpen(argv[1], argv[2]);
    if (cd == ICONV_INVALID_HANDLE) {
        fprintf(stderr, "consumer: iconvOpen failed with %d\n", (int)iconvError());
        return 1;
    }
    char output[256];
    char *in = argv[3];
    char *out = output;
    uint32_t inLeft = (uint32_t)strlen(argv[3]);
    uint32_t outLeft = sizeof output;
    if (iConv(cd, &in, &inLeft, &out, &outLeft) == -1) {
        /* The error number is read before iconvClose, which might change it. */
        fprintf(stderr, "consumer: iConv failed with %d\n", (int)iconvError());
        iconvClose(cd);
        return 1;
    }
    /* iConv has moved out past the last byte written, so the distance from output is the result's
       length; the buffer has no terminating zero. */
    fwrite(output, 1, (size_t)(out - output), stdout);
    putchar('\n');
    return iconvClose(cd) == 0 ? 0 : 1;
}
