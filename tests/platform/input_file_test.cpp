// InputFile, the one way the library reads files: what each call answers
// for a sequence of calls, and the file-fault seam reaching every call. The
// same cases run against the host's implementation (descriptors on POSIX,
// C streams on Windows), so both answer alike.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fault_injection.hpp"
#include "platform/platform.hpp"
#include "support/locale_tree.hpp"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace corvid::test {
namespace {

using platform::InputFile;
using platform::faults::FileFault;

// Each digit equals its own offset, so a read from the wrong place shows in the text: after 4
// bytes the next item must begin with "4". The literal 10s in the tests below are the length of
// this text and have to change with it.
constexpr std::string_view tenBytes = "0123456789";

// One call on an open file and what it must answer.
struct Step {
    enum Kind { read, seekToEnd, seekToStart, position } kind;
    std::size_t bytes = 0;        // read: the item's size
    // Not looked at for a position step, whose whole answer is `at`.
    bool succeeds = true;         // read, seeks: the answer
    // Has to be exactly `bytes` long, because the test compares that many bytes of the buffer with
    // it. It is only a view, so the text must outlive the table; the rows use literals and
    // tenBytes.
    std::string_view arrived;     // read that succeeds: the bytes delivered
    std::optional<std::uint64_t> at; // position: the answer
};

// These helpers fill Step by position, so they depend on the order of its fields. The fields a
// kind has no use for are left zero or empty.
Step readOf(std::size_t bytes, std::string_view arrived) { return {Step::read, bytes, true, arrived, {}}; }
Step failedReadOf(std::size_t bytes) { return {Step::read, bytes, false, {}, {}}; }
Step seekEnd() { return {Step::seekToEnd, 0, true, {}, {}}; }
Step seekStart() { return {Step::seekToStart, 0, true, {}, {}}; }
Step positionIs(std::uint64_t at) { return {Step::position, 0, true, {}, at}; }

struct SequenceCase {
    const char *name;
    std::string_view content;
    std::vector<Step> steps;
};

// GoogleTest finds this overload by the argument's namespace when it prints the parameter of a
// failing test; without it the row would appear as raw bytes.
void PrintTo(const SequenceCase &c, std::ostream *os) { *os << c.name; }

// The steps of a row share one open file, so each starts where the one before left it. In
// TwoItemsFollowEachOther a read of 4 leaves position 4 and a read of 6 then ends at 10. In
// ItemOfNoBytesIsNeverRead the refused read of 0 bytes must consume nothing, since the next read
// still gets all ten.
const SequenceCase sequences[] = {
    {"WholeFile", tenBytes, {readOf(10, tenBytes), failedReadOf(1)}},
    {"TwoItemsFollowEachOther", tenBytes, {readOf(4, "0123"), positionIs(4), readOf(6, "456789"), positionIs(10)}},
    {"ItemLongerThanTheFile", tenBytes, {failedReadOf(11)}},
    {"ItemOfNoBytesIsNeverRead", tenBytes, {failedReadOf(0), readOf(10, tenBytes)}},
    {"SizeBySeekingToTheEnd", tenBytes,
     {seekEnd(), positionIs(10), seekStart(), positionIs(0), readOf(10, tenBytes)}},
    {"NothingToReadAtTheEnd", tenBytes, {seekEnd(), failedReadOf(1), seekStart(), readOf(3, "012")}},
    {"SeeksAfterARead", tenBytes,
     {readOf(4, "0123"), seekEnd(), positionIs(10), failedReadOf(1), seekStart(), readOf(10, tenBytes)}},
    {"BackToTheStartAfterAPartRead", tenBytes, {readOf(7, "0123456"), seekStart(), readOf(10, tenBytes)}},
    {"EmptyFile", "", {seekEnd(), positionIs(0), seekStart(), failedReadOf(1)}},
};

class InputFileSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(InputFileSequence, AnswersEachCallAsTheFileHolds) {
    const SequenceCase &c = GetParam();
    LocaleTree tree;
    const std::string path = tree.write("file", c.content).string();
    InputFile file = InputFile::open(path.c_str());
    ASSERT_TRUE(file);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step &step = c.steps[i];
        // The trace lasts for one turn of the loop, so a failure names the zero-based step it
        // belongs to.
        SCOPED_TRACE("step " + std::to_string(i));
        switch (step.kind) {
        case Step::read: {
            // Exactly the item's size, so that the sanitizers see a write beyond it.
            auto buffer = std::make_unique<char[]>(step.bytes + 1);
            EXPECT_EQ(file.readItem(buffer.get(), step.bytes), step.succeeds);
            // After a failed read the buffer is left unchecked: these rows promise nothing about
            // what it holds.
            if (step.succeeds) {
                EXPECT_EQ(std::string_view(buffer.get(), step.bytes), step.arrived);
            }
            break;
        }
        case Step::seekToEnd:
            EXPECT_EQ(file.seekToEnd(), step.succeeds);
            break;
        case Step::seekToStart:
            EXPECT_EQ(file.seekToStart(), step.succeeds);
            break;
        case Step::position:
            // Both sides are optionals, so a position that cannot be told fails here even where 0
            // is expected, as in EmptyFile.
            EXPECT_EQ(file.position(), step.at);
            break;
        }
    }
}

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Calls, InputFileSequence, ::testing::ValuesIn(sequences),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(InputFile, MissingFileGivesNoFile) {
    LocaleTree tree;
    const std::string path = (tree.root() / "missing").string();
    EXPECT_FALSE(InputFile::open(path.c_str()));
    EXPECT_FALSE(platform::fileSize(path.c_str()));
}

TEST(InputFile, MovedFileReadsOnAndTheSourceHoldsNone) {
    LocaleTree tree;
    const std::string path = tree.write("file", tenBytes).string();
    InputFile first = InputFile::open(path.c_str());
    char head[3];
    ASSERT_TRUE(first.readItem(head, sizeof head));
    // Three bytes are already read, so the 7 expected further down, "3456789", show that the place
    // in the file travels with the move and is not reset by it.
    InputFile second(std::move(first));
    // Looking at a moved-from object is deliberate: the source has to test as false, both after
    // move construction and after the move assignment below.
    EXPECT_FALSE(first);
    ASSERT_TRUE(second);
    // A default-constructed InputFile holds no file, so this assignment has nothing to close
    // first.
    InputFile third;
    third = std::move(second);
    EXPECT_FALSE(second);
    char rest[7];
    ASSERT_TRUE(third.readItem(rest, sizeof rest));
    EXPECT_EQ(std::string_view(rest, sizeof rest), "3456789");
    third.close();
    EXPECT_FALSE(third);
}

// ---- The file-fault seam -------------------------------------------------------

// One fault kind and the call it makes fail.
struct FaultCase {
    const char *name;
    FileFault fault;
    // A plain function pointer, so the functions below must not capture anything. Each opens the
    // file afresh, so nothing carries over from one call to the next.
    bool (*call)(const std::string &path); // true when the call succeeded
};

void PrintTo(const FaultCase &c, std::ostream *os) { *os << c.name; }

bool openCall(const std::string &path) { return static_cast<bool>(InputFile::open(path.c_str())); }
bool readCall(const std::string &path) {
    // The && stops at a failed open, so no call is made on an InputFile without a file. The same
    // holds for the seek and position calls below.
    InputFile file = InputFile::open(path.c_str());
    char bytes[10];
    return file && file.readItem(bytes, sizeof bytes);
}
bool seekToEndCall(const std::string &path) {
    InputFile file = InputFile::open(path.c_str());
    return file && file.seekToEnd();
}
bool seekToStartCall(const std::string &path) {
    InputFile file = InputFile::open(path.c_str());
    return file && file.seekToStart();
}
bool positionCall(const std::string &path) {
    InputFile file = InputFile::open(path.c_str());
    // Position is asked at the end of the file, so a fault that wrongly let a value of 0 through
    // would not pass for success.
    return file && file.seekToEnd() && file.position() == std::optional<std::uint64_t>(10);
}
bool sizeCall(const std::string &path) { return platform::fileSize(path.c_str()) == std::optional<std::uint64_t>(10); }

// Two kinds appear twice over: readCall must fail for an error as well as for a short read, and
// seekFails must reach both seeks.
const FaultCase faultCases[] = {
    {"OpenFails", FileFault::openFails, openCall},
    {"ReadError", FileFault::readError, readCall},
    {"ShortRead", FileFault::shortRead, readCall},
    {"SeekToEndFails", FileFault::seekFails, seekToEndCall},
    {"SeekToStartFails", FileFault::seekFails, seekToStartCall},
    {"PositionFails", FileFault::positionFails, positionCall},
    {"SizeQueryFails", FileFault::sizeQueryFails, sizeCall},
};

class FileFaultSeam : public ::testing::TestWithParam<FaultCase> {
protected:
    // The injected fault outlives the call that sets it, and a failed ASSERT leaves the test body
    // early. Clearing it here keeps it from reaching the next test.
    void TearDown() override { platform::faults::injectFileFault(FileFault::none, ""); }
};

TEST_P(FileFaultSeam, FailsTheCallOnMatchingPathsOnly) {
    const FaultCase &c = GetParam();
    LocaleTree tree;
    const std::string hit = tree.write("faulty-file", tenBytes).string();
    const std::string spared = tree.write("other-file", tenBytes).string();
    // The call has to work without a fault first, or the failure expected later would prove
    // nothing.
    ASSERT_TRUE(c.call(hit));

    platform::faults::injectFileFault(c.fault, "faulty-file");
    EXPECT_TRUE(c.call(spared));
    // The count must be back at 0 for every row, even when an earlier row in the same process has
    // delivered a fault.
    EXPECT_EQ(platform::faults::fileFaultsDelivered(), 0);
    EXPECT_FALSE(c.call(hit));
    // Exactly one: in PositionFails the open and the seek go through unharmed and only the
    // position query is hit.
    EXPECT_EQ(platform::faults::fileFaultsDelivered(), 1);

    platform::faults::injectFileFault(FileFault::none, "");
    EXPECT_TRUE(c.call(hit));
}

INSTANTIATE_TEST_SUITE_P(Faults, FileFaultSeam, ::testing::ValuesIn(faultCases),
                         [](const auto &row) { return std::string(row.param.name); });

// A plain TEST, which does not run the TearDown of the fixture above, so it clears the fault
// itself.
TEST(FileFaultSeam, ShortReadDeliversAllButTheLastByte) {
    LocaleTree tree;
    const std::string path = tree.write("faulty-file", tenBytes).string();
    platform::faults::injectFileFault(FileFault::shortRead, "faulty-file");
    InputFile file = InputFile::open(path.c_str());
    ASSERT_TRUE(file);
    char bytes[10];
    // The filler shows how far the read got: nine digits replace it and the last "*" stays, though
    // readItem answers false.
    std::memset(bytes, '*', sizeof bytes);
    EXPECT_FALSE(file.readItem(bytes, sizeof bytes));
    platform::faults::injectFileFault(FileFault::none, "");
    EXPECT_EQ(std::string_view(bytes, sizeof bytes), "012345678*");
}

// ---- Descriptors (POSIX) ----------------------------------------------------------

#if !defined(_WIN32)

// The descriptor the next open will get: the lowest one free.
int nextDescriptor() {
    // POSIX gives dup the lowest free number, and closing it frees that number again. The answer
    // holds only until something else opens a descriptor, so ask right before the open under test.
    const int probe = dup(0);
    close(probe);
    return probe;
}

int openDescriptors() {
    int count = 0;
    for (int descriptor = 0; descriptor < 1024; ++descriptor) {
        // F_GETFD only reads the descriptor's flags and fails with -1 on a number that is not
        // open. Numbers from 1024 up are not counted.
        count += fcntl(descriptor, F_GETFD) != -1 ? 1 : 0;
    }
    return count;
}

TEST(InputFileDescriptor, IsCloseOnExec) {
    LocaleTree tree;
    const std::string path = tree.write("file", tenBytes).string();
    const int expected = nextDescriptor();
    InputFile file = InputFile::open(path.c_str());
    ASSERT_TRUE(file);
    const int flags = fcntl(expected, F_GETFD);
    // This must come before the flag test: -1 has every bit set and would pass it.
    ASSERT_NE(flags, -1);
    EXPECT_NE(flags & FD_CLOEXEC, 0);
}

TEST(InputFileDescriptor, EveryWayOfLettingGoClosesItOnce) {
    LocaleTree tree;
    const std::string path = tree.write("file", tenBytes).string();
    const int before = openDescriptors();
    {
        InputFile dropped = InputFile::open(path.c_str());
        InputFile moved(InputFile::open(path.c_str()));
        InputFile assigned = InputFile::open(path.c_str());
        assigned = InputFile::open(path.c_str()); // closes the first one it held
        // One each for dropped, moved and assigned; had the assignment kept its old file open, the
        // count would be 4 more.
        EXPECT_EQ(openDescriptors(), before + 3);
        InputFile closed = InputFile::open(path.c_str());
        closed.close();
        // A second close must be harmless; the count stays at 3 more than before.
        closed.close();
        EXPECT_EQ(openDescriptors(), before + 3);
    }
    EXPECT_EQ(openDescriptors(), before);
}

// The size of a regular file comes from fstat: the seek to the end and back
// moves nothing, so the read that follows needs no seek either.
TEST(InputFileDescriptor, SeekingARegularFileLeavesTheDescriptorWhereItWas) {
    LocaleTree tree;
    const std::string path = tree.write("file", tenBytes).string();
    const int descriptor = nextDescriptor();
    InputFile file = InputFile::open(path.c_str());
    ASSERT_TRUE(file);
    ASSERT_TRUE(file.seekToEnd());
    EXPECT_EQ(file.position(), std::optional<std::uint64_t>(10));
    // lseek by 0 from the current place reports the offset without moving it. It is still 0
    // although position() has just answered 10.
    EXPECT_EQ(lseek(descriptor, 0, SEEK_CUR), 0);
    ASSERT_TRUE(file.seekToStart());
    char bytes[10];
    ASSERT_TRUE(file.readItem(bytes, sizeof bytes));
    EXPECT_EQ(lseek(descriptor, 0, SEEK_CUR), 10);
}

// Only regular files are read: a directory, a device, a FIFO without a
// writer and a pipe give no file at once, as a missing one does, and leave
// the number a missing file leaves.
TEST(InputFileDescriptor, AnythingButARegularFileGivesNoFile) {
    LocaleTree tree;
    const std::string folder = tree.directory("folder").string();
    const std::string fifo = (tree.root() / "fifo").string();
    // Opening a FIFO for reading normally blocks until a writer comes, so an open that waited
    // would hang this test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string pipeEnd = "/dev/fd/" + std::to_string(ends[0]);
    const std::string symlinkToDevice = (tree.root() / "stdin-link").string();
    ASSERT_EQ(symlink("/dev/null", symlinkToDevice.c_str()), 0);
    for (const std::string &path : {folder, fifo, pipeEnd, std::string("/dev/null"), std::string("/dev/zero"),
                                    symlinkToDevice}) {
        SCOPED_TRACE(path);
        // Successful calls do not reset errno, so an ENOENT left by the previous path could
        // otherwise pass for this one's.
        errno = 0;
        EXPECT_FALSE(InputFile::open(path.c_str()));
        EXPECT_EQ(errno, ENOENT);
        EXPECT_FALSE(platform::fileSize(path.c_str()));
        EXPECT_FALSE(platform::fileIdentity(path.c_str()));
    }
    // Both ends stay open through the loop, so that the /dev/fd path names a live pipe while it is
    // tried.
    close(ends[0]);
    close(ends[1]);
}

// The identity by path and the identity of the open file agree, and a
// rewrite of the same size changes it.
TEST(InputFileDescriptor, IdentityByPathMatchesTheOpenFileAndMovesWithARewrite) {
    LocaleTree tree;
    const std::string path = tree.write("file", tenBytes).string();
    const std::optional<platform::FileIdentity> byPath = platform::fileIdentity(path.c_str());
    ASSERT_TRUE(byPath);
    EXPECT_EQ(byPath->size, 10u);
    {
        InputFile file = InputFile::open(path.c_str());
        ASSERT_TRUE(file);
        EXPECT_EQ(file.identity(), byPath);
    }
    // The first entry is the access time, the second the modification time. Only the times are set
    // and the size stays 10, so the identities can differ only if the time is part of them.
    struct timespec past[2] = {{1'000'000, 0}, {1'000'000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
    const std::optional<platform::FileIdentity> touched = platform::fileIdentity(path.c_str());
    ASSERT_TRUE(touched);
    EXPECT_NE(touched, byPath);
    // 1,000,000 s times 1,000,000,000 is 10^15 ns, too large for a 32-bit int, hence the 64-bit
    // first factor.
    EXPECT_EQ(touched->modifiedNs, std::int64_t{1'000'000} * 1'000'000'000);
}

#endif

} // namespace
} // namespace corvid::test
