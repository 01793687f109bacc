/*
 * Runs a single exec operation on buffers laid out by the caller and records everything the call
 * changed: result, error field, counts, pointers and output bytes. Each entry point lays out the
 * memory, and prepare supplies a descriptor whose error field holds a known value. The exec then
 * works on local copies of the pointers and counts, and consumed and written come from how far
 * those counts dropped. Two entry points share runCall; the one-buffer call repeats its steps,
 * because there the input and the room lie in the same block.
 */
#include "utf8_calls.hpp"

#include <algorithm>

#include "kernels/guarded_bytes.hpp"
#include "kernels/kernel_buffers.hpp"

namespace corvid::utf8_test {
namespace {

// Fills the room before a call, so that bytes an exec leaves alone are equal in two runs and whole
// buffers can be compared.
constexpr std::uint8_t untouchedByte = 0xA5;

// A descriptor for one call, and the exec it runs.
struct Prepared {
    // Shared ownership keeps the descriptor alive until the exec that works on it has returned.
    std::shared_ptr<ConversionDescriptor> descriptor;
    ConverterExecOperation exec;
};

Prepared prepare(const CallSubject &subject) {
    std::shared_ptr<ConversionDescriptor> descriptor =
        subject.fresh ? subject.fresh() : std::make_shared<ConversionDescriptor>();
    // Set after the maker has run, so that an exec which leaves the field alone reports this value
    // whatever the maker put there.
    descriptor->header.error = untouchedError;
    return {descriptor, subject.fresh ? descriptor->header.exec : subject.exec};
}

CallResult runCall(const CallSubject &subject, std::uint8_t *in, std::size_t inSize, std::uint8_t *out,
                   std::size_t room) {
    const Prepared prepared = prepare(subject);
    ConversionDescriptor &cd = *prepared.descriptor;
    const ConverterExecOperation exec = prepared.exec;
    std::fill(out, out + room, untouchedByte);
    char *inPointer = reinterpret_cast<char *>(in);
    char *outPointer = reinterpret_cast<char *>(out);
    auto inLeft = static_cast<std::uint32_t>(inSize);
    auto outLeft = static_cast<std::uint32_t>(room);
    CallResult call;
    call.result = exec(&cd, &inPointer, &inLeft, &outPointer, &outLeft);
    call.error = cd.header.error;
    call.consumed = inSize - inLeft;
    call.written = room - outLeft;
    // A pointer and its count must tell the same story: with a room of 10 and outLeft at 7,
    // written is 3 and outPointer has to stand at out + 3.
    call.pointersFollowCounts = inPointer == reinterpret_cast<char *>(in) + call.consumed &&
                                outPointer == reinterpret_cast<char *>(out) + call.written;
    // If an exec leaves outLeft above the room, the subtraction wraps to a huge written; the
    // minimum keeps this copy inside the buffer while written still shows the wrong figure.
    call.output.assign(out, out + std::min(call.written, room));
    return call;
}

} // namespace

void PrintTo(const CallResult &call, std::ostream *os) {
    *os << "result " << call.result << ", error " << call.error << ", consumed " << call.consumed << ", written "
        << call.written << (call.pointersFollowCounts ? "" : ", pointers astray") << ", output "
        << hex(call.output, 0, call.output.size());
}

CallResult callExec(const CallSubject &exec, const Bytes &input, std::size_t room, Layout layout) {
    test::AlignedBytes in(input.size(), layout.inputOffset);
    std::copy(input.begin(), input.end(), in.data());
    test::AlignedBytes out(room, layout.outputOffset);
    return runCall(exec, in.data(), input.size(), out.data(), room);
}

CallResult callExecInOneBuffer(const CallSubject &subject, const Bytes &input, std::size_t inputAt,
                               std::size_t outputAt, std::size_t bufferSize, Bytes &buffer) {
    test::AlignedBytes bytes(bufferSize, 0);
    std::fill(bytes.data(), bytes.data() + bufferSize, untouchedByte);
    std::copy(input.begin(), input.end(), bytes.data() + inputAt);
    const Prepared prepared = prepare(subject);
    ConversionDescriptor &cd = *prepared.descriptor;
    const ConverterExecOperation exec = prepared.exec;
    char *inPointer = reinterpret_cast<char *>(bytes.data() + inputAt);
    char *outPointer = reinterpret_cast<char *>(bytes.data() + outputAt);
    auto inLeft = static_cast<std::uint32_t>(input.size());
    // The room runs to the end of the buffer, so outputAt must not exceed bufferSize or this
    // wraps.
    auto outLeft = static_cast<std::uint32_t>(bufferSize - outputAt);
    CallResult call;
    call.result = exec(&cd, &inPointer, &inLeft, &outPointer, &outLeft);
    call.error = cd.header.error;
    call.consumed = input.size() - inLeft;
    call.written = bufferSize - outputAt - outLeft;
    call.pointersFollowCounts = inPointer == reinterpret_cast<char *>(bytes.data() + inputAt + call.consumed) &&
                                outPointer == reinterpret_cast<char *>(bytes.data() + outputAt + call.written);
    // The whole buffer is taken, not only the output, because an overlapping call may also change
    // input bytes.
    buffer.assign(bytes.data(), bytes.data() + bufferSize);
    call.output.assign(buffer.begin() + static_cast<std::ptrdiff_t>(outputAt),
                       buffer.begin() + static_cast<std::ptrdiff_t>(outputAt + call.written));
    return call;
}

bool callExecAtGuards(const CallSubject &exec, const Bytes &input, std::size_t room, bool inFront,
                      CallResult &call) {
    const auto guard = inFront ? test::GuardedBytes::Guard::inFront : test::GuardedBytes::Guard::behind;
    return test::callAtGuards(input, room, guard,
                              [&](std::uint8_t *in, std::size_t size, std::uint8_t *out, std::size_t space) {
                                  // The result leaves through the reference, since the return
                                  // value only says whether the guarded call could be made.
                                  call = runCall(exec, in, size, out, space);
                              });
}

} // namespace corvid::utf8_test
