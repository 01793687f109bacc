// One table of conversion cases, each run through the named conversion
// function, through the exec that the descriptor chose, and in place.
// Every run checks the result, both pointers, both counts, the bytes
// written and the bytes not written, the thread's errno and the
// descriptor's error field.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "converters/table_converter.hpp"
#include "table_fixtures.hpp"

namespace corvid::test {
namespace {

constexpr std::int32_t callerErrno = 4711;  // in errno when a call begins
constexpr std::int32_t staleError = 9999;   // in the error field when a call begins
constexpr char untouchedOutput = '\x5A';

enum class Operation { plain, marked };

struct ConversionCase {
    const char *name;
    Operation operation;
    TableSpec table;
    std::string input;
    std::uint32_t space;
    // Expected:
    std::int32_t result;
    std::int32_t errorNumber; // in errno and in the error field; callerErrno on success
    std::string output;       // the bytes written; its size is also the count consumed
};

void PrintTo(const ConversionCase &row, std::ostream *os) { *os << row.name; }

ConverterExecOperation namedFunction(Operation operation) {
    return operation == Operation::plain ? convertByTable : convertByTableWithMarkers;
}

struct Run {
    std::int32_t result;
    std::int32_t errorNumber;
    std::int32_t errorField;
    std::size_t consumed;   // how far the input pointer moved
    std::size_t produced;   // how far the output pointer moved
    std::uint32_t inLeft;
    std::uint32_t outLeft;
};

Run convertSeparately(ConverterExecOperation exec, ConversionDescriptor *cd, const ConversionCase &row,
                      std::string &outputBytes) {
    ExactBuffer input(row.input);
    ExactBuffer output(row.space, untouchedOutput);
    char *in = input.data();
    char *out = output.data();
    auto inLeft = static_cast<std::uint32_t>(input.size());
    std::uint32_t outLeft = row.space;
    cd->header.error = staleError;
    errno = callerErrno;
    const std::int32_t result = exec(cd, &in, &inLeft, &out, &outLeft);
    const std::int32_t errorNumber = errno;
    outputBytes = output.text();
    EXPECT_EQ(input.text(), row.input) << "the input was written to";
    return {result, errorNumber, cd->header.error, static_cast<std::size_t>(in - input.data()),
            static_cast<std::size_t>(out - output.data()), inLeft, outLeft};
}

// In place: one buffer, the output pointer equal to the input pointer. The
// buffer holds the input and, where the output space is larger, filler.
Run convertInPlace(ConverterExecOperation exec, ConversionDescriptor *cd, const ConversionCase &row,
                   std::string &bufferBytes) {
    std::string contents = row.input;
    if (contents.size() < row.space) {
        contents.append(row.space - contents.size(), untouchedOutput);
    }
    ExactBuffer buffer(contents);
    char *in = buffer.data();
    char *out = buffer.data();
    auto inLeft = static_cast<std::uint32_t>(row.input.size());
    std::uint32_t outLeft = row.space;
    cd->header.error = staleError;
    errno = callerErrno;
    const std::int32_t result = exec(cd, &in, &inLeft, &out, &outLeft);
    const std::int32_t errorNumber = errno;
    bufferBytes = buffer.text();
    return {result, errorNumber, cd->header.error, static_cast<std::size_t>(in - buffer.data()),
            static_cast<std::size_t>(out - buffer.data()), inLeft, outLeft};
}

void expectRun(const ConversionCase &row, const Run &run) {
    const std::size_t converted = row.output.size();
    EXPECT_EQ(run.result, row.result);
    EXPECT_EQ(run.errorNumber, row.errorNumber) << "thread errno";
    EXPECT_EQ(run.errorField, row.errorNumber) << "descriptor error field";
    EXPECT_EQ(run.consumed, converted) << "input pointer";
    EXPECT_EQ(run.produced, converted) << "output pointer";
    EXPECT_EQ(run.inLeft, row.input.size() - converted) << "input count";
    EXPECT_EQ(run.outLeft, row.space - converted) << "output space";
}

class TableConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(TableConversion, ThroughTheNamedFunction) {
    const ConversionCase &row = GetParam();
    const TableDescriptor descriptor = makeDescriptor(row.table);
    std::string output;
    expectRun(row, convertSeparately(namedFunction(row.operation), descriptor.get(), row, output));
    // Exactly the converted bytes are written; the rest of the space is untouched.
    EXPECT_EQ(output, row.output + std::string(row.space - row.output.size(), untouchedOutput));
}

// Each row's table gives the same outcome through the exec its descriptor
// chose (a type '2' table without flags converts as a type 's' table does).
TEST_P(TableConversion, ThroughTheDescriptorsExec) {
    const ConversionCase &row = GetParam();
    const TableDescriptor descriptor = makeDescriptor(row.table);
    std::string output;
    expectRun(row, convertSeparately(descriptor->header.exec, descriptor.get(), row, output));
    EXPECT_EQ(output, row.output + std::string(row.space - row.output.size(), untouchedOutput));
}

// In place, the bytes from the first unconverted one on must still be the
// input, or a caller resuming there would convert garbage.
TEST_P(TableConversion, InPlaceEqualsSeparateBuffers) {
    const ConversionCase &row = GetParam();
    const TableDescriptor descriptor = makeDescriptor(row.table);
    std::string buffer;
    expectRun(row, convertInPlace(namedFunction(row.operation), descriptor.get(), row, buffer));
    std::string expected = row.input;
    if (expected.size() < row.space) {
        expected.append(row.space - expected.size(), untouchedOutput);
    }
    expected.replace(0, row.output.size(), row.output);
    EXPECT_EQ(buffer, expected);
}

TableSpec plainTable() { return caseTable('s', 1, 1); } // flags set, yet a type 's' ignores them
TableSpec markedTable() { return caseTable('2', 1, 1); }
TableSpec markedTable(std::uint8_t invalidFlag, std::uint8_t substituteFlag) {
    return caseTable('2', invalidFlag, substituteFlag);
}
TableSpec equalMarkersTable() {
    TableSpec fields = caseTable('2', 1, 1);
    fields.invalidMarker = substituteMarker;
    return fields;
}
TableSpec substituteByteIsInvalidMarkerTable() {
    TableSpec fields = caseTable('2', 1, 1);
    fields.substituteByte = invalidMarker;
    return fields;
}

const std::string invalidMapped(1, static_cast<char>(invalidMarker));
const std::string substituteMapped(1, static_cast<char>(substituteMarker));

using O = Operation;
INSTANTIATE_TEST_SUITE_P(
    Cases, TableConversion,
    ::testing::Values(
        // Plain conversion.
        ConversionCase{"PlainTenIntoFour", O::plain, plainTable(), "abcdefghij", 4, -1, ICONV_E2BIG, "ABCD"},
        ConversionCase{"PlainExactSpace", O::plain, plainTable(), "abcdefghij", 10, 0, callerErrno, "ABCDEFGHIJ"},
        ConversionCase{"PlainMoreSpace", O::plain, plainTable(), "abc", 5, 0, callerErrno, "ABC"},
        ConversionCase{"PlainOneByteShort", O::plain, plainTable(), "abc", 2, -1, ICONV_E2BIG, "AB"},
        ConversionCase{"PlainNoSpace", O::plain, plainTable(), "abc", 0, -1, ICONV_E2BIG, ""},
        ConversionCase{"PlainNoInput", O::plain, plainTable(), "", 4, 0, callerErrno, ""},
        ConversionCase{"PlainNoInputNoSpace", O::plain, plainTable(), "", 0, 0, callerErrno, ""},
        // Type 's': bytes mapping to the markers are written like any other.
        ConversionCase{"PlainIgnoresMarkers", O::plain, plainTable(), "a!b?", 4, 0, callerErrno,
                       "A" + invalidMapped + "B" + substituteMapped},
        ConversionCase{"PlainMarkedTypeWithoutFlags", O::plain, markedTable(0, 0), "a!b?", 4, 0, callerErrno,
                       "A" + invalidMapped + "B" + substituteMapped},
        // Markers: an invalid byte inside the input.
        ConversionCase{"MarkedInvalidAtThree", O::marked, markedTable(), "abc!efghij", 10, -1, ICONV_EILSEQ, "ABC"},
        ConversionCase{"MarkedInvalidFirst", O::marked, markedTable(), "!abc", 4, -1, ICONV_EILSEQ, ""},
        ConversionCase{"MarkedInvalidLast", O::marked, markedTable(), "abc!", 4, -1, ICONV_EILSEQ, "ABC"},
        // Markers and too little space: the first byte that does not fit decides.
        ConversionCase{"MarkedTenIntoFourInvalidAtFour", O::marked, markedTable(), "abcd!fghij", 4, -1,
                       ICONV_EILSEQ, "ABCD"},
        ConversionCase{"MarkedTenIntoFourValidAtFour", O::marked, markedTable(), "abcdefghij", 4, -1, ICONV_E2BIG,
                       "ABCD"},
        ConversionCase{"MarkedTenIntoFourInvalidAfterFour", O::marked, markedTable(), "abcde!ghij", 4, -1,
                       ICONV_E2BIG, "ABCD"},
        ConversionCase{"MarkedInvalidInsideTheSpace", O::marked, markedTable(), "ab!defghij", 4, -1, ICONV_EILSEQ,
                       "AB"},
        ConversionCase{"MarkedInvalidInsideAndAtFirstLeftOver", O::marked, markedTable(), "ab!d!fghij", 4, -1,
                       ICONV_EILSEQ, "AB"},
        ConversionCase{"MarkedNoSpaceInvalidFirst", O::marked, markedTable(), "!abc", 0, -1, ICONV_EILSEQ, ""},
        ConversionCase{"MarkedNoSpaceValidFirst", O::marked, markedTable(), "a!bc", 0, -1, ICONV_E2BIG, ""},
        ConversionCase{"MarkedNoInput", O::marked, markedTable(), "", 3, 0, callerErrno, ""},
        ConversionCase{"MarkedNoInputNoSpace", O::marked, markedTable(), "", 0, 0, callerErrno, ""},
        // Substitution: the count of replaced bytes is the result.
        ConversionCase{"MarkedNothingToSubstitute", O::marked, markedTable(), "abc", 3, 0, callerErrno, "ABC"},
        ConversionCase{"MarkedTwoSubstituted", O::marked, markedTable(), "a?b?c", 5, 2, callerErrno, "A*B*C"},
        ConversionCase{"MarkedAllSubstituted", O::marked, markedTable(), "???", 3, 3, callerErrno, "***"},
        ConversionCase{"MarkedSubstitutedThenNoSpace", O::marked, markedTable(), "a?b?c", 3, -1, ICONV_E2BIG,
                       "A*B"},
        ConversionCase{"MarkedSubstitutedThenInvalid", O::marked, markedTable(), "a?b!c", 5, -1, ICONV_EILSEQ,
                       "A*B"},
        // One flag at a time.
        ConversionCase{"MarkedInvalidFlagOff", O::marked, markedTable(0, 1), "a!b?", 4, 1, callerErrno,
                       "A" + invalidMapped + "B*"},
        ConversionCase{"MarkedInvalidFlagOffNoSpace", O::marked, markedTable(0, 1), "!b", 0, -1, ICONV_E2BIG, ""},
        ConversionCase{"MarkedSubstituteFlagOff", O::marked, markedTable(1, 0), "a?b", 3, 0, callerErrno,
                       "A" + substituteMapped + "B"},
        ConversionCase{"MarkedBothFlagsOff", O::marked, markedTable(0, 0), "a!b?", 4, 0, callerErrno,
                       "A" + invalidMapped + "B" + substituteMapped},
        // Equal markers with both flags: invalid wins, nothing is substituted.
        ConversionCase{"MarkedEqualMarkers", O::marked, equalMarkersTable(), "a?b", 3, -1, ICONV_EILSEQ, "A"},
        ConversionCase{"MarkedEqualMarkersFirstLeftOver", O::marked, equalMarkersTable(), "ab?", 2, -1,
                       ICONV_EILSEQ, "AB"},
        // Markers are compared with map values, never with input bytes, and a
        // substituted byte is not tested again.
        ConversionCase{"MarkedInputBytesEqualToMarkers", O::marked, markedTable(),
                       std::string{static_cast<char>(invalidMarker), static_cast<char>(substituteMarker)}, 2, 0,
                       callerErrno, "ef"},
        ConversionCase{"MarkedSubstituteByteEqualToInvalidMarker", O::marked, substituteByteIsInvalidMarkerTable(),
                       "a?", 2, 1, callerErrno, "A" + invalidMapped}),
    [](const auto &row) { return std::string(row.param.name); });

// ---- Calls that do no conversion ----------------------------------------------------

struct NamedOperation {
    const char *name;
    ConverterExecOperation exec;
};

void PrintTo(const NamedOperation &row, std::ostream *os) { *os << row.name; }

class EveryOperation : public ::testing::TestWithParam<NamedOperation> {};

TEST_P(EveryOperation, ANullInbufChangesNothing) {
    const TableDescriptor descriptor = makeDescriptor(markedTable());
    char input[3] = {'!', 'a', 'b'};
    char output[1] = {untouchedOutput};
    char *in = input;
    char *out = output;
    std::uint32_t inLeft = 3;
    std::uint32_t outLeft = 1;
    descriptor->header.error = staleError;
    errno = callerErrno;
    EXPECT_EQ(GetParam().exec(descriptor.get(), nullptr, &inLeft, &out, &outLeft), 0);
    EXPECT_EQ(errno, callerErrno);
    EXPECT_EQ(descriptor->header.error, staleError);
    EXPECT_EQ(in, input);
    EXPECT_EQ(out, output);
    EXPECT_EQ(inLeft, 3u);
    EXPECT_EQ(outLeft, 1u);
    EXPECT_EQ(output[0], untouchedOutput);
    // The other arguments are not looked at either.
    EXPECT_EQ(GetParam().exec(descriptor.get(), nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(errno, callerErrno);
    EXPECT_EQ(descriptor->header.error, staleError);
}

TEST_P(EveryOperation, ANullDescriptorGivesEbadfAndChangesNothing) {
    char input[2] = {'a', 'b'};
    char output[2] = {untouchedOutput, untouchedOutput};
    char *in = input;
    char *out = output;
    std::uint32_t inLeft = 2;
    std::uint32_t outLeft = 2;
    errno = callerErrno;
    EXPECT_EQ(GetParam().exec(nullptr, &in, &inLeft, &out, &outLeft), -1);
    EXPECT_EQ(errno, ICONV_EBADF);
    EXPECT_EQ(in, input);
    EXPECT_EQ(out, output);
    EXPECT_EQ(inLeft, 2u);
    EXPECT_EQ(outLeft, 2u);
    EXPECT_EQ(output[0], untouchedOutput);
    // Even a null inbuf: the descriptor is tested first.
    errno = callerErrno;
    EXPECT_EQ(GetParam().exec(nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(errno, ICONV_EBADF);
}

INSTANTIATE_TEST_SUITE_P(Table, EveryOperation,
                         ::testing::Values(NamedOperation{"Plain", convertByTable},
                                           NamedOperation{"Marked", convertByTableWithMarkers}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(TableClose, ANullDescriptorGivesEbadf) {
    errno = callerErrno;
    EXPECT_EQ(closeTableConverter(nullptr), -1);
    EXPECT_EQ(errno, ICONV_EBADF);
}

// A table has no state between calls: the same input gives the same output
// again, also after a failed call and after a reset with a null inbuf.
TEST(TableConversionState, NoStateCarriesOverBetweenCalls) {
    const TableDescriptor descriptor = makeDescriptor(markedTable());
    auto convert = [&](const std::string &text, std::uint32_t space) {
        ExactBuffer input(text);
        ExactBuffer output(space, untouchedOutput);
        char *in = input.data();
        char *out = output.data();
        auto inLeft = static_cast<std::uint32_t>(input.size());
        std::uint32_t outLeft = space;
        const std::int32_t result = descriptor->header.exec(descriptor.get(), &in, &inLeft, &out, &outLeft);
        return std::to_string(result) + ":" + std::string(output.data(), out);
    };
    const std::string first = convert("a?b", 3);
    EXPECT_EQ(first, "1:A*B");
    EXPECT_EQ(convert("x!y", 3), "-1:X");
    EXPECT_EQ(descriptor->header.exec(descriptor.get(), nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(convert("a?b", 3), first);
}

} // namespace
} // namespace corvid::test
