// The C++ twin of shared_library_client.c: the same command line and the
// same output, built as strict C++ against the public headers and linked
// against the shared library alone. Comparing the two outputs shows that C
// and C++ agree on the header layout and on how to call the library.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "corvid/converter.h"
#include "corvid/iconv.h"

namespace {

// base has to stay first, since the callbacks cast the descriptor pointer back to this type.
struct CountingDescriptor {
    ConversionDescriptor base;
    char **expectedInbuf = nullptr;
    std::uint32_t *expectedOutbytesleft = nullptr;
    int argumentsMatched = 0;
    int closeCalls = 0;
};

extern "C" std::int32_t CORVID_CALL countingExec(ConversionDescriptor *cd, char **inbuf, std::uint32_t *,
                                                 char **, std::uint32_t *outbytesleft) {
    auto *self = reinterpret_cast<CountingDescriptor *>(cd);
    // Compares addresses, not contents: 1 means the library passed on the caller's own pointers
    // rather than pointers to copies.
    self->argumentsMatched = inbuf == self->expectedInbuf && outbytesleft == self->expectedOutbytesleft;
    errno = ICONV_E2BIG; // the library must report the field below instead
    cd->header.error = ICONV_EILSEQ;
    return -1;
}

extern "C" std::int32_t CORVID_CALL countingClose(ConversionDescriptor *cd) {
    ++reinterpret_cast<CountingDescriptor *>(cd)->closeCalls;
    return 0;
}

void printLayout() {
    auto u = [](std::size_t value) { return static_cast<unsigned>(value); };
    std::printf("layout %u %u %u %u %u %u %u %u %u\n", u(sizeof(ConverterHeader)), u(offsetof(ConverterHeader, kind)),
                u(offsetof(ConverterHeader, magic)), u(offsetof(ConverterHeader, version)),
                u(offsetof(ConverterHeader, size)), u(offsetof(ConverterHeader, init)),
                u(offsetof(ConverterHeader, exec)), u(offsetof(ConverterHeader, close)),
                u(offsetof(ConverterHeader, error)));
}

void driveOwnDescriptor() {
    CountingDescriptor own{};
    // Positional, so the values must follow the member order of ConverterHeader; the null is init.
    own.base.header = {CORVID_CONVERTER_KIND, CORVID_CONVERTER_MAGIC, CORVID_CONVERTER_VERSION,
                       sizeof(ConverterHeader), nullptr, countingExec, countingClose, 0};
    // One byte serves as input and output, since countingExec never reads or writes through the
    // buffers.
    char input[1] = {'a'};
    char *in = input;
    char *out = input;
    std::uint32_t inLeft = 1;
    std::uint32_t outLeft = 1;
    own.expectedInbuf = &in;
    own.expectedOutbytesleft = &outLeft;
    const std::int32_t result = iConv(&own.base, &in, &inLeft, &out, &outLeft);
    // Read before iconvClose, so that the number printed is the one iConv left.
    const std::int32_t error = iconvError();
    const std::int32_t closed = iconvClose(&own.base);
    std::printf("own %d %d %d %d %d\n", result, error, own.argumentsMatched, closed, own.closeCalls);
}

std::vector<char> fromHex(std::string_view hex) {
    // Expects hex digits only. Setting bit 0x20 folds upper case to lower, so 'A' and 'a' both
    // give 10.
    auto value = [](char digit) { return digit <= '9' ? digit - '0' : (digit | 0x20) - 'a' + 10; };
    std::vector<char> bytes;
    // Takes whole pairs: "7a" gives 7 * 16 + 10 = 122, an odd last digit is dropped, and "-" gives
    // no bytes.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(value(hex[i]) * 16 + value(hex[i + 1])));
    }
    return bytes;
}

void convert(IconvHandle cd, std::string_view hex, std::uint32_t space) {
    // Exactly sized, so that a sanitizer sees any access past either end.
    std::vector<char> input = fromHex(hex);
    std::vector<char> output(space);
    char *in = input.data();
    char *out = output.data();
    auto inLeft = static_cast<std::uint32_t>(input.size());
    std::uint32_t outLeft = space;
    const std::int32_t result = iConv(cd, &in, &inLeft, &out, &outLeft);
    const std::int32_t error = iconvError();
    // iConv advances out, so its distance from the start is what was written; "-" keeps the field
    // visible when that is nothing. With an upper-casing table, 7a2161 and room for 2 print 5a21.
    std::string written = out == output.data() ? "-" : "";
    for (const char *byte = output.data(); byte != out; ++byte) {
        char digits[3];
        // Going through unsigned char keeps a byte such as 0x80 at two digits where char is
        // signed; digits holds those two and the terminator.
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(static_cast<unsigned char>(*byte)));
        written += digits;
    }
    std::printf("conv %d %d %u %u %s\n", result, error, inLeft, outLeft, written.c_str());
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TOCODE FROMCODE [HEXINPUT OUTSPACE]...\n", argv[0]);
        return 2;
    }
    printLayout();
    driveOwnDescriptor();
    errno = 0;
    const IconvHandle cd = iconvOpen(argv[1], argv[2]);
    if (cd == ICONV_INVALID_HANDLE || cd == nullptr) {
        std::printf("open fail %d\n", iconvError());
        // A refused open is a reported result, so the exit code stays 0.
        return 0;
    }
    std::printf("open ok\n");
    // The arguments after the two names come in pairs; a single one left over is ignored.
    for (int i = 3; i + 1 < argc; i += 2) {
        convert(cd, argv[i], static_cast<std::uint32_t>(std::strtoul(argv[i + 1], nullptr, 10)));
    }
    // Closed in a statement of its own because the evaluation order of printf's arguments is
    // unspecified, and iconvError must run after the close.
    const std::int32_t closed = iconvClose(cd);
    std::printf("close %d %d\n", closed, iconvError());
    return 0;
}
