// What every kind of descriptor an open gives (a table, the chain through
// UCS-2, each bundled module) does with a call that lacks a count or an
// output pointer: -1 with EINVAL and nothing moved, never a read through
// the null pointer; and the resets, which take no counts, still return 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bundled_fixture.hpp"
#include "corvid/iconv.h"

namespace corvid::bundled_test {
namespace {

// Opens each of six codeset pairs through the fixture and drives the raw iConv call twice per
// pair: once with arguments missing, once with resets followed by a real conversion. SetUp opens
// the descriptor that the test body uses and TearDown closes it, so no state passes from one test
// to the next. A row's name also becomes the test's suffix.
struct DescriptorKind {
    const char *name;
    const char *tocode;
    const char *fromcode;
};

// gtest finds this by argument-dependent lookup; without it a row would be printed as the raw
// bytes of three pointers.
void PrintTo(const DescriptorKind &kind, std::ostream *os) { *os << kind.name; }

class EveryDescriptorKind : public ::testing::TestWithParam<DescriptorKind> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(startedWithBundledLocpath());
        handle_ = iconvOpen(GetParam().tocode, GetParam().fromcode);
        ASSERT_NE(handle_, ICONV_INVALID_HANDLE);
    }
    void TearDown() override {
        if (handle_ != ICONV_INVALID_HANDLE) {
            EXPECT_EQ(iconvClose(handle_), 0);
        }
    }
    // Starts invalid because gtest runs TearDown even after SetUp fails; the check there then
    // keeps iconvClose from a handle that no open gave.
    IconvHandle handle_ = ICONV_INVALID_HANDLE;
};

TEST_P(EveryDescriptorKind, MissingCountsOrOutputAreRefusedNotRead) {
    char input[] = "AB";
    char output[8];
    char *nullOutput = nullptr;
    // A true flag passes that argument. With outBuffer false the output pointer itself is valid
    // but points to a null buffer, while the count still claims 8 bytes.
    struct Call {
        const char *what;
        bool inCount, outPointer, outCount, outBuffer;
    };
    const Call calls[] = {
        {"no input count", false, true, true, true},
        {"no output pointer", true, false, true, true},
        {"no output count", true, true, false, true},
        {"neither output pointer nor count", true, false, false, true},
        {"no input count, no output", false, false, false, true},
        {"a null output buffer with room", true, true, true, false},
    };
    for (const Call &call : calls) {
        char *in = input;
        char *out = output;
        std::uint32_t inLeft = 2;
        std::uint32_t outLeft = sizeof output;
        EXPECT_EQ(iConv(handle_, &in, call.inCount ? &inLeft : nullptr,
                        call.outPointer ? (call.outBuffer ? &out : &nullOutput) : nullptr,
                        call.outCount ? &outLeft : nullptr),
                  -1)
            << call.what;
        EXPECT_EQ(iconvError(), ICONV_EINVAL) << call.what;
        EXPECT_EQ(in, input) << call.what;
        EXPECT_EQ(inLeft, 2u) << call.what;
        EXPECT_EQ(out, output) << call.what;
        EXPECT_EQ(outLeft, sizeof output) << call.what;
    }
}

TEST_P(EveryDescriptorKind, ResetsReturnZeroAndMoveNothing) {
    char output[8];
    char *out = output;
    char *nullInput = nullptr;
    // No input goes with this count, so a reset has to leave the 5 as it is rather than read or
    // clear it.
    std::uint32_t inLeft = 5;
    std::uint32_t outLeft = sizeof output;
    EXPECT_EQ(iConv(handle_, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(iConv(handle_, nullptr, &inLeft, &out, &outLeft), 0);
    EXPECT_EQ(iConv(handle_, &nullInput, &inLeft, &out, &outLeft), 0);
    EXPECT_EQ(iConv(handle_, &nullInput, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(out, output);
    EXPECT_EQ(inLeft, 5u);
    EXPECT_EQ(outLeft, sizeof output);
    // And the descriptor still converts afterwards.
    char input[] = "AB";
    char *in = input;
    inLeft = 2;
    // Eight bytes are room enough in each row: "AB" gives two bytes in a single-byte codeset or
    // UTF-8 and four in UCS-2, and read as UCS-2 it is one character of three UTF-8 bytes.
    EXPECT_NE(iConv(handle_, &in, &inLeft, &out, &outLeft), -1);
    EXPECT_EQ(inLeft, 0u);
}

// The braces give the target before the source, as iconvOpen takes them. Names must be unique and
// free of punctuation, since gtest builds test names from them.
INSTANTIATE_TEST_SUITE_P(Bundled, EveryDescriptorKind,
                         ::testing::Values(DescriptorKind{"PlainTable", "IBM037", "ISO8859-1"},
                                           DescriptorKind{"TableWithMarkers", "ISO8859-15", "ISO8859-1"},
                                           DescriptorKind{"ChainThroughUcs2", "UTF-8", "CP1252"},
                                           DescriptorKind{"ChainFromUtf8", "CP1252", "UTF-8"},
                                           DescriptorKind{"SingleByteModule", "UCS-2", "CP1252"},
                                           DescriptorKind{"Utf8Module", "UTF-8", "UCS-2"}),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace corvid::bundled_test
