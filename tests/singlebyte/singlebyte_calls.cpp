/*
 * Runs a converter's exec operation on laid-out buffers and records what the caller could observe
 * in a CallResult, so that two kernels can be compared with a single ==. A Descriptor is filled by
 * hand and can serve many calls, because the error field is reset before each one. Separate
 * buffers, plain or against guard pages, go through runCall. The shared-buffer variant repeats
 * those steps itself, since runCall fills the room just before the call and would wipe any input
 * overlapping it.
 */
#include "singlebyte_calls.hpp"

#include <algorithm>
#include <cstdio>

#include "kernels/guarded_bytes.hpp"
#include "kernels/kernel_buffers.hpp"

namespace corvid::singlebyte_test {
namespace {

// Fills the room before a call, so a stray write past the output shows up as a changed byte,
// unless it happens to write this same value.
constexpr std::uint8_t untouchedByte = 0xA5;

CallResult runCall(Descriptor &descriptor, std::uint8_t *in, std::size_t inSize, std::uint8_t *out,
                   std::size_t room) {
    ConversionDescriptor *cd = descriptor.get();
    cd->header.error = untouchedError;
    std::fill(out, out + room, untouchedByte);
    char *inPointer = reinterpret_cast<char *>(in);
    char *outPointer = reinterpret_cast<char *>(out);
    auto inLeft = static_cast<std::uint32_t>(inSize);
    auto outLeft = static_cast<std::uint32_t>(room);
    CallResult call;
    call.result = descriptor.exec()(cd, &inPointer, &inLeft, &outPointer, &outLeft);
    call.error = cd->header.error;
    call.consumed = inSize - inLeft;
    call.written = room - outLeft;
    // Checked separately from the counts: an exec that lowers a count without moving its pointer
    // equally far would otherwise go unnoticed.
    call.pointersFollowCounts = inPointer == reinterpret_cast<char *>(in) + call.consumed &&
                                outPointer == reinterpret_cast<char *>(out) + call.written;
    // With a room of 10 and 4 bytes written, a direct descriptor keeps 4 bytes here and any other
    // keeps all 10.
    call.room.assign(out, out + (descriptor.direct() ? call.written : room));
    return call;
}

} // namespace

Descriptor::Descriptor(const bundled::SingleByteCodeset &codeset, ConverterExecOperation operation, bool direct)
    : direct_(direct) {
    // Only the descriptor in use is filled: the direct one holds 1 KiB of
    // tables, and the tests build millions of descriptors.
    get()->header = ConverterHeader{};
    ConverterHeader &header = get()->header;
    header.kind = CORVID_CONVERTER_KIND;
    header.magic = CORVID_CONVERTER_MAGIC;
    header.version = CORVID_CONVERTER_VERSION;
    header.size = sizeof(ConverterHeader);
    header.exec = operation;
    if (direct) {
        bundled::buildDirectTables(directDescriptor_.tables, codeset);
    } else {
        // Only the address is stored, so the codeset must outlive this descriptor.
        descriptor_.codeset = &codeset;
    }
}

// Covers the half-open range from `from` to `to`, cut at the end of `bytes`: 41 0A with the range
// 0 to 5 gives "41 0A", and an empty range gives an empty string.
std::string hex(const Bytes &bytes, std::size_t from, std::size_t to) {
    std::string text;
    char digits[4];
    for (std::size_t i = from; i < std::min(to, bytes.size()); ++i) {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        text += (i == from ? "" : " ") + std::string(digits);
    }
    return text;
}

void PrintTo(const CallResult &call, std::ostream *os) {
    *os << "result " << call.result << ", error " << call.error << ", consumed " << call.consumed << ", written "
        << call.written << (call.pointersFollowCounts ? "" : ", pointers astray") << ", room "
        << hex(call.room, 0, std::min<std::size_t>(call.room.size(), 80))
        << (call.room.size() > 80 ? " ..." : "");
}

CallResult callExec(Descriptor &descriptor, const Bytes &input, std::size_t room, Layout layout) {
    test::AlignedBytes in(input.size(), layout.inputOffset);
    std::copy(input.begin(), input.end(), in.data());
    test::AlignedBytes out(room, layout.outputOffset);
    return runCall(descriptor, in.data(), input.size(), out.data(), room);
}

// Both inputAt + input.size() and outputAt + room must stay within bufferSize; nothing here checks
// it.
CallResult callExecInOneBuffer(Descriptor &descriptor, const Bytes &input, std::size_t inputAt, std::size_t outputAt,
                               std::size_t room, std::size_t bufferSize) {
    test::AlignedBytes buffer(bufferSize, 0);
    // The fill has to come before the copy, or it would erase the input.
    std::fill(buffer.data(), buffer.data() + bufferSize, untouchedByte);
    std::copy(input.begin(), input.end(), buffer.data() + inputAt);
    ConversionDescriptor *cd = descriptor.get();
    cd->header.error = untouchedError;
    char *inPointer = reinterpret_cast<char *>(buffer.data() + inputAt);
    char *outPointer = reinterpret_cast<char *>(buffer.data() + outputAt);
    auto inLeft = static_cast<std::uint32_t>(input.size());
    auto outLeft = static_cast<std::uint32_t>(room);
    CallResult call;
    call.result = descriptor.exec()(cd, &inPointer, &inLeft, &outPointer, &outLeft);
    call.error = cd->header.error;
    call.consumed = input.size() - inLeft;
    call.written = room - outLeft;
    call.pointersFollowCounts = inPointer == reinterpret_cast<char *>(buffer.data() + inputAt) + call.consumed &&
                                outPointer == reinterpret_cast<char *>(buffer.data() + outputAt) + call.written;
    // With outputAt 10, room 8 and 3 bytes written, bytes 13 to 17 are reset. Input lying there is
    // erased too, so a direct comparison says nothing about it.
    if (descriptor.direct()) {
        // Scratch the direct conversions may leave in the room is no result.
        std::fill(buffer.data() + outputAt + call.written, buffer.data() + outputAt + room, untouchedByte);
    }
    call.room.assign(buffer.data(), buffer.data() + bufferSize);
    return call;
}

bool callExecAtGuards(Descriptor &descriptor, const Bytes &input, std::size_t room, bool inFront, CallResult &call) {
    const auto guard = inFront ? test::GuardedBytes::Guard::inFront : test::GuardedBytes::Guard::behind;
    // The lambda stores the result through the reference, so `call` is meaningful only when this
    // returns true.
    return test::callAtGuards(input, room, guard,
                              [&](std::uint8_t *in, std::size_t size, std::uint8_t *out, std::size_t space) {
                                  call = runCall(descriptor, in, size, out, space);
                              });
}

} // namespace corvid::singlebyte_test
