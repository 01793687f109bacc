/*
 * Builds a converter header around two callbacks that do no conversion. The constructor installs
 * them, and a test then presets the outcome fields. A call through the descriptor ends in a
 * callback, which counts it and leaves the preset numbers behind.
 */
#include "recording_descriptor.hpp"

#include <cerrno>

namespace corvid::test {
namespace {

// The cast works because base is the first member, so both objects share one address.
RecordingDescriptor &recorder(ConversionDescriptor *cd) noexcept {
    return *reinterpret_cast<RecordingDescriptor *>(cd);
}

std::int32_t CORVID_CALL recordExec(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft,
                                    char **outbuf, std::uint32_t *outbytesleft) {
    RecordingDescriptor &self = recorder(cd);
    ++self.execCalls;
    self.seenDescriptor = cd;
    self.seenInbuf = inbuf;
    self.seenInbytesleft = inbytesleft;
    self.seenOutbuf = outbuf;
    self.seenOutbytesleft = outbytesleft;
    // Written on every call, so the default 0 clears errno; recordClose writes it only on request.
    errno = self.execSetsErrno;
    cd->header.error = self.execRecordsError;
    return self.execResult;
}

std::int32_t CORVID_CALL recordClose(ConversionDescriptor *cd) {
    RecordingDescriptor &self = recorder(cd);
    ++self.closeCalls;
    if (self.closeSetsErrno) {
        errno = self.closeErrno;
    }
    cd->header.error = self.closeRecordsError;
    return self.closeResult;
}

} // namespace

RecordingDescriptor::RecordingDescriptor() noexcept {
    base.header.kind = CORVID_CONVERTER_KIND;
    base.header.magic = CORVID_CONVERTER_MAGIC;
    base.header.version = CORVID_CONVERTER_VERSION;
    base.header.size = sizeof(ConverterHeader);
    base.header.init = nullptr;
    base.header.exec = recordExec;
    base.header.close = recordClose;
    base.header.error = 0;
}

} // namespace corvid::test
