// The bundled modules' side of converter.h, where the open cannot reach:
// what init refuses, what exec does with a reset and with missing
// arguments, exact output space, and input split inside a character.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bundled_cores.hpp"
#include "bundled_fixture.hpp"
#include "conversion_trace.hpp"
#include "corvid/converter.h"
#include "corvid/iconv.h"
#include "discovery/converter_modules.hpp"

namespace corvid::bundled_test {
namespace {

// One open that init must refuse. The names go to init as they stand, so a row can hold null, and
// the strings they point to must outlive the run.
struct InitCase {
    const char *module;
    const char *tocode;
    const char *fromcode;
};

// Googletest prints a failing row through this. Null appears without quotes, so it can't be taken
// for an empty name.
void PrintTo(const InitCase &c, std::ostream *out) {
    // The null check comes first because std::string can't be built from null. Names are cut to 20
    // characters: "CP1252@translit@ignore" (22) prints as "CP1252@translit@igno".
    const auto name = [](const char *text) { return text == nullptr ? std::string("null") : '"' + std::string(text).substr(0, 20) + '"'; };
    *out << c.module << ": " << name(c.tocode) << " from " << name(c.fromcode);
}

// Carries only the parameter type. The parameterized tests run as Bundled/BundledModuleInit, so
// the plain TESTs below can share the name without mixing two fixture classes in one suite, which
// googletest rejects.
class BundledModuleInit : public ::testing::TestWithParam<InitCase> {};

TEST_P(BundledModuleInit, RefusesWithEinval) {
    ConverterCore *core = bundledCore(GetParam().module);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->header.kind, CORVID_CONVERTER_KIND);
    EXPECT_EQ((core->header.version & CORVID_ACCEPTS_MODIFIER) != 0, std::strcmp(GetParam().module, "singlebyte") == 0)
        << "only the single-byte module takes modifiers, and judges them in init";
    // Cleared first, so that the EINVAL found below must come from this init and not from an
    // earlier one on the same core.
    core->header.error = 0;
    ConversionDescriptor *descriptor = core->header.init(core, GetParam().tocode, GetParam().fromcode);
    EXPECT_EQ(descriptor, nullptr);
    EXPECT_EQ(core->header.error, CORVID_EINVAL);
}

// At namespace scope because the rows keep only the pointer from c_str(); a temporary string would
// leave it dangling.
const std::string longName(300, 'A');

// CP125 and CP12522 are one character short of CP1252 and one too long, so a comparison that stops
// at the shorter name would show here. The modifier rows cover an unknown word, an empty list, a
// trailing comma and a second "@". Tests are named by index, since the names hold characters
// googletest doesn't allow there; a row put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Bundled, BundledModuleInit,
    ::testing::Values(InitCase{"singlebyte", "", ""}, InitCase{"singlebyte", "CP1252", "CP1252"},
                      InitCase{"singlebyte", "UCS-2", "UCS-2LE"}, InitCase{"singlebyte", "", "NO-SUCH-CODESET"},
                      InitCase{"singlebyte", "NO-SUCH-CODESET", ""}, InitCase{"singlebyte", "", "UTF-8"},
                      InitCase{"singlebyte", "", "CP125"}, InitCase{"singlebyte", "", "CP12522"},
                      InitCase{"singlebyte", longName.c_str(), ""}, InitCase{"singlebyte", nullptr, ""},
                      InitCase{"singlebyte", "", nullptr}, InitCase{"singlebyte", "CP1252@strict", ""},
                      InitCase{"singlebyte", "CP1252@", ""}, InitCase{"singlebyte", "CP1252@translit,", ""},
                      InitCase{"singlebyte", "CP1252@translit@ignore", ""}, InitCase{"singlebyte", "@translit", "CP1252"},
                      InitCase{"singlebyte", "NO-SUCH-CODESET@translit", ""}, InitCase{"utf8", "", ""}, InitCase{"utf8", "UTF-8", "UTF-8"},
                      InitCase{"utf8", "", "CP1252"}, InitCase{"utf8", "UTF-16", ""},
                      InitCase{"utf8", longName.c_str(), ""}, InitCase{"utf8", nullptr, nullptr}),
    [](const ::testing::TestParamInfo<InitCase> &row) { return "case" + std::to_string(row.index); });

TEST(BundledModuleInit, AcceptsAnyLetterCaseAndUcs2SpelledOut) {
    for (const char *module : {"singlebyte", "utf8"}) {
        ConverterCore *core = bundledCore(module);
        ASSERT_NE(core, nullptr);
        const char *codeset = std::strcmp(module, "utf8") == 0 ? "uTf-8" : "Windows-1252";
        // The codeset stands once on each side for both ways of giving UCS-2, four inits per
        // module. CTAD turns the literals into const char *, so the four pairs share one type, as
        // the braced list requires.
        for (const auto &[to, from] : {std::pair{"", codeset}, std::pair{codeset, ""}, std::pair{"ucs-2le", codeset},
                                       std::pair{codeset, "UnicodeLittle"}}) {
            ConversionDescriptor *descriptor = core->header.init(core, to, from);
            ASSERT_NE(descriptor, nullptr) << module << ": " << to << " from " << from;
            EXPECT_EQ(descriptor->header.magic, CORVID_CONVERTER_MAGIC);
            // Only the core offers init; a descriptor made from it leaves the field null.
            EXPECT_EQ(descriptor->header.init, nullptr);
            EXPECT_EQ(descriptor->header.close(descriptor), 0);
        }
    }
}

TEST(BundledModuleInit, TheSingleByteEncoderTakesItsModifiersInAnyCaseAndOrder) {
    ConverterCore *core = bundledCore("singlebyte");
    ASSERT_NE(core, nullptr);
    // The counterpart of the refused modifier rows: a comma may separate words but not end the
    // list, and a repeated word does no harm.
    for (const char *target : {"Windows-1252@TrAnslit", "ascii@ignore", "CP1252@ignore,TRANSLIT",
                               "CP1252@translit,ignore,translit"}) {
        ConversionDescriptor *descriptor = core->header.init(core, target, "");
        ASSERT_NE(descriptor, nullptr) << target;
        EXPECT_EQ(descriptor->header.close(descriptor), 0);
    }
}

// Through the library, as an application calls it.
class BundledModuleExec : public ::testing::TestWithParam<std::pair<const char *, const char *>> {
protected:
    void SetUp() override {
        ASSERT_TRUE(startedWithBundledLocpath());
        handle_ = iconvOpen(GetParam().first, GetParam().second);
        ASSERT_NE(handle_, ICONV_INVALID_HANDLE);
    }
    void TearDown() override {
        if (handle_ != ICONV_INVALID_HANDLE) {
            EXPECT_EQ(iconvClose(handle_), 0);
        }
    }
    // Starts invalid because googletest runs TearDown even after a fatal failure in SetUp, when
    // there may be no handle to close.
    IconvHandle handle_ = ICONV_INVALID_HANDLE;
};

TEST_P(BundledModuleExec, AResetChangesNothingAndReturnsZero) {
    char input[] = "A";
    char output[4];
    char *in = input;
    char *out = output;
    std::uint32_t inLeft = 1;
    // Left at 1 while the input is null: the null alone makes the call a reset, and the count is
    // neither used nor changed.
    std::uint32_t outLeft = sizeof output;
    EXPECT_EQ(iConv(handle_, nullptr, &inLeft, &out, &outLeft), 0);
    char *nullInput = nullptr;
    EXPECT_EQ(iConv(handle_, &nullInput, &inLeft, &out, &outLeft), 0);
    EXPECT_EQ(iConv(handle_, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(in, input);
    EXPECT_EQ(out, output);
    EXPECT_EQ(inLeft, 1u);
    EXPECT_EQ(outLeft, sizeof output);
}

// With real input present, a null output is an error and not a reset. The four calls share in and
// inLeft, so the checks at the end show that none of them consumed anything.
TEST_P(BundledModuleExec, MissingCountsOrOutputAreRefusedNotRead) {
    char input[] = "AB";
    char *in = input;
    char output[8];
    char *out = output;
    std::uint32_t inLeft = 2;
    std::uint32_t outLeft = sizeof output;
    EXPECT_EQ(iConv(handle_, &in, nullptr, &out, &outLeft), -1);
    EXPECT_EQ(iconvError(), ICONV_EINVAL);
    EXPECT_EQ(iConv(handle_, &in, &inLeft, nullptr, &outLeft), -1);
    EXPECT_EQ(iConv(handle_, &in, &inLeft, &out, nullptr), -1);
    char *nullOutput = nullptr;
    EXPECT_EQ(iConv(handle_, &in, &inLeft, &nullOutput, &outLeft), -1);
    EXPECT_EQ(iconvError(), ICONV_EINVAL);
    EXPECT_EQ(in, input);
    EXPECT_EQ(inLeft, 2u);
}

TEST_P(BundledModuleExec, EmptyInputConvertsNothing) {
    // One byte, though outLeft is 0: data() of an empty vector may be null, and a null output is
    // refused. With nothing to read, no room is still success.
    std::vector<char> output(1);
    char input = 'x';
    char *in = &input;
    char *out = output.data();
    std::uint32_t inLeft = 0;
    std::uint32_t outLeft = 0;
    EXPECT_EQ(iConv(handle_, &in, &inLeft, &out, &outLeft), 0);
    EXPECT_EQ(in, &input);
    EXPECT_EQ(out, output.data());
}

// Each pair is target, then source. The fixture's tests convert no character, so their ASCII input
// also serves IBM037, where 0x41 is not 'A'.
INSTANTIATE_TEST_SUITE_P(Bundled, BundledModuleExec,
                         ::testing::Values(std::pair{"UCS-2", "CP1252"}, std::pair{"CP1252", "UCS-2"},
                                           std::pair{"UCS-2", "IBM037"}, std::pair{"IBM037", "UCS-2"},
                                           std::pair{"UCS-2", "UTF-8"}, std::pair{"UTF-8", "UCS-2"}),
                         [](const auto &row) { return "case" + std::to_string(row.index); });

// A reader that gets its UTF-8 in pieces keeps what EINVAL leaves and puts
// it in front of the next piece: every split gives the whole text.
TEST(BundledUtf8Module, InputSplitAtEveryByteConvertsWhole) {
    ASSERT_TRUE(startedWithBundledLocpath());
    const auto decode = openCorvid("UCS-2", "UTF-8");
    ASSERT_NE(decode, nullptr);
    // Five characters in 10 bytes, of 1, 2, 3, 3 and 1 bytes; splits 2, 4, 5, 7 and 8 fall inside
    // one.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBD" "z";
    const Step whole = decode->convert(text, 64);
    ASSERT_EQ(whole.stop, Stop::none);
    for (std::size_t split = 0; split <= text.size(); ++split) {
        const Step first = decode->convert(text.substr(0, split), 64);
        // At split 4 the first piece ends in E2: 3 bytes are consumed, E2 is carried, and the
        // second call sees E2 82 AC whole.
        const std::string carried = text.substr(first.consumed, split - first.consumed);
        EXPECT_TRUE(first.stop == Stop::none || first.stop == Stop::incomplete) << split;
        // Incomplete exactly when bytes are left over; a split between characters must end with
        // none.
        EXPECT_EQ(first.stop == Stop::incomplete, !carried.empty()) << split;
        const Step second = decode->convert(carried + text.substr(split), 64);
        EXPECT_EQ(second.stop, Stop::none) << split;
        EXPECT_EQ(first.output + second.output, whole.output) << "split at " << split;
    }
}

TEST(BundledUtf8Module, ARefusedSequenceLeavesTheInputAtItsFirstByte) {
    ASSERT_TRUE(startedWithBundledLocpath());
    const auto decode = openCorvid("UCS-2", "UTF-8");
    ASSERT_NE(decode, nullptr);
    struct Case {
        const char *text;
        std::size_t consumed;
        const char *why;
    };
    // Each row starts with "ab", so 2 bytes are consumed whatever follows. "\xC3" "a" is two
    // literals because 'a' would otherwise extend the hex escape. No row may hold a zero byte,
    // since the text is passed as a C string.
    const Case cases[] = {
        {"ab\xC0\x80", 2, "overlong NUL"},
        {"ab\xE0\x80\xAF", 2, "overlong three-byte form"},
        {"ab\xED\xA0\x80", 2, "a surrogate"},
        {"ab\xF0\x9F\x98\x80", 2, "above U+FFFF"},
        {"ab\xC3" "a", 2, "a lead byte without its continuation"},
        {"ab\x80", 2, "a lone continuation byte"},
        {"ab\xFF", 2, "a byte that begins nothing"},
    };
    for (const Case &c : cases) {
        const Step step = decode->convert(c.text, 16);
        EXPECT_EQ(step.stop, Stop::illegal) << c.why;
        // The position is that of the sequence's first byte, not of the byte that spoils it: for
        // C3 61 it is C3.
        EXPECT_EQ(step.consumed, c.consumed) << c.why;
        // The length is given because the UCS-2 output holds zero bytes, at which a plain literal
        // would end after "a".
        EXPECT_EQ(step.output, std::string("a\0b\0", 4)) << c.why;
    }
}

} // namespace
} // namespace corvid::bundled_test
