// corvid-iconv's conversion loop over ASCII@ignore: every block of input
// holds a character ASCII lacks, which the encoder leaves out, failing the
// call with EILSEQ after consuming the block. The loop goes on to the end
// and reports the first loss there, as glibc's iconv(1) does with //IGNORE.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "corvid/iconv.h"
#include "stream_conversion.hpp"

namespace corvid::tool {
namespace {

class StringSource final : public ByteSource {
public:
    explicit StringSource(std::string bytes) : bytes_(std::move(bytes)) {}
    std::size_t read(char *buffer, std::size_t capacity) override {
        const std::size_t count = std::min(capacity, bytes_.size() - position_);
        std::copy_n(bytes_.data() + position_, count, buffer);
        position_ += count;
        return count;
    }
    bool failed() const override { return false; }
    std::string failureText() const override { return {}; }

private:
    std::string bytes_;
    std::size_t position_ = 0;
};

class StringSink final : public ByteSink {
public:
    bool write(const char *bytes, std::size_t count) override {
        data.append(bytes, count);
        return true;
    }
    std::string failureText() const override { return {}; }
    std::string data;
};

TEST(ToolIgnore, ConvertsEveryBlockAndReportsTheFirstLossAtTheEnd) {
    std::string input;
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        input += "ab\xC3\xA9" "cd";
        expected += "abcd";
    }
    IconvHandle cd = iconvOpen("ASCII@ignore", "UTF-8");
    ASSERT_NE(cd, ICONV_INVALID_HANDLE) << iconvError();
    for (const bool skipInvalid : {false, true}) {
        ConversionSettings settings;
        settings.inputBufferSize = 16;
        settings.outputBufferSize = 16;
        settings.skipInvalid = skipInvalid;
        StringSink sink;
        StreamConverter converter(cd, sink, settings);
        StringSource source(input);
        const StreamResult result = converter.convert(source);
        EXPECT_EQ(sink.data, expected) << "-c " << skipInvalid;
        EXPECT_EQ(result.outcome, StreamOutcome::invalidInput);
        EXPECT_LE(result.offset, 16u) << "the end of the first block that lost a character";
        EXPECT_EQ(converter.skippedBytes(), 0u) << "the encoder left the characters out, not the loop";
    }
    EXPECT_EQ(iconvClose(cd), 0);
}

} // namespace
} // namespace corvid::tool
