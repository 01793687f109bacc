// The chain through UCS-2. A first step converts the caller's input into
// UCS-2 in an intermediate buffer; a second step converts that buffer into
// the caller's output. Both steps are ordinary conversions opened through
// openConversion, so each may be a module or a table found on the search
// path, and both are driven through the bodies of iConv and iconvClose.
#include "converters/Universal_UCS_Conv.hpp"

#include <atomic>
#include <cstdint>

#include "interface/conversion_calls.hpp"
#include "open/open_conversion.hpp"
#include "platform/platform.hpp"

namespace corvid {
namespace {

// Every input byte yields at most one UCS-2 character of two bytes, so a
// buffer of twice `capacity` bytes holds the first step's output for any
// call of up to `capacity` input bytes.
constexpr std::uint32_t initialCapacity = 4096;
// Inputs from here on would need a buffer whose size does not fit 32 bits.
constexpr std::uint32_t largestCapacity = UINT32_C(0x7FFFFFFF);

struct UniversalUcsConverter {
    ConversionDescriptor base;
    ConversionDescriptor *fromUcsDescriptor; // second step: UCS-2 to the target
    ConversionDescriptor *toUcsDescriptor;   // first step: the source to UCS-2
    char *buffer;                            // 2 * capacity bytes; null after a failed growth
    std::uint32_t capacity;
    char *pendingData;          // intermediate bytes the second step has not converted yet
    std::uint32_t pendingCount;
    bool firstStepUntouched;    // no call has converted yet: the first step is in its initial state
};

UniversalUcsConverter *asUniversal(ConversionDescriptor *cd) noexcept {
    return reinterpret_cast<UniversalUcsConverter *>(cd);
}

ConversionDescriptor *CORVID_CALL initUniversal(ConverterCore *core, const char *tocode, const char *fromcode);
std::int32_t CORVID_CALL convertUniversal(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft,
                                          char **outbuf, std::uint32_t *outbytesleft);
std::int32_t CORVID_CALL closeUniversal(ConversionDescriptor *cd);

// The core's constant fields never change, so they are set once, here,
// rather than rewritten by every open: concurrent opens would otherwise
// race on them. Only `error` changes, and it is read and written atomically
// because every open in every thread writes it.
ConverterCore universal = {{
    CORVID_CONVERTER_KIND,
    CORVID_CONVERTER_MAGIC,
    CORVID_CONVERTER_VERSION,
    sizeof(ConverterHeader),
    initUniversal,
    convertUniversal,
    closeUniversal,
    0,
}};

void recordCoreError(ConverterCore *core, std::int32_t errorNumber) noexcept {
    std::atomic_ref<std::int32_t>(core->header.error).store(errorNumber, std::memory_order_relaxed);
}

// Field by field: a copy of the whole record would read `error` without the
// atomic access that other threads' opens rely on.
ConverterHeader copyOfCoreHeader(ConverterCore *core) noexcept {
    const ConverterHeader &source = core->header;
    ConverterHeader header{};
    header.kind = source.kind;
    header.magic = source.magic;
    header.version = source.version;
    header.size = source.size;
    header.init = source.init;
    header.exec = source.exec;
    header.close = source.close;
    header.error = std::atomic_ref<std::int32_t>(core->header.error).load(std::memory_order_relaxed);
    return header;
}

// One ending for every failure of init: what was opened is closed again.
ConversionDescriptor *failInit(ConverterCore *core, UniversalUcsConverter *converter) noexcept {
    if (converter->toUcsDescriptor != failedHandle()) {
        closeConversion(converter->toUcsDescriptor);
    }
    if (converter->fromUcsDescriptor != failedHandle()) {
        closeConversion(converter->fromUcsDescriptor);
    }
    platform::release(converter);
    recordCoreError(core, platform::threadErrorNumber());
    return failedHandle();
}

ConversionDescriptor *CORVID_CALL initUniversal(ConverterCore *core, const char *tocode, const char *fromcode) {
    auto *converter = static_cast<UniversalUcsConverter *>(platform::allocate(sizeof(UniversalUcsConverter)));
    if (converter == nullptr) {
        platform::setThreadErrorNumber(ICONV_ENOMEM);
        recordCoreError(core, ICONV_ENOMEM);
        return failedHandle();
    }
    converter->fromUcsDescriptor = failedHandle();
    converter->toUcsDescriptor = failedHandle();

    converter->toUcsDescriptor = openConversion("UCS-2", fromcode);
    if (converter->toUcsDescriptor == failedHandle()) {
        return failInit(core, converter);
    }
    // A modifier on the target travels with tocode; that open judges it.
    converter->fromUcsDescriptor = openConversion(tocode, "UCS-2");
    if (converter->fromUcsDescriptor == failedHandle()) {
        return failInit(core, converter);
    }
    converter->buffer = static_cast<char *>(platform::allocate(std::size_t{2} * initialCapacity));
    if (converter->buffer == nullptr) {
        platform::setThreadErrorNumber(ICONV_ENOMEM);
        return failInit(core, converter);
    }
    converter->pendingData = converter->buffer;
    converter->capacity = initialCapacity;
    converter->pendingCount = 0;
    converter->firstStepUntouched = true;
    converter->base.header = copyOfCoreHeader(core);
    recordCoreError(core, platform::threadErrorNumber());
    return &converter->base;
}

// Makes room for a first step over `inputCount` bytes. The old contents are
// not carried over. False, with the error number set, when there is none.
bool ensureBuffer(UniversalUcsConverter &converter, std::uint32_t inputCount) noexcept {
    if (inputCount <= converter.capacity && converter.buffer != nullptr) {
        return true;
    }
    if (inputCount > largestCapacity) {
        platform::setThreadErrorNumber(ICONV_ENOMEM); // the buffer it needs does not fit 32 bits
        return false;
    }
    // After a failed growth the buffer is missing; a later call allocates anew.
    const std::uint32_t capacity = inputCount > converter.capacity ? inputCount : converter.capacity;
    platform::release(converter.buffer);
    converter.buffer = static_cast<char *>(platform::allocate(std::size_t{2} * capacity));
    converter.pendingData = converter.buffer;
    converter.pendingCount = 0;
    if (converter.buffer == nullptr) {
        platform::setThreadErrorNumber(ICONV_ENOMEM);
        return false;
    }
    converter.capacity = capacity;
    return true;
}

std::int32_t CORVID_CALL convertUniversal(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft,
                                          char **outbuf, std::uint32_t *outbytesleft) {
    if (!isUsableHandle(cd)) {
        platform::setThreadErrorNumber(ICONV_EBADF);
        return -1;
    }
    if (inbuf == nullptr) {
        return 0; // nothing converted; pending bytes stay pending
    }
    UniversalUcsConverter &converter = *asUniversal(cd);
    auto fail = [&]() {
        cd->header.error = platform::threadErrorNumber();
        return -1;
    };

    std::int32_t total = 0;
    if (converter.pendingCount > 0) {
        const std::int32_t flushed = runConversion(converter.fromUcsDescriptor, &converter.pendingData,
                                                   &converter.pendingCount, outbuf, outbytesleft);
        if (flushed == -1) {
            return fail(); // the caller's input is untouched
        }
        total = flushed;
    }
    if (!ensureBuffer(converter, *inbytesleft)) {
        return fail();
    }

    char *const inputStart = *inbuf;
    const std::uint32_t inputCount = *inbytesleft;
    const bool firstStepWasUntouched = converter.firstStepUntouched;
    converter.firstStepUntouched = false;
    const std::uint32_t bufferSize = 2 * converter.capacity;
    char *intermediate = converter.buffer;
    std::uint32_t intermediateSpace = bufferSize;
    const std::int32_t first = runConversion(converter.toUcsDescriptor, inbuf, inbytesleft, &intermediate,
                                             &intermediateSpace);
    if (first != -1) {
        total += first;
    }
    // Whatever the first step wrote is passed on, even when it failed.
    const std::uint32_t written = bufferSize - intermediateSpace;
    converter.pendingData = converter.buffer;
    converter.pendingCount = written;
    const std::int32_t second = runConversion(converter.fromUcsDescriptor, &converter.pendingData,
                                              &converter.pendingCount, outbuf, outbytesleft);
    if (second == -1) {
        // The second step stopped early (the output is full, or a character
        // has no form in the target). Rewind the caller's input to just after
        // the characters whose intermediate form reached the output, by
        // running the first step again with room for exactly those bytes.
        // The intermediate bytes not converted are dropped: the rewound input
        // yields them again on the next call, so no character reaches the
        // output twice and none is lost. The call reports the second step's
        // own error number, not the one the rerun leaves.
        // A first step with a state (a byte-order mark read, a shift) must
        // start the rerun in the state the first run started in. That is
        // known only for the first call, the initial state, which a reset
        // restores; a mark's byte order, the usual such state, does not
        // change after the first call anyway.
        const std::int32_t secondError = platform::threadErrorNumber();
        if (firstStepWasUntouched) {
            runConversion(converter.toUcsDescriptor, nullptr, nullptr, nullptr, nullptr);
        }
        *inbuf = inputStart;
        *inbytesleft = inputCount;
        intermediate = converter.buffer;
        intermediateSpace = written - converter.pendingCount;
        runConversion(converter.toUcsDescriptor, inbuf, inbytesleft, &intermediate, &intermediateSpace);
        converter.pendingData = converter.buffer;
        converter.pendingCount = 0;
        platform::setThreadErrorNumber(secondError);
        return fail();
    }
    total += second;
    cd->header.error = platform::threadErrorNumber();
    return first == -1 ? -1 : total;
}

std::int32_t CORVID_CALL closeUniversal(ConversionDescriptor *cd) {
    if (!isUsableHandle(cd)) {
        platform::setThreadErrorNumber(ICONV_EBADF);
        return -1;
    }
    UniversalUcsConverter *converter = asUniversal(cd);
    // Both inner conversions are closed whatever the first close gives.
    const bool fromClosed = closeConversion(converter->fromUcsDescriptor) != -1;
    const bool toClosed = closeConversion(converter->toUcsDescriptor) != -1;
    platform::release(converter->buffer);
    platform::release(converter);
    return fromClosed && toClosed ? 0 : -1;
}

} // namespace

ConverterCore *universalCore() noexcept { return &universal; }

} // namespace corvid
