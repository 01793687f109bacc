#include "converters/conversion_calls.hpp"

#include "platform/platform.hpp"

namespace corvid {
namespace {

// A call with input to convert (neither `inbuf` nor `*inbuf` null: those
// are resets, which the converter handles) needs both counts and the
// output pointer, and an output buffer wherever it has room. Refusing the
// rest here covers every converter, a third-party module's included.
bool lacksPointerItNeeds(char **inbuf, const std::uint32_t *inbytesleft, char **outbuf,
                         const std::uint32_t *outbytesleft) noexcept {
    if (inbuf == nullptr || *inbuf == nullptr) {
        return false;
    }
    return inbytesleft == nullptr || outbuf == nullptr || outbytesleft == nullptr ||
           (*outbuf == nullptr && *outbytesleft != 0);
}

} // namespace

std::int32_t runConversion(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
                           std::uint32_t *outbytesleft) noexcept {
    const std::int32_t saved = platform::threadErrorNumber();
    if (!isUsableHandle(cd)) {
        platform::setThreadErrorNumber(ICONV_EBADF);
        return -1;
    }
    if (lacksPointerItNeeds(inbuf, inbytesleft, outbuf, outbytesleft)) {
        platform::setThreadErrorNumber(ICONV_EINVAL);
        return -1;
    }
    const std::int32_t result = cd->header.exec(cd, inbuf, inbytesleft, outbuf, outbytesleft);
    // The descriptor's own record wins over whatever the converter left in errno.
    platform::setThreadErrorNumber(result == -1 ? cd->header.error : saved);
    return result;
}

std::int32_t closeConversion(ConversionDescriptor *cd) noexcept {
    const std::int32_t saved = platform::threadErrorNumber();
    if (!isUsableHandle(cd)) {
        platform::setThreadErrorNumber(ICONV_EBADF);
        return -1;
    }
    const std::int32_t result = cd->header.close(cd);
    if (result != -1) {
        platform::setThreadErrorNumber(saved);
    }
    return result;
}

} // namespace corvid
