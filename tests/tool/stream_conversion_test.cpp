// The conversion loop driven in-process through the hex converter, with
// buffers small enough that every boundary case happens many times over.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "corvid/iconv.h"
#include "hex_converter.h"
#include "stream_conversion.hpp"

namespace corvid::tool {
namespace {

// Serves a string in pieces as large as the caller asks for, and can break off with a read error
// at a chosen offset.
class MemorySource final : public ByteSource {
public:
    // With the default failAt the end is the string's size and position_ never equals npos, so no
    // read fails.
    explicit MemorySource(std::string bytes, std::size_t failAt = std::string::npos)
        : bytes_(std::move(bytes)), failAt_(failAt) {}

    // With 100 bytes, failAt 10 and reads of 4, the calls return 4, 4 and 2, and the last one also
    // sets failed_. The bytes before the error are thus delivered together with it.
    std::size_t read(char *buffer, std::size_t capacity) override {
        const std::size_t end = std::min(bytes_.size(), failAt_);
        const std::size_t count = std::min(capacity, end - position_);
        std::copy_n(bytes_.data() + position_, count, buffer);
        position_ += count;
        // A short read by itself means the end of the input; it is a failure only at failAt. When
        // a read fills the buffer exactly up to failAt, the failure shows on the next call, which
        // returns 0.
        failed_ = count < capacity && position_ == failAt_;
        return count;
    }
    bool failed() const override { return failed_; }
    std::string failureText() const override { return "read failed"; }

private:
    std::string bytes_;
    std::size_t failAt_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

// Collects the output in memory. A write that would exceed the capacity is refused whole: it adds
// nothing to data and returns false.
class MemorySink final : public ByteSink {
public:
    explicit MemorySink(std::size_t capacity = std::string::npos) : capacity_(capacity) {}

    bool write(const char *bytes, std::size_t count) override {
        ++writes;
        if (data.size() + count > capacity_) {
            return false;
        }
        data.append(bytes, count);
        return true;
    }
    std::string failureText() const override { return "device full"; }

    std::string data;
    int writes = 0;

private:
    std::size_t capacity_;
};

// A hex conversion opened straight from the fixture's core: no search path.
class HexConversion {
public:
    // The target codeset comes before the source, as in iconv_open, so ("BYTES", "HEX") decodes
    // and ("HEX", "BYTES") encodes.
    HexConversion(const char *tocode, const char *fromcode) {
        ConverterCore *core = hexConverterCore();
        handle = core->header.init(core, tocode, fromcode);
    }
    // The object owns the handle, hence the deleted copies: a second owner would close it again.
    ~HexConversion() { iconvClose(handle); }
    HexConversion(const HexConversion &) = delete;
    HexConversion &operator=(const HexConversion &) = delete;

    ConversionDescriptor *handle;
};

// A separate encoder for the expected text, so the converter is not checked against itself. The
// loop variable is unsigned because a negative char shifted right would index before the digits.
std::string hexOf(const std::string &bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// The factor 167 is odd, so the low eight bits run through all 256 values before they repeat: 13,
// 180, 91 and so on. A lost, doubled or swapped byte therefore changes the text.
std::string sampleBytes(std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) {
        bytes += static_cast<char>((i * 167 + 13) & 0xFF);
    }
    return bytes;
}

// Skipping is off unless a test asks for it.
ConversionSettings buffers(std::size_t input, std::size_t output, bool skipInvalid = false) {
    ConversionSettings settings;
    settings.inputBufferSize = input;
    settings.outputBufferSize = output;
    settings.skipInvalid = skipInvalid;
    return settings;
}

struct BufferSizes {
    std::size_t input;
    std::size_t output;
};

void PrintTo(const BufferSizes &sizes, std::ostream *out) {
    *out << "input " << sizes.input << ", output " << sizes.output;
}

class BufferSizeTest : public ::testing::TestWithParam<BufferSizes> {};

// A leading line feed shifts every pair by one byte, so with any even input
// buffer pairs straddle the reads; odd sizes split them at other places.
TEST_P(BufferSizeTest, DecodesPairsSplitAcrossReadsExactly) {
    const std::string expected = sampleBytes(1000);
    HexConversion conversion("BYTES", "HEX");
    MemorySink sink;
    StreamConverter converter(conversion.handle, sink, buffers(GetParam().input, GetParam().output));
    // The input is 2001 bytes long. With an input buffer of 2 the first read holds the line feed
    // and one digit; that digit has to be kept and joined with the first byte of the next read.
    MemorySource source("\n" + hexOf(expected));
    const StreamResult result = converter.convert(source);
    EXPECT_EQ(result.outcome, StreamOutcome::converted);
    EXPECT_EQ(sink.data, expected);
}

class EncodingBufferSizeTest : public ::testing::TestWithParam<BufferSizes> {};

// Encoding doubles the text: with little output space every call ends in
// E2BIG after a part of its input, and the loop has to go on from there.
TEST_P(EncodingBufferSizeTest, EncodesThroughRepeatedOutputFullStops) {
    const std::string input = sampleBytes(777);
    HexConversion conversion("HEX", "BYTES");
    MemorySink sink;
    // An output buffer of 5 holds two pairs with one byte to spare. The loop has to write those
    // four bytes and go on, since waiting for a full buffer would never end.
    StreamConverter converter(conversion.handle, sink, buffers(GetParam().input, GetParam().output));
    MemorySource source(input);
    EXPECT_EQ(converter.convert(source).outcome, StreamOutcome::converted);
    EXPECT_EQ(sink.data, hexOf(input));
}

// GoogleTest accepts only letters, digits and underscores in these names, hence "in4out2".
std::string sizeName(const ::testing::TestParamInfo<BufferSizes> &caseInfo) {
    return "in" + std::to_string(caseInfo.param.input) + "out" + std::to_string(caseInfo.param.output);
}

// The input sizes start at 2 because a pair has to fit into the buffer whole; size 1 has a test of
// its own below. One output byte is enough here, as a pair decodes to a single byte.
INSTANTIATE_TEST_SUITE_P(Sizes, BufferSizeTest,
                         ::testing::Values(BufferSizes{2, 1}, BufferSizes{2, 2}, BufferSizes{3, 1}, BufferSizes{3, 3},
                                           BufferSizes{4, 2}, BufferSizes{5, 7}, BufferSizes{8, 3},
                                           BufferSizes{64, 1}, BufferSizes{4096, 4096}),
                         sizeName);

// One output byte holds no encoded character: the smallest output is 2.
INSTANTIATE_TEST_SUITE_P(Sizes, EncodingBufferSizeTest,
                         ::testing::Values(BufferSizes{1, 2}, BufferSizes{2, 2}, BufferSizes{3, 3}, BufferSizes{4, 5},
                                           BufferSizes{8, 3}, BufferSizes{64, 2}, BufferSizes{4096, 4096}),
                         sizeName);

TEST(StreamConversion, OutputTooSmallForOneCharacterStopsInsteadOfLooping) {
    HexConversion conversion("HEX", "BYTES");
    MemorySink sink;
    // The first byte needs two output bytes and has one. Nothing is consumed and nothing can be
    // written out to make room, so another round would find the same state.
    StreamConverter converter(conversion.handle, sink, buffers(16, 1));
    MemorySource source("xyz");
    const StreamResult result = converter.convert(source);
    EXPECT_EQ(result.outcome, StreamOutcome::outputTooSmall);
    EXPECT_EQ(result.offset, 0u);
    EXPECT_EQ(sink.data, "");
}

struct InvalidCase {
    const char *name;
    std::string input;
    std::size_t inputBuffer;
    std::uint64_t offset;      // of the refused byte
    std::string convertedBefore;
};

void PrintTo(const InvalidCase &c, std::ostream *out) { *out << c.name; }

class InvalidByteTest : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidByteTest, StopsAtTheByteAfterWritingEverythingBeforeIt) {
    const InvalidCase &c = GetParam();
    HexConversion conversion("BYTES", "HEX");
    MemorySink sink;
    StreamConverter converter(conversion.handle, sink, buffers(c.inputBuffer, 64));
    MemorySource source(c.input);
    const StreamResult result = converter.convert(source);
    EXPECT_EQ(result.outcome, StreamOutcome::invalidInput);
    EXPECT_EQ(result.offset, c.offset);
    ASSERT_TRUE(result.haveByte);
    // The cast is needed for "\xff": where char is signed it would otherwise compare as -1.
    EXPECT_EQ(result.byte, static_cast<unsigned char>(c.input[c.offset]));
    EXPECT_EQ(sink.data, c.convertedBefore);
}

// AfterCarriedTail reads "\n414" first and keeps the 4 at offset 3; the next bytes complete 42,
// and the z is at offset 6. An offset that counted the carried digit twice, or left it out, would
// be wrong by one. In LateInLongInput 2000 digits make 1000 pairs of 44, which is 0x44.
INSTANTIATE_TEST_SUITE_P(
    Positions, InvalidByteTest,
    ::testing::Values(InvalidCase{"First", "zz41", 4, 0, ""},
                      InvalidCase{"LastOfFirstRead", "\n41z2", 4, 3, "A"},
                      InvalidCase{"FirstOfSecondRead", "4142z1", 4, 4, "AB"},
                      InvalidCase{"AfterCarriedTail", "\n4142\nzz", 4, 6, "AB"},
                      InvalidCase{"LateInLongInput", std::string(2000, '4') + "\xff", 64, 2000,
                                  std::string(1000, '\x44')}),
    [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

TEST(StreamConversion, RefusedPairIsReportedAtItsFirstByte) {
    // "4z": the pair begins at offset 2, and that is where the input stays.
    HexConversion conversion("BYTES", "HEX");
    MemorySink sink;
    StreamConverter converter(conversion.handle, sink, buffers(4, 64));
    MemorySource source("414z42");
    const StreamResult result = converter.convert(source);
    EXPECT_EQ(result.outcome, StreamOutcome::invalidInput);
    EXPECT_EQ(result.offset, 2u);
    // The byte named is the 4 at which the input stays, although it was the z at offset 3 that
    // broke the pair.
    EXPECT_EQ(result.byte, '4');
}

TEST(StreamConversion, SkippingLeavesOutRefusedBytesOneAtATime) {
    HexConversion conversion("BYTES", "HEX");
    MemorySink sink;
    StreamConverter converter(conversion.handle, sink, buffers(4, 64, true));
    // 'z' at 4 and 5, right at the second read; then "x" inside a pair.
    MemorySource source("4142zz43x44");
    // Skipped bytes do not change the outcome. A caller who wants to treat them as an error has to
    // ask skippedBytes, here 3 for z, z and x.
    EXPECT_EQ(converter.convert(source).outcome, StreamOutcome::converted);
    EXPECT_EQ(sink.data, "ABCD");
    EXPECT_EQ(converter.skippedBytes(), 3u);
}

TEST(StreamConversion, LoneDigitAtTheEndIsIncompleteInput) {
    HexConversion conversion("BYTES", "HEX");
    MemorySink sink;
    StreamConverter converter(conversion.handle, sink, buffers(4, 64));
    MemorySource source("414243\n4");
    const StreamResult result = converter.convert(source);
    EXPECT_EQ(result.outcome, StreamOutcome::incompleteAtEnd);
    // Six digits and the line feed come before the lone 4, so it is at offset 7. During the input
    // such a digit is carried over to the next read; with nothing more to read it becomes an
    // error.
    EXPECT_EQ(result.offset, 7u);
    EXPECT_EQ(result.byte, '4');
    EXPECT_EQ(sink.data, "ABC");
}

// Skipping covers bytes the converter refuses. A character cut off by the end of the input was not
// refused, so it is reported even here, and the pairs before it are still written.
TEST(StreamConversion, IncompleteInputIsAnErrorAlsoWithSkipping) {
    HexConversion conversion("BYTES", "HEX");
    MemorySink sink;
    StreamConverter converter(conversion.handle, sink, buffers(4, 64, true));
    MemorySource source("41424");
    EXPECT_EQ(converter.convert(source).outcome, StreamOutcome::incompleteAtEnd);
    EXPECT_EQ(sink.data, "AB");
}

TEST(StreamConversion, CharacterLongerThanTheInputBufferIsReported) {
    HexConversion conversion("BYTES", "HEX");
    MemorySink sink;
    // The first digit fills the buffer and is incomplete, and no room is left for the second one.
    // Reading on cannot help, so the loop has to stop instead of carrying the same tail forever.
    StreamConverter converter(conversion.handle, sink, buffers(1, 64));
    MemorySource source("41");
    const StreamResult result = converter.convert(source);
    EXPECT_EQ(result.outcome, StreamOutcome::characterTooLong);
    EXPECT_EQ(result.offset, 0u);
}

TEST(StreamConversion, WriteFailureStopsTheConversion) {
    HexConversion conversion("HEX", "BYTES");
    MemorySink sink(10);
    // Four input bytes become eight digits, which fit into the sink's ten. The next eight would
    // make sixteen, so the sink refuses them whole and the text of the first four bytes is what
    // remains.
    StreamConverter converter(conversion.handle, sink, buffers(4, 8));
    MemorySource source(sampleBytes(100));
    EXPECT_EQ(converter.convert(source).outcome, StreamOutcome::writeFailed);
    EXPECT_EQ(sink.data, hexOf(sampleBytes(4)));
}

TEST(StreamConversion, ReadFailureKeepsWhatWasConvertedAndSaysWhere) {
    HexConversion conversion("HEX", "BYTES");
    MemorySink sink;
    StreamConverter converter(conversion.handle, sink, buffers(4, 64));
    // The source yields 4, 4 and 2 bytes and reports the failure with the last two. Those two must
    // still be converted and written before the loop gives up, which puts the error at offset 10.
    MemorySource source(sampleBytes(100), 10);
    const StreamResult result = converter.convert(source);
    EXPECT_EQ(result.outcome, StreamOutcome::readFailed);
    EXPECT_EQ(result.offset, 10u);
    EXPECT_EQ(sink.data, hexOf(sampleBytes(10)));
}

TEST(StreamConversion, EachSourceCountsItsOwnOffsets) {
    HexConversion conversion("BYTES", "HEX");
    MemorySink sink;
    StreamConverter converter(conversion.handle, sink, buffers(4, 64));
    MemorySource first("41424344");
    EXPECT_EQ(converter.convert(first).outcome, StreamOutcome::converted);
    // The same converter goes on with a second source. The q is at offset 2 there; a count running
    // on from the first source's eight bytes would give 10.
    MemorySource second("45q6");
    const StreamResult result = converter.convert(second);
    EXPECT_EQ(result.outcome, StreamOutcome::invalidInput);
    EXPECT_EQ(result.offset, 2u);
    EXPECT_EQ(sink.data, "ABCDE");
}

TEST(StreamConversion, EmptyInputWritesNothing) {
    HexConversion conversion("HEX", "BYTES");
    MemorySink sink;
    StreamConverter converter(conversion.handle, sink, buffers(4, 8));
    // The very first read returns 0. That is a normal end, not an incomplete character, because no
    // tail is waiting.
    MemorySource source("");
    EXPECT_EQ(converter.convert(source).outcome, StreamOutcome::converted);
    EXPECT_EQ(sink.data, "");
}

} // namespace
} // namespace corvid::tool
