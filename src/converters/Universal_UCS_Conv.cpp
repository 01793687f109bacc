// Placeholder until the chain through UCS-2 lands: the fallback fails and
// leaves the error number where the search ended.
#include "converters/Universal_UCS_Conv.hpp"

#include "interface/conversion_calls.hpp"

namespace corvid {
namespace {

ConversionDescriptor *CORVID_CALL failingInit(ConverterCore *, const char *, const char *) {
    return failedHandle();
}

ConverterCore core{};

} // namespace

ConverterCore *universalCore() noexcept {
    core.header.kind = CORVID_CONVERTER_KIND;
    core.header.magic = CORVID_CONVERTER_MAGIC;
    core.header.version = CORVID_CONVERTER_VERSION;
    core.header.size = sizeof(ConverterHeader);
    core.header.init = failingInit;
    return &core;
}

} // namespace corvid
