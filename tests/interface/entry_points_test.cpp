// iConv and iconvClose: the handle test, the call through the descriptor,
// and the error number carried between the descriptor and the thread.
#include <cerrno>
#include <cstdint>
#include <ostream>

#include <gtest/gtest.h>

#include "corvid/iconv.h"
#include "recording_descriptor.hpp"

namespace corvid::test {
namespace {

// Calls iConv, iconvClose and iconvError with bad handles and with a RecordingDescriptor, whose
// fields set what exec and close return and show what they were given. Tests that check the error
// number set errno first, so a number kept for the caller can be told from one the call left
// behind. Bad handles and missing pointers must be refused before exec runs; other calls must
// reach exec or close once and hand back its result. This value has to differ from the error
// numbers in the tables, or a restored errno would look like a reported one.
constexpr std::int32_t callerErrno = 4711; // a value no converter uses

// ---- Handles that are refused ------------------------------------------------

struct RefusedHandle {
    // Also becomes the last part of the test's name, so it must be unique within its table and
    // made of letters, digits and underscores.
    const char *name;
    IconvHandle handle;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it, a failure would show the row's raw bytes.
void PrintTo(const RefusedHandle &row, std::ostream *os) { *os << row.name; }

class RefusedHandles : public ::testing::TestWithParam<RefusedHandle> {};

// A refused handle is never dereferenced: a -1 handle would fault if it were,
// and the argument pointers must come back exactly as they went in.
TEST_P(RefusedHandles, ConversionGivesEbadfAndTouchesNothing) {
    char input[2] = {'a', 'b'};
    // Differs from the input bytes, so even a single converted or copied byte would show in the
    // checks below.
    char output[2] = {'x', 'y'};
    char *in = input;
    char *out = output;
    std::uint32_t inLeft = 2;
    std::uint32_t outLeft = 2;
    errno = callerErrno;
    EXPECT_EQ(iConv(GetParam().handle, &in, &inLeft, &out, &outLeft), -1);
    EXPECT_EQ(iconvError(), ICONV_EBADF);
    EXPECT_EQ(in, input);
    EXPECT_EQ(out, output);
    EXPECT_EQ(inLeft, 2u);
    EXPECT_EQ(outLeft, 2u);
    EXPECT_EQ(output[0], 'x');
    EXPECT_EQ(output[1], 'y');
}

TEST_P(RefusedHandles, ConversionWithNullArgumentsGivesEbadf) {
    errno = callerErrno;
    // On a live descriptor a null inbuf is a reset and reaches exec. Here the handle is judged
    // first, so the result is EBADF and not a successful reset.
    EXPECT_EQ(iConv(GetParam().handle, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(iconvError(), ICONV_EBADF);
}

TEST_P(RefusedHandles, CloseGivesEbadf) {
    errno = callerErrno;
    EXPECT_EQ(iconvClose(GetParam().handle), -1);
    EXPECT_EQ(iconvError(), ICONV_EBADF);
}

// The two values a caller can hold without an open converter: a null pointer, and what iconvOpen
// returns when it fails.
INSTANTIATE_TEST_SUITE_P(EntryPoints, RefusedHandles,
                         ::testing::Values(RefusedHandle{"Null", nullptr},
                                           RefusedHandle{"AllBitsSet", ICONV_INVALID_HANDLE}),
                         [](const auto &row) { return std::string(row.param.name); });

// ---- iConv ---------------------------------------------------------------------

TEST(IConv, PassesItsArgumentsToExecUnchangedAndCallsItOnce) {
    RecordingDescriptor descriptor;
    // A null *inbuf makes the call a reset, so the check for missing pointers cannot stop it
    // before exec.
    char *in = nullptr;
    char *out = nullptr;
    std::uint32_t inLeft = 0;
    std::uint32_t outLeft = 0;
    // A value other than 0 or -1, so the result can only have come from exec.
    descriptor.execResult = 7;
    EXPECT_EQ(iConv(descriptor.handle(), &in, &inLeft, &out, &outLeft), 7);
    EXPECT_EQ(descriptor.execCalls, 1);
    EXPECT_EQ(descriptor.closeCalls, 0);
    EXPECT_EQ(descriptor.seenDescriptor, descriptor.handle());
    // The addresses of the caller's own variables are compared. If iConv passed copies, a
    // converter's progress through the buffers would not reach the caller.
    EXPECT_EQ(descriptor.seenInbuf, &in);
    EXPECT_EQ(descriptor.seenInbytesleft, &inLeft);
    EXPECT_EQ(descriptor.seenOutbuf, &out);
    EXPECT_EQ(descriptor.seenOutbytesleft, &outLeft);
}

TEST(IConv, PassesANullInbufThrough) {
    RecordingDescriptor descriptor;
    std::uint32_t inLeft = 3;
    // A null inbuf is a reset even with a count of 3, and the null output arguments do not get it
    // refused.
    EXPECT_EQ(iConv(descriptor.handle(), nullptr, &inLeft, nullptr, nullptr), 0);
    EXPECT_EQ(descriptor.execCalls, 1);
    EXPECT_EQ(descriptor.seenInbuf, nullptr);
    EXPECT_EQ(descriptor.seenInbytesleft, &inLeft);
    EXPECT_EQ(descriptor.seenOutbuf, nullptr);
}

// A call with input to convert that lacks a count or the output pointer is
// refused before any converter sees it, a module's included; a reset (null
// `inbuf` or `*inbuf`) still reaches exec whatever the other arguments are.
struct PointerCase {
    const char *name;
    // When true the call is a reset and must reach exec. The test always passes the address of its
    // pointer, so a null inbuf itself is left to the test above.
    bool inputPointerNull; // *inbuf
    bool inCountNull;
    bool outPointerNull;   // outbuf
    bool outBufferNull;    // *outbuf
    bool outCountNull;
    // Decides the case of a null *outbuf: with 4 the caller claims room that has no address, and
    // the call is refused; with 0 no byte could be written there, so it goes through to exec.
    std::uint32_t outRoom;
    bool reachesExec;
};

void PrintTo(const PointerCase &row, std::ostream *os) { *os << row.name; }

class MissingPointers : public ::testing::TestWithParam<PointerCase> {};

TEST_P(MissingPointers, AreRefusedWithEinvalUnlessTheCallIsAReset) {
    const PointerCase &row = GetParam();
    RecordingDescriptor descriptor;
    char input[] = "ab";
    char output[4];
    char *in = row.inputPointerNull ? nullptr : input;
    char *out = row.outBufferNull ? nullptr : output;
    std::uint32_t inLeft = 2;
    std::uint32_t outLeft = row.outRoom;
    // Starts at zero so that a call that reaches exec must leave zero, while a refusal must put
    // EINVAL there.
    errno = 0;
    const std::int32_t result = iConv(descriptor.handle(), &in, row.inCountNull ? nullptr : &inLeft,
                                      row.outPointerNull ? nullptr : &out, row.outCountNull ? nullptr : &outLeft);
    EXPECT_EQ(descriptor.execCalls, row.reachesExec ? 1 : 0);
    if (row.reachesExec) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(iconvError(), 0);
    } else {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(iconvError(), ICONV_EINVAL);
        // Comparing with input holds for each refused row, because a null *inbuf occurs only in
        // rows that reach exec. A refused call may not move the pointer or change either count.
        EXPECT_EQ(in, input);
        EXPECT_EQ(inLeft, 2u);
        EXPECT_EQ(outLeft, row.outRoom);
    }
}

INSTANTIATE_TEST_SUITE_P(
    IConv, MissingPointers,
    ::testing::Values(PointerCase{"NoInputCount", false, true, false, false, false, 4, false},
                      PointerCase{"NoOutputPointer", false, false, true, false, false, 4, false},
                      PointerCase{"NoOutputCount", false, false, false, false, true, 4, false},
                      PointerCase{"NoOutputCountNorPointer", false, false, true, false, true, 4, false},
                      PointerCase{"NullOutputBufferWithRoom", false, false, false, true, false, 4, false},
                      PointerCase{"NullOutputBufferWithoutRoom", false, false, false, true, false, 0, true},
                      PointerCase{"ResetByNullInputPointer", true, true, true, false, true, 4, true},
                      PointerCase{"ResetByNullInputPointerWithOutput", true, false, false, false, false, 4, true}),
    [](const auto &row) { return std::string(row.param.name); });

// After exec, an error number can stand in two places, the descriptor's field and the thread's
// errno. Each row puts different numbers there, so expectedError shows which one was used, or that
// the caller's number was kept.
struct ExecOutcome {
    const char *name;
    std::int32_t result;       // what exec returns
    std::int32_t recorded;     // what exec leaves in the descriptor's error field
    std::int32_t threadErrno;  // what exec leaves in the thread's errno
    std::int32_t expectedError; // what iconvError says afterwards
};

void PrintTo(const ExecOutcome &row, std::ostream *os) { *os << row.name; }

class ExecOutcomes : public ::testing::TestWithParam<ExecOutcome> {};

TEST_P(ExecOutcomes, ResultIsPassedOnAndErrorNumberFollowsTheDescriptorOnlyOnFailure) {
    const ExecOutcome &row = GetParam();
    RecordingDescriptor descriptor;
    descriptor.execResult = row.result;
    descriptor.execRecordsError = row.recorded;
    descriptor.execSetsErrno = row.threadErrno;
    char *in = nullptr;
    char *out = nullptr;
    std::uint32_t inLeft = 0;
    std::uint32_t outLeft = 0;
    // In CountWithBothSet, errno starts at 4711, exec returns 5 and leaves E2BIG in the field and
    // EILSEQ in errno, and iconvError must still give 4711. Keeping out of errno is therefore not
    // enough for iConv: it has to put the old number back after exec has overwritten it.
    errno = callerErrno;
    EXPECT_EQ(iConv(descriptor.handle(), &in, &inLeft, &out, &outLeft), row.result);
    EXPECT_EQ(iconvError(), row.expectedError);
    EXPECT_EQ(descriptor.execCalls, 1);
}

// The last row shows that a recorded zero is not taken to mean that nothing was recorded: after -1
// the field is copied as it is, and EILSEQ in errno is replaced by 0.
INSTANTIATE_TEST_SUITE_P(
    EntryPoints, ExecOutcomes,
    ::testing::Values(
        // Success: whatever the converter left anywhere, the caller's number stays.
        ExecOutcome{"SuccessWithRecordedError", 0, ICONV_EILSEQ, 0, callerErrno},
        ExecOutcome{"SuccessWithThreadErrno", 0, 0, ICONV_E2BIG, callerErrno},
        ExecOutcome{"CountWithBothSet", 5, ICONV_E2BIG, ICONV_EILSEQ, callerErrno},
        // Only -1 is failure; other negative values are passed on as results.
        ExecOutcome{"MinusTwoIsNoFailure", -2, ICONV_EILSEQ, ICONV_E2BIG, callerErrno},
        // Failure: the descriptor's record wins over the thread's errno.
        ExecOutcome{"FailureReportsRecordedError", -1, ICONV_EILSEQ, ICONV_E2BIG, ICONV_EILSEQ},
        ExecOutcome{"FailureWithThreadErrnoUntouched", -1, ICONV_E2BIG, callerErrno, ICONV_E2BIG},
        ExecOutcome{"FailureRecordingZeroReportsZero", -1, 0, ICONV_EILSEQ, 0}),
    [](const auto &row) { return std::string(row.param.name); });

// ---- iconvClose ------------------------------------------------------------------

TEST(IconvClose, CallsCloseOnceWithTheHandleAndNotExec) {
    RecordingDescriptor descriptor;
    EXPECT_EQ(iconvClose(descriptor.handle()), 0);
    EXPECT_EQ(descriptor.closeCalls, 1);
    EXPECT_EQ(descriptor.execCalls, 0);
}

struct CloseOutcome {
    const char *name;
    std::int32_t result;
    // Separate from closeErrno, so that a row can have close leave errno untouched; closeErrno has
    // no part in such a row.
    bool setsErrno;
    std::int32_t closeErrno;
    std::int32_t recorded; // the error field, which close reports nothing through
    std::int32_t expectedError;
};

void PrintTo(const CloseOutcome &row, std::ostream *os) { *os << row.name; }

class CloseOutcomes : public ::testing::TestWithParam<CloseOutcome> {};

TEST_P(CloseOutcomes, ResultIsPassedOnAndErrorNumberIsWhatCloseLeftOnlyOnFailure) {
    const CloseOutcome &row = GetParam();
    RecordingDescriptor descriptor;
    descriptor.closeResult = row.result;
    descriptor.closeSetsErrno = row.setsErrno;
    descriptor.closeErrno = row.closeErrno;
    descriptor.closeRecordsError = row.recorded;
    // Unlike a failed conversion, a failed close is reported through errno. In
    // FailureKeepsWhatCloseSet the field holds EILSEQ and errno ENOMEM, and ENOMEM must come back.
    // If close fails without setting errno, the 4711 set here stays.
    errno = callerErrno;
    EXPECT_EQ(iconvClose(descriptor.handle()), row.result);
    EXPECT_EQ(iconvError(), row.expectedError);
    EXPECT_EQ(descriptor.closeCalls, 1);
}

// As with iConv, only -1 counts as failure: a result of 3 is passed on, and the caller's number is
// restored although close had set ENOMEM.
INSTANTIATE_TEST_SUITE_P(
    EntryPoints, CloseOutcomes,
    ::testing::Values(CloseOutcome{"SuccessRestoresCallerNumber", 0, true, ICONV_ENOMEM, ICONV_EILSEQ, callerErrno},
                      CloseOutcome{"NonMinusOneIsNoFailure", 3, true, ICONV_ENOMEM, 0, callerErrno},
                      CloseOutcome{"FailureLeavingErrnoAloneKeepsCallerNumber", -1, false, 0, ICONV_EILSEQ,
                                   callerErrno},
                      CloseOutcome{"FailureKeepsWhatCloseSet", -1, true, ICONV_ENOMEM, ICONV_EILSEQ, ICONV_ENOMEM}),
    [](const auto &row) { return std::string(row.param.name); });

// ---- iconvError --------------------------------------------------------------------

TEST(IconvError, ReadsTheThreadErrorNumberAndChangesNothing) {
    errno = ICONV_E2BIG;
    EXPECT_EQ(iconvError(), ICONV_E2BIG);
    // The second read would fail if the first had cleared the number; the check on errno itself
    // then shows that it is still in place.
    EXPECT_EQ(iconvError(), ICONV_E2BIG);
    EXPECT_EQ(errno, ICONV_E2BIG);
}

} // namespace
} // namespace corvid::test
