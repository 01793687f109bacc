// The multi-byte module through the library as an application uses it:
// each codeset's bytes for a short text, to and from UTF-8 (directly),
// UTF-16LE (directly, with characters beyond U+FFFF) and another codeset
// (through UCS-2), and the refusals, from tables of cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvid/iconv.h"

namespace {

// The defaulted comparison covers error, consumed and output together, so one EXPECT_EQ against a
// literal such as Result{0, 3, "..."} checks the whole outcome of a call. Error 0 stands for
// success.
struct Result {
    int error = 0;
    std::size_t consumed = 0;
    std::string output;
    bool operator==(const Result &) const = default;
};

void PrintTo(const Result &result, std::ostream *out) {
    *out << "error " << result.error << " after " << result.consumed << " bytes, " << result.output.size()
         << " bytes out";
}

// One call with ample room, input and output in blocks of exactly their size.
Result convert(const char *to, const char *from, const std::string &input) {
    // A failed open comes back with nothing consumed and a text that no table row expects, so it
    // shows up as a mismatch instead of ending the test early.
    IconvHandle cd = iconvOpen(to, from);
    if (cd == ICONV_INVALID_HANDLE) {
        return {static_cast<int>(iconvError()), 0, "(no conversion)"};
    }
    std::vector<char> in(input.begin(), input.end());
    // Four output bytes per input byte, plus 16 that leave room for escape sequences and keep the
    // block non-empty for empty input. The 6 UTF-8 bytes of the ISO-2022-JP sample get 40, and its
    // output takes 13.
    std::vector<char> out(4 * input.size() + 16);
    char *inPointer = in.data();
    char *outPointer = out.data();
    auto inLeft = static_cast<std::uint32_t>(in.size());
    auto outLeft = static_cast<std::uint32_t>(out.size());
    Result result;
    // The error number is fetched before iconvClose is called, so it belongs to the conversion. No
    // second, flushing call follows: the closing escape of the ISO-2022-JP row and the closing
    // \x0F of the ISO-2022-KR row must come out of this call.
    if (iConv(cd, &inPointer, &inLeft, &outPointer, &outLeft) == -1) {
        result.error = static_cast<int>(iconvError());
    }
    // iConv moves the pointers and lowers the counts as it goes, also when it stops early. For
    // "a\x82" one byte is left, so consumed is 2 - 1 = 1, the offset of the refused sequence.
    result.consumed = in.size() - inLeft;
    result.output.assign(out.data(), outPointer);
    EXPECT_EQ(iconvClose(cd), 0);
    return result;
}

// The tests convert a row in both directions and compare exactly, so bytes must be the very form
// the library writes, not just one that it can read.
struct Sample {
    const char *codeset;
    std::string bytes; // the text in the codeset
    std::string utf8;  // the same in UTF-8
};

void PrintTo(const Sample &sample, std::ostream *out) { *out << sample.codeset; }

// Dynamic initialisation runs from top to bottom within a file, so these three strings must stay
// above samples, which concatenates them.
const std::string day = "\xE6\x97\xA5";            // U+65E5
const std::string han = "\xED\x95\x9C";            // U+D55C
const std::string beyond = "\xF0\xA0\x80\x8B";     // U+2000B

// The 7-bit rows can be checked against the EUC rows by clearing the high bits: C6 FC becomes 46
// 7C, "F|", and C7 D1 becomes 47 51, "GQ". A hex escape swallows the hex digits that follow it, so
// a row with such a character right after an escape needs its literal split.
const std::vector<Sample> samples{
    {"SHIFT_JIS", "a\x93\xFA", "a" + day},
    {"SJIS", "a\x93\xFA", "a" + day},
    {"WINDOWS-31J", "a\x93\xFA", "a" + day},
    {"EUC-JP", "a\xC6\xFC", "a" + day},
    {"GBK", "a\xC8\xD5", "a" + day},
    {"GB18030", "a\xC8\xD5\x83\x36\x84\x33\x95\x32\x83\x37", "a" + day + han + beyond},
    {"BIG5", "a\xA4\xE9", "a" + day},
    {"EUC-KR", "a\xEC\xED\xC7\xD1", "a" + day + han},
    {"CP949", "a\xEC\xED\xC7\xD1", "a" + day + han},
    {"JOHAB", "a\xF1\x7D\xD0\x65", "a" + day + han},
    {"EUC-TW", "a\x8E\xA3\xA1\xC4", "a" + beyond},
    {"ISO-2022-JP", "a\x1B$BF|\x1B(J\x5C\x1B(B", "a" + day + "\xC2\xA5"},
    {"ISO-2022-KR", "\x1B$)Ca\x0EGQ\x0F", "a" + han},
};

class MultiByteBytes : public ::testing::TestWithParam<Sample> {};

TEST_P(MultiByteBytes, ReadsAndWritesUtf8Directly) {
    const Sample &sample = GetParam();
    EXPECT_EQ(convert("UTF-8", sample.codeset, sample.bytes), (Result{0, sample.bytes.size(), sample.utf8}));
    EXPECT_EQ(convert(sample.codeset, "UTF-8", sample.utf8), (Result{0, sample.utf8.size(), sample.bytes}));
}

// UTF-16LE from UTF-8, by the unicode module, against this module's direct pair.
TEST_P(MultiByteBytes, ReadsAndWritesUtf16Directly) {
    const Sample &sample = GetParam();
    const Result utf16 = convert("UTF-16LE", "UTF-8", sample.utf8);
    // The two checks below rest on utf16.output, so the row stops here if the unicode module could
    // not produce it.
    ASSERT_EQ(utf16.error, 0);
    EXPECT_EQ(convert("UTF-16LE", sample.codeset, sample.bytes), (Result{0, sample.bytes.size(), utf16.output}));
    EXPECT_EQ(convert(sample.codeset, "UTF-16LE", utf16.output), (Result{0, utf16.output.size(), sample.bytes}));
}

INSTANTIATE_TEST_SUITE_P(Bundled, MultiByteBytes, ::testing::ValuesIn(samples), [](const auto &row) {
    std::string name = row.param.codeset;
    // GoogleTest accepts only letters, digits and underscores in these names, so "EUC-JP" becomes
    // "EUC_JP". Codesets must stay distinct after the replacement.
    for (char &c : name) {
        c = c == '-' ? '_' : c;
    }
    return name;
});

TEST(MultiByteChain, ConvertsBetweenTwoCodesetsThroughUcs2) {
    EXPECT_EQ(convert("EUC-JP", "SHIFT_JIS", "a\x93\xFA"), (Result{0, 3, "a\xC6\xFC"}));
    EXPECT_EQ(convert("EUC-KR", "JOHAB", "a\xF1\x7D\xD0\x65"), (Result{0, 5, "a\xEC\xED\xC7\xD1"}));
    // U+2000B has no UCS-2 form: the chain refuses it at its first byte.
    EXPECT_EQ(convert("EUC-TW", "GB18030", "a\x95\x32\x83\x37"), (Result{ICONV_EILSEQ, 1, "a"}));
}

struct Refusal {
    const char *what;
    const char *to;
    const char *from;
    std::string input;
    Result expected;
};

void PrintTo(const Refusal &refusal, std::ostream *out) { *out << refusal.what; }

class MultiByteRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(MultiByteRefusals, StopAtTheFirstByteOfTheSequence) {
    const Refusal &refusal = GetParam();
    EXPECT_EQ(convert(refusal.to, refusal.from, refusal.input), refusal.expected);
}

// Inputs start with a convertible "a", so a row expects one byte consumed and that "a" already
// written. "\xFF" at the end of the input is EINVAL, but with a byte behind it EILSEQ. The UCS-2
// row gives its length explicitly because a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Bundled, MultiByteRefusals,
    ::testing::Values(Refusal{"LeadByteAtTheEnd", "UTF-8", "SHIFT_JIS", "a\x82", {ICONV_EINVAL, 1, "a"}},
                      Refusal{"BadTrailByte", "UTF-8", "SHIFT_JIS", "a\x82\x20", {ICONV_EILSEQ, 1, "a"}},
                      Refusal{"ThreeOfFourBytes", "UTF-8", "GB18030", "a\x81\x30\x81", {ICONV_EINVAL, 1, "a"}},
                      Refusal{"FourByteOutOfRange", "UTF-8", "GB18030", "a\xFE\x39\xFE\x39", {ICONV_EILSEQ, 1, "a"}},
                      Refusal{"EmptyRowLeadThenByte", "UTF-8", "EUC-KR", "a\xFF\xA1", {ICONV_EILSEQ, 1, "a"}},
                      Refusal{"EmptyRowLeadAtTheEnd", "UTF-8", "EUC-KR", "a\xFF", {ICONV_EINVAL, 1, "a"}},
                      Refusal{"UnmappableCharacter", "SHIFT_JIS", "UTF-8", "a" + han, {ICONV_EILSEQ, 1, "a"}},
                      Refusal{"BeyondTheBmpToUcs2", "UCS-2", "GB18030", "a\x95\x32\x83\x37", {ICONV_EILSEQ, 1, std::string("a\0", 2)}},
                      Refusal{"TagCharacter", "EUC-JP", "UTF-8", "a\xF3\xA0\x81\x81", {ICONV_EILSEQ, 1, "a"}}),
    [](const auto &row) { return std::string(row.param.what); });

} // namespace
