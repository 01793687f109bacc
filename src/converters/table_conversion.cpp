// The conversion calls of the table converters: what a call does with its
// counts, pointers and error numbers around the byte loop of a kernel.
#include "converters/conversion_calls.hpp"
#include "converters/table_kernels.hpp"

namespace corvid {
namespace {

TableConverter *asTable(ConversionDescriptor *cd) noexcept { return reinterpret_cast<TableConverter *>(cd); }

std::uint8_t *bytes(char *pointer) noexcept { return reinterpret_cast<std::uint8_t *>(pointer); }

void consume(char **inbuf, std::uint32_t *inbytesleft, char **outbuf, std::uint32_t *outbytesleft,
             std::uint32_t count) noexcept {
    *inbytesleft -= count;
    *outbytesleft -= count;
    *inbuf += count;
    *outbuf += count;
}

// A call with a null input pointer converts nothing, whatever the counts
// say, and records the thread's number as every call that began does.
std::int32_t resetCall(ConversionDescriptor *cd) noexcept {
    cd->header.error = platform::threadErrorNumber();
    return 0;
}

} // namespace

std::int32_t convertByTableUsing(PlainTableKernel kernel, ConversionDescriptor *cd, char **inbuf,
                                 std::uint32_t *inbytesleft, char **outbuf, std::uint32_t *outbytesleft) noexcept {
    if (cd == nullptr) {
        platform::setThreadErrorNumber(ICONV_EBADF);
        return -1;
    }
    if (inbuf == nullptr) {
        return 0;
    }
    if (*inbuf == nullptr) {
        return resetCall(cd); // no input to read: a table holds no state to reset
    }
    const bool outputTooSmall = *outbytesleft < *inbytesleft;
    const std::uint32_t count = outputTooSmall ? *outbytesleft : *inbytesleft;
    if (outputTooSmall) {
        platform::setThreadErrorNumber(ICONV_E2BIG);
    }
    char *const in = *inbuf;
    char *const out = *outbuf;
    consume(inbuf, inbytesleft, outbuf, outbytesleft, count);
    kernel(asTable(cd)->table.byteMap, bytes(in), bytes(out), count);
    cd->header.error = platform::threadErrorNumber();
    return outputTooSmall ? -1 : 0;
}

std::int32_t convertByTableWithMarkersUsing(MarkedTableKernel kernel, ConversionDescriptor *cd, char **inbuf,
                                            std::uint32_t *inbytesleft, char **outbuf,
                                            std::uint32_t *outbytesleft) noexcept {
    if (cd == nullptr) {
        platform::setThreadErrorNumber(ICONV_EBADF);
        return -1;
    }
    if (inbuf == nullptr) {
        return 0;
    }
    if (*inbuf == nullptr) {
        return resetCall(cd); // no input to read: a table holds no state to reset
    }
    const TableImage &table = asTable(cd)->table;
    bool failed = false;
    std::uint32_t count = *inbytesleft;
    if (*outbytesleft < *inbytesleft) {
        failed = true;
        count = *outbytesleft;
        // The first byte that does not fit decides between EILSEQ and E2BIG.
        const std::uint8_t firstLeftOver = table.byteMap[bytes(*inbuf)[count]];
        const bool invalid = table.invalidFlag != 0 && firstLeftOver == table.invalidMarker;
        platform::setThreadErrorNumber(invalid ? ICONV_EILSEQ : ICONV_E2BIG);
    }
    const MarkedRun run = kernel(table, bytes(*inbuf), bytes(*outbuf), count);
    if (run.converted < count) {
        failed = true;
        platform::setThreadErrorNumber(ICONV_EILSEQ);
    }
    consume(inbuf, inbytesleft, outbuf, outbytesleft, static_cast<std::uint32_t>(run.converted));
    cd->header.error = platform::threadErrorNumber();
    return failed ? -1 : static_cast<std::int32_t>(run.substituted);
}

} // namespace corvid
