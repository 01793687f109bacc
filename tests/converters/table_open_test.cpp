// Building table descriptors: from a table file (openTableConverter) and
// from a table in memory (makeTableConverter). The three outcomes, the
// order of their tests, and the header each descriptor carries.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "converters/table_kernels.hpp"
#include "platform/fault_injection.hpp"
#include "platform/platform.hpp"
#include "support/locale_tree.hpp"
#include "table_fixtures.hpp"

namespace corvid::test {
namespace {

// Checks how table descriptors are built from a file and from memory, and how they are closed, by
// watching three things: the outcome, errno and the count of live allocations. Most tests follow
// one order: take the allocation count, set errno to this marker, make the call, then compare.
// Finding 4711 still in errno afterwards shows that the call left it alone. Parameterised rows
// cover the outcomes and the choice of exec, while injected faults cover failing reads and
// allocations. Those faults stay armed after the call that set them, so each test relies on a
// reset, its own or the fixture's.
constexpr std::int32_t callerErrno = 4711;

// The valid 288 bytes every file row starts from: type 's', upper-casing.
std::string validTableBytes(char type = 's') {
    TableSpec fields = caseTable(type, 1, 1);
    return tableBytes(fields);
}

// Takes the string by value, so the caller's copy stays as it was. The type is the first byte of a
// table, so `bytes` must not be empty. The length does not change: even a '\0' type leaves 288
// bytes, so such a row is refused for its type and not for its size.
std::string withType(std::string bytes, char type) {
    bytes[0] = type;
    return bytes;
}

// Writes `bytes` as a table file and opens it the way the open sequence does.
class TableFiles : public ::testing::Test {
protected:
    // The counter makes each path unique within a test: two calls give FILE1 and FILE2, so a
    // second file never overwrites one that is still open. The fault test passes "FAULTY" here as
    // well, so that the name it arms the fault with appears in the path.
    platform::InputFile openFile(const std::string &bytes, const std::string &name = "FILE") {
        const auto path = tree_.write("iconvTab/" + name + std::to_string(++files_), bytes);
        platform::InputFile file = platform::InputFile::open(path.string().c_str());
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so
        // cannot be used in a function that returns the file.
        EXPECT_TRUE(file) << path;
        return file;
    }

    // Runs even when an ASSERT has ended the test body early. Without it a fault armed by one test
    // would still be armed for the next test in the same process;
    // AllocationFailureIsReportedBeforeTheFileIsRead leaves its disarming entirely to this method.
    void TearDown() override {
        platform::faults::failAllocationAfter(-1);
        platform::faults::injectFileFault(platform::faults::FileFault::none, "");
    }

    LocaleTree tree_;
    // gtest builds a new fixture object for each test, so the numbering starts again at 1 every
    // time.
    int files_ = 0;
};

// ---- Outcomes -------------------------------------------------------------------

struct FileRow {
    // Becomes the last part of the test's name, so it must be unique among the rows and hold only
    // letters, digits and underscores.
    const char *name;
    std::string bytes;
    bool hasModifier;
    TableOpenOutcome outcome;
    std::int32_t errorNumber; // callerErrno: untouched
};

// Without this overload gtest would print a failing row as a dump of its raw bytes. It is found by
// argument-dependent lookup, so it has to stay in the namespace of FileRow.
void PrintTo(const FileRow &row, std::ostream *os) { *os << row.name; }

// TableFiles already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FileOutcomes : public TableFiles, public ::testing::WithParamInterface<FileRow> {};

TEST_P(FileOutcomes, GiveTheOutcomeAndErrorNumberAndLeakNothing) {
    const FileRow &row = GetParam();
    platform::InputFile file = openFile(row.bytes);
    // Counted after the file is opened, so that anything the open allocated belongs to the
    // baseline and not to the call under test.
    const long liveBefore = platform::faults::allocationsLive();
    errno = callerErrno;
    const TableOpenResult result = openTableConverter(file, row.hasModifier);
    // errno is compared first, before later calls have a chance to change it.
    EXPECT_EQ(errno, row.errorNumber);
    EXPECT_EQ(result.outcome, row.outcome);
    if (row.outcome == TableOpenOutcome::descriptor) {
        // Stops here on null, since closing null returns -1 and sets errno, which would only bury
        // the real failure.
        ASSERT_NE(result.descriptor, nullptr);
        EXPECT_EQ(platform::faults::allocationsLive(), liveBefore + 1);
        EXPECT_EQ(closeTableConverter(result.descriptor), 0);
    }
    // Applies to every outcome: a descriptor has been closed by now, and the other outcomes must
    // not have kept anything.
    EXPECT_EQ(platform::faults::allocationsLive(), liveBefore) << "a refused table left its block behind";
    // The file is the caller's: still open, read past exactly one item at most.
    ASSERT_TRUE(file);
    const auto position = file.position();
    ASSERT_TRUE(position.has_value());
    // Longer300 gives this bound its force: reading the whole file would leave the position at
    // 300, while one 288-byte item leaves the last 12 bytes unread.
    EXPECT_LE(*position, 288u);
}

INSTANTIATE_TEST_SUITE_P(
    TableOpen, FileOutcomes,
    ::testing::Values(
        FileRow{"Plain288", validTableBytes('s'), false, TableOpenOutcome::descriptor, callerErrno},
        FileRow{"Marked288", validTableBytes('2'), false, TableOpenOutcome::descriptor, callerErrno},
        FileRow{"Longer300", validTableBytes() + std::string(12, '\xAB'), false, TableOpenOutcome::descriptor,
                callerErrno},
        FileRow{"Short287", validTableBytes().substr(0, 287), false, TableOpenOutcome::notATable, callerErrno},
        FileRow{"Empty", "", false, TableOpenOutcome::notATable, callerErrno},
        FileRow{"TypeUpperS", withType(validTableBytes(), 'S'), false, TableOpenOutcome::notATable, callerErrno},
        FileRow{"TypeOne", withType(validTableBytes(), '1'), false, TableOpenOutcome::notATable, callerErrno},
        FileRow{"TypeNul", withType(validTableBytes(), '\0'), false, TableOpenOutcome::notATable, callerErrno},
        // 's' with the high bit set: the type is compared as a whole byte.
        FileRow{"TypeHighBitS", withType(validTableBytes(), '\xF3'), false, TableOpenOutcome::notATable,
                callerErrno},
        FileRow{"ModifierOnPlain", validTableBytes('s'), true, TableOpenOutcome::failed, ICONV_EINVAL},
        FileRow{"ModifierOnMarked", validTableBytes('2'), true, TableOpenOutcome::failed, ICONV_EINVAL},
        FileRow{"ModifierOnLonger", validTableBytes() + "xyz", true, TableOpenOutcome::failed, ICONV_EINVAL},
        // The type is tested before the modifier: no table, no EINVAL.
        FileRow{"ModifierOnShort", validTableBytes().substr(0, 287), true, TableOpenOutcome::notATable,
                callerErrno},
        FileRow{"ModifierOnWrongType", withType(validTableBytes(), 'S'), true, TableOpenOutcome::notATable,
                callerErrno}),
    [](const auto &row) { return std::string(row.param.name); });

// A valid table whose read fails, or delivers fewer than 288 bytes, is
// passed over like a short file.
TEST_F(TableFiles, AFailedOrShortReadOfAValidTableIsNotATable) {
    using platform::faults::FileFault;
    // Both faults hit a file whose 288 bytes are valid, so only the failed read can explain a
    // refusal.
    for (const FileFault fault : {FileFault::readError, FileFault::shortRead}) {
        platform::faults::injectFileFault(fault, "FAULTY");
        platform::InputFile file = openFile(validTableBytes(), "FAULTY");
        const long liveBefore = platform::faults::allocationsLive();
        // Taken after the open, so the increase checked below must come from the read inside
        // openTableConverter.
        const long faultsBefore = platform::faults::fileFaultsDelivered();
        errno = callerErrno;
        const TableOpenResult result = openTableConverter(file, false);
        EXPECT_GT(platform::faults::fileFaultsDelivered(), faultsBefore) << "the fault was never reached";
        EXPECT_EQ(result.outcome, TableOpenOutcome::notATable);
        EXPECT_EQ(result.descriptor, nullptr);
        EXPECT_EQ(errno, callerErrno);
        EXPECT_EQ(platform::faults::allocationsLive(), liveBefore);
        // Disarmed inside the loop so that the second fault starts from a clean state; TearDown
        // only runs after both rounds.
        platform::faults::injectFileFault(FileFault::none, "");
    }
}

#if !defined(_WIN32)
// A directory opens as a stream on POSIX hosts but cannot be read: that is
// a read failure, passed over like a short file, with no error number.
TEST_F(TableFiles, AnUnreadableFileIsNotATable) {
    const auto folder = tree_.directory("iconvTab/FOLDER");
    platform::InputFile file = platform::InputFile::open(folder.string().c_str());
    // Whether a directory opens is known only at run time, so the test is skipped here and not
    // compiled out.
    if (!file) {
        GTEST_SKIP() << "this host does not open directories as files";
    }
    const long liveBefore = platform::faults::allocationsLive();
    errno = callerErrno;
    // The modifier is set on purpose: with a readable table it would give EINVAL, so notATable
    // with errno untouched shows that the read failure is decided first.
    const TableOpenResult result = openTableConverter(file, true);
    EXPECT_EQ(result.outcome, TableOpenOutcome::notATable);
    EXPECT_EQ(result.descriptor, nullptr);
    EXPECT_EQ(errno, callerErrno);
    EXPECT_EQ(platform::faults::allocationsLive(), liveBefore);
}
#endif

// Holds a type where FileRow holds bytes: an image in memory always has its full size, so there
// are no short or overlong cases to describe.
struct ImageRow {
    const char *name;
    char type;
    bool hasModifier;
    TableOpenOutcome outcome;
    std::int32_t errorNumber;
};

void PrintTo(const ImageRow &row, std::ostream *os) { *os << row.name; }

class ImageOutcomes : public ::testing::TestWithParam<ImageRow> {};

TEST_P(ImageOutcomes, GiveTheOutcomeAndErrorNumberAndLeakNothing) {
    const ImageRow &row = GetParam();
    const long liveBefore = platform::faults::allocationsLive();
    errno = callerErrno;
    // The image is a temporary that is gone once this statement ends, while the descriptor is used
    // and closed after it.
    const TableOpenResult result = makeTableConverter(imageOf(caseTable(row.type, 1, 1)), row.hasModifier);
    EXPECT_EQ(errno, row.errorNumber);
    EXPECT_EQ(result.outcome, row.outcome);
    if (row.outcome == TableOpenOutcome::descriptor) {
        ASSERT_NE(result.descriptor, nullptr);
        EXPECT_EQ(closeTableConverter(result.descriptor), 0);
    }
    EXPECT_EQ(platform::faults::allocationsLive(), liveBefore);
}

INSTANTIATE_TEST_SUITE_P(
    TableMake, ImageOutcomes,
    ::testing::Values(ImageRow{"Plain", 's', false, TableOpenOutcome::descriptor, callerErrno},
                      ImageRow{"Marked", '2', false, TableOpenOutcome::descriptor, callerErrno},
                      ImageRow{"TypeUpperS", 'S', false, TableOpenOutcome::notATable, callerErrno},
                      ImageRow{"TypeOne", '1', false, TableOpenOutcome::notATable, callerErrno},
                      ImageRow{"ModifierOnPlain", 's', true, TableOpenOutcome::failed, ICONV_EINVAL},
                      ImageRow{"ModifierOnMarked", '2', true, TableOpenOutcome::failed, ICONV_EINVAL},
                      ImageRow{"ModifierOnWrongType", '1', true, TableOpenOutcome::notATable, callerErrno}),
    [](const auto &row) { return std::string(row.param.name); });

// ---- Allocation failure -----------------------------------------------------------

// The allocation is the first step: it fails before anything is read, so a
// short file, a wrong type or a modifier make no difference.
TEST_F(TableFiles, AllocationFailureIsReportedBeforeTheFileIsRead) {
    // Without the allocation failure these would end differently: the valid table in a descriptor,
    // or in EINVAL with a modifier, and the other two in notATable. All six combinations must now
    // give ENOMEM.
    const std::string files[] = {validTableBytes(), validTableBytes().substr(0, 287),
                                 withType(validTableBytes(), 'S')};
    for (const std::string &bytes : files) {
        for (const bool hasModifier : {false, true}) {
            platform::InputFile file = openFile(bytes);
            const long liveBefore = platform::faults::allocationsLive();
            // Zero makes the very next allocation fail. It is armed after openFile so that the
            // failure lands in openTableConverter and not in writing or opening the file.
            platform::faults::failAllocationAfter(0);
            errno = callerErrno;
            const TableOpenResult result = openTableConverter(file, hasModifier);
            EXPECT_TRUE(platform::faults::allocationFailureDelivered());
            EXPECT_EQ(result.outcome, TableOpenOutcome::failed);
            EXPECT_EQ(result.descriptor, nullptr);
            EXPECT_EQ(errno, ICONV_ENOMEM);
            // Compared with an optional that holds 0, so a position that cannot be obtained fails
            // the check too.
            EXPECT_EQ(file.position(), std::optional<std::uint64_t>(0)) << "the file was read";
            EXPECT_EQ(platform::faults::allocationsLive(), liveBefore);
        }
    }
}

TEST(TableMake, AllocationFailureGivesEnomem) {
    // With the modifier set, 's' would otherwise give EINVAL and 'S' notATable; ENOMEM for both
    // shows that the allocation comes before either test.
    for (const char type : {'s', 'S'}) {
        platform::faults::failAllocationAfter(0);
        errno = callerErrno;
        const TableOpenResult result = makeTableConverter(imageOf(caseTable(type, 0, 0)), true);
        // This test has no fixture and so no TearDown; it must disarm the failure itself, before
        // the checks and before any later test.
        platform::faults::failAllocationAfter(-1);
        EXPECT_EQ(result.outcome, TableOpenOutcome::failed);
        EXPECT_EQ(result.descriptor, nullptr);
        EXPECT_EQ(errno, ICONV_ENOMEM);
    }
}

// ---- The descriptor ---------------------------------------------------------------

// Field by field: the padding after the header holds whatever the heap gave.
void expectSameDescriptor(const ConversionDescriptor *first, const ConversionDescriptor *second) {
    const ConverterHeader &a = first->header;
    const ConverterHeader &b = second->header;
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.magic, b.magic);
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.size, b.size);
    EXPECT_TRUE(a.init == b.init);
    EXPECT_TRUE(a.exec == b.exec);
    EXPECT_TRUE(a.close == b.close);
    EXPECT_EQ(a.error, b.error);
    // The table is compared as raw bytes, reserved ones included, which the header's padding does
    // not allow.
    EXPECT_EQ(std::memcmp(&tableOf(first).table, &tableOf(second).table, sizeof(TableImage)), 0);
}

TEST_F(TableFiles, FilesWithTheSameFirst288BytesBuildTheSameDescriptor) {
    std::string bytes = validTableBytes('2');
    // The reserved bytes are copied along, whatever they hold.
    for (std::size_t i = 6; i < 32; ++i) {
        // Gives 0xA6 for byte 6 up to 0xBF for byte 31. The values all differ, so a byte that was
        // cleared, moved or repeated would show.
        bytes[i] = static_cast<char>(0xA0 + i);
    }
    platform::InputFile exact = openFile(bytes);
    platform::InputFile longer = openFile(bytes + std::string(12, '\x5C'));
    const TableOpenResult fromExact = openTableConverter(exact, false);
    const TableOpenResult fromLonger = openTableConverter(longer, false);
    ASSERT_EQ(fromExact.outcome, TableOpenOutcome::descriptor);
    ASSERT_EQ(fromLonger.outcome, TableOpenOutcome::descriptor);
    const TableDescriptor first(fromExact.descriptor);
    const TableDescriptor second(fromLonger.descriptor);
    expectSameDescriptor(first.get(), second.get());
    // Ties the descriptors to the file's content; the comparison above only shows that they agree
    // with each other.
    EXPECT_EQ(std::memcmp(&tableOf(first.get()).table, bytes.data(), 288), 0);

    // The same table from memory gives the same descriptor too.
    TableImage image;
    // Copied and not cast, because the string's buffer has no guaranteed alignment for a
    // TableImage and holds no such object.
    std::memcpy(&image, bytes.data(), sizeof image);
    const TableOpenResult fromMemory = makeTableConverter(image, false);
    ASSERT_EQ(fromMemory.outcome, TableOpenOutcome::descriptor);
    const TableDescriptor third(fromMemory.descriptor);
    expectSameDescriptor(first.get(), third.get());
}

struct HeaderRow {
    const char *name;
    char type;
    std::uint8_t invalidFlag;
    std::uint8_t substituteFlag;
    // True when markedExec is expected, which takes type '2' and at least one non-zero flag: '2'
    // with 0 and 0 still gets plainExec, as does 's' with 1 and 1.
    bool marked;
};

void PrintTo(const HeaderRow &row, std::ostream *os) { *os << row.name; }

class HeaderFields : public TableFiles, public ::testing::WithParamInterface<HeaderRow> {};

TEST_P(HeaderFields, AreFilledAndTheExecMatchesTheFlags) {
    const HeaderRow &row = GetParam();
    // Non-zero marker bytes throughout: only the type and the two flags choose.
    const std::string bytes = tableBytes(caseTable(row.type, row.invalidFlag, row.substituteFlag));
    platform::InputFile file = openFile(bytes);
    const TableOpenResult opened = openTableConverter(file, false);
    ASSERT_EQ(opened.outcome, TableOpenOutcome::descriptor);
    const TableDescriptor descriptor(opened.descriptor);
    const ConverterHeader &header = descriptor->header;
    EXPECT_EQ(header.kind, 10);
    EXPECT_EQ(header.magic, 0x4C43);
    EXPECT_EQ(header.version, 0x40000000u);
    // The size covers the header alone, not the table stored with it.
    EXPECT_EQ(header.size, sizeof(ConverterHeader));
    EXPECT_EQ(header.init, nullptr);
    EXPECT_TRUE(header.close == &closeTableConverter);
    // The expected functions come from the set chosen at run time, so the test holds whichever set
    // that is.
    const TableKernels &kernels = chosenTableKernels().kernels;
    const ConverterExecOperation expected = row.marked ? kernels.markedExec : kernels.plainExec;
    const ConverterExecOperation other = row.marked ? kernels.plainExec : kernels.markedExec;
    EXPECT_TRUE(header.exec == expected);
    // Also fails if both kernels were the same function, in which case the check above could not
    // tell a right choice from a wrong one.
    EXPECT_FALSE(header.exec == other);
    EXPECT_EQ(std::memcmp(&tableOf(descriptor.get()).table, bytes.data(), 288), 0);
}

// The 0x80 and 0xFF rows show that a flag counts as set when it is non-zero: testing only the
// lowest bit, or reading 0x80 as a signed value above zero, would get MarkedHighBitFlag wrong.
INSTANTIATE_TEST_SUITE_P(TableOpen, HeaderFields,
                         ::testing::Values(HeaderRow{"PlainNoFlags", 's', 0, 0, false},
                                           HeaderRow{"PlainFlagsIgnored", 's', 1, 1, false},
                                           HeaderRow{"PlainFlagsAnyNonZero", 's', 0x80, 0xFF, false},
                                           HeaderRow{"MarkedNoFlags", '2', 0, 0, false},
                                           HeaderRow{"MarkedInvalidOnly", '2', 1, 0, true},
                                           HeaderRow{"MarkedSubstituteOnly", '2', 0, 1, true},
                                           HeaderRow{"MarkedBoth", '2', 1, 1, true},
                                           HeaderRow{"MarkedHighBitFlag", '2', 0x80, 0, true}),
                         [](const auto &row) { return std::string(row.param.name); });

// ---- Close ------------------------------------------------------------------------------

TEST(TableClose, ReleasesTheOneBlockAndRefusesNull) {
    const long liveBefore = platform::faults::allocationsLive();
    const TableOpenResult made = makeTableConverter(imageOf(caseTable('s', 0, 0)), false);
    ASSERT_EQ(made.outcome, TableOpenOutcome::descriptor);
    EXPECT_EQ(platform::faults::allocationsLive(), liveBefore + 1) << "a descriptor is one allocation";
    errno = callerErrno;
    EXPECT_EQ(closeTableConverter(made.descriptor), 0);
    EXPECT_EQ(errno, callerErrno);
    EXPECT_EQ(platform::faults::allocationsLive(), liveBefore);

    // errno still holds the marker from the successful close, so the EBADF seen next was set by
    // this call.
    EXPECT_EQ(closeTableConverter(nullptr), -1);
    EXPECT_EQ(errno, ICONV_EBADF);
}

} // namespace
} // namespace corvid::test
