// The UTF-8 module against glibc's UTF-8 <-> UCS-2LE: every short sequence
// (all one- and two-byte inputs, three- and four-byte inputs over the byte
// values that decide their fate), every UCS-2 character, random texts, and
// full outputs.
#include <gtest/gtest.h>

#include <random>

#include "bundled_fixture.hpp"
#include "conversion_trace.hpp"
#include "references.hpp"

namespace corvid::bundled_test {
namespace {

// glibc drops the Unicode tag characters U+E0000..U+E007F (language tags,
// not text) on their way to UCS-2, where it refuses every other character
// above U+FFFF. They have no UCS-2 form; the module refuses them as it
// refuses the rest (EILSEQ), so the rows expect that instead of glibc's
// silence, and count the inputs concerned. In UTF-8 a tag character is
// F3 A0 80..81 80..BF.
bool beginsWithTagCharacter(const std::string &input) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(input[i]); };
    return input.size() >= 4 && byte(0) == 0xF3 && byte(1) == 0xA0 && (byte(2) == 0x80 || byte(2) == 0x81) &&
           (byte(3) & 0xC0) == 0x80;
}

class Utf8ModuleOracle : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(startedWithBundledLocpath());
        decode_ = openCorvid("UCS-2", "UTF-8");
        encode_ = openCorvid("UTF-8", "UCS-2");
        glibcDecode_ = openGlibc(glibcUcs2, "UTF-8");
        glibcEncode_ = openGlibc("UTF-8", glibcUcs2);
        ASSERT_TRUE(decode_ && encode_ && glibcDecode_ && glibcEncode_);
    }

    // Every input of `inputs` decoded alone, ours against glibc's; inputs
    // that begin with a tag character are counted in `tagInputs` instead.
    std::vector<std::string> decodingDifferences(const std::vector<std::string> &inputs,
                                                 std::size_t *tagInputs = nullptr) {
        std::vector<std::string> differences;
        for (const std::string &input : inputs) {
            const Step ours = decode_->convert(input, 16);
            if (beginsWithTagCharacter(input)) {
                if (tagInputs != nullptr) {
                    ++*tagInputs;
                }
                if (!(ours == Step{Stop::illegal, 0, ""})) {
                    differences.push_back(hex(input) + ": a tag character, ours " + stopName(ours.stop));
                }
                continue;
            }
            const Step glibc = glibcDecode_->convert(input, 16);
            if (!(ours == glibc)) {
                differences.push_back(hex(input) + ": ours " + stopName(ours.stop) + " after " +
                                      std::to_string(ours.consumed) + " " + hex(ours.output) + ", glibc " +
                                      stopName(glibc.stop) + " after " + std::to_string(glibc.consumed) + " " +
                                      hex(glibc.output));
            }
        }
        return differences;
    }

    std::unique_ptr<Converter> decode_;
    std::unique_ptr<Converter> encode_;
    std::unique_ptr<Converter> glibcDecode_;
    std::unique_ptr<Converter> glibcEncode_;
};

std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (const int value : values) {
        text += static_cast<char>(value);
    }
    return text;
}

// Byte values on both sides of every boundary a decoder tests: ASCII,
// the continuation range and its sub-ranges that E0, ED, F0 and F4 allow,
// and the lead bytes.
const std::vector<int> &boundaryBytes() {
    static const std::vector<int> values{0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                         0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4,
                                         0xF5, 0xF7, 0xF8, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
    return values;
}

TEST_F(Utf8ModuleOracle, EveryOneAndTwoByteInputDecodesAsGlibcDecodesIt) {
    std::vector<std::string> inputs;
    for (int first = 0; first < 256; ++first) {
        inputs.push_back(bytes({first}));
        for (int second = 0; second < 256; ++second) {
            inputs.push_back(bytes({first, second}));
        }
    }
    const std::vector<std::string> differences = decodingDifferences(inputs);
    EXPECT_TRUE(differences.empty()) << firstLines(differences);
}

TEST_F(Utf8ModuleOracle, EveryThreeByteInputWithABoundaryLastByteDecodesAsGlibcDecodesIt) {
    // Lead bytes below C0 are refused whatever follows (the two-byte test
    // covers them).
    std::vector<std::string> inputs;
    for (int first = 0xC0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            for (const int third : boundaryBytes()) {
                inputs.push_back(bytes({first, second, third}));
            }
        }
    }
    const std::vector<std::string> differences = decodingDifferences(inputs);
    EXPECT_TRUE(differences.empty()) << firstLines(differences);
}

TEST_F(Utf8ModuleOracle, FourToSevenByteInputsOverBoundaryBytesDecodeAsGlibcDecodesThem) {
    std::vector<std::string> inputs;
    for (int first = 0xF0; first < 256; ++first) {
        for (const int second : boundaryBytes()) {
            for (const int third : boundaryBytes()) {
                for (const int fourth : boundaryBytes()) {
                    inputs.push_back(bytes({first, second, third, fourth}));
                }
            }
        }
        // The old five- and six-byte forms, whole and cut short.
        for (std::size_t length = 5; length <= 7; ++length) {
            inputs.push_back(std::string(1, static_cast<char>(first)) + std::string(length - 1, '\x80'));
        }
    }
    std::size_t tagInputs = 0;
    const std::vector<std::string> differences = decodingDifferences(inputs, &tagInputs);
    EXPECT_TRUE(differences.empty()) << firstLines(differences);
    EXPECT_EQ(tagInputs, 6u) << "F3 A0 80 and the six boundary bytes of the continuation range";
}

TEST_F(Utf8ModuleOracle, TagCharactersAreRefusedWhereGlibcDropsThem) {
    for (std::uint32_t c = 0xE0000; c <= 0xE007F; ++c) {
        const std::string input = bytes({static_cast<int>(0xF0 | c >> 18), static_cast<int>(0x80 | (c >> 12 & 0x3F)),
                                         static_cast<int>(0x80 | (c >> 6 & 0x3F)), static_cast<int>(0x80 | (c & 0x3F))});
        ASSERT_TRUE(beginsWithTagCharacter(input));
        EXPECT_EQ(glibcDecode_->convert(input, 16), (Step{Stop::none, 4, ""})) << "glibc changed: " << hex(input);
        EXPECT_EQ(decode_->convert(input + "a", 16), (Step{Stop::illegal, 0, ""})) << hex(input);
    }
    // The neighbours are refused by both.
    for (const std::string &input : {bytes({0xF3, 0x9F, 0xBF, 0xBF}), bytes({0xF3, 0xA0, 0x82, 0x80})}) {
        EXPECT_EQ(glibcDecode_->convert(input, 16), (Step{Stop::illegal, 0, ""})) << hex(input);
        EXPECT_EQ(decode_->convert(input, 16), (Step{Stop::illegal, 0, ""})) << hex(input);
    }
}

TEST_F(Utf8ModuleOracle, EveryUcs2CharacterEncodesAsGlibcEncodesIt) {
    std::vector<std::string> differences;
    for (std::uint32_t unit = 0; unit < 0x10000; ++unit) {
        const std::string input = bytes({static_cast<int>(unit & 0xFF), static_cast<int>(unit >> 8)});
        const Step ours = encode_->convert(input, 8);
        const Step glibc = glibcEncode_->convert(input, 8);
        if (!(ours == glibc)) {
            differences.push_back(hex(input) + ": ours " + stopName(ours.stop) + " " + hex(ours.output) +
                                  ", glibc " + stopName(glibc.stop) + " " + hex(glibc.output));
        }
        // And back: every character that has a UTF-8 form reads as itself.
        if (ours.stop == Stop::none) {
            EXPECT_EQ(decode_->convert(ours.output, 2).output, input) << hex(input);
        }
    }
    EXPECT_TRUE(differences.empty()) << firstLines(differences);
    const Step half = encode_->convert(bytes({0x41, 0x00, 0x42}), 8);
    EXPECT_EQ(half, glibcEncode_->convert(bytes({0x41, 0x00, 0x42}), 8));
    EXPECT_EQ(half.stop, Stop::incomplete);
}

// Characters of every length, with now and then a byte that breaks the
// sequence it falls into.
std::string randomUtf8(std::mt19937 &random, std::size_t characters) {
    std::uniform_int_distribution<int> kind(0, 19);
    std::uniform_int_distribution<std::uint32_t> ascii(0, 0x7F), two(0x80, 0x7FF), three(0x800, 0xFFFF),
        four(0x10000, 0x10FFFF);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::string text;
    for (std::size_t i = 0; i < characters; ++i) {
        const int k = kind(random);
        std::uint32_t c = k < 8 ? ascii(random) : k < 12 ? two(random) : k < 17 ? three(random) : four(random);
        if (c >= 0xE0000 && c <= 0xE007F) {
            c = 0x10000; // a tag character: see beginsWithTagCharacter
        }
        if (k == 19) {
            text += static_cast<char>(anyByte(random));
            continue;
        }
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += bytes({static_cast<int>(0xC0 | c >> 6), static_cast<int>(0x80 | (c & 0x3F))});
        } else if (c < 0x10000) {
            text += bytes({static_cast<int>(0xE0 | c >> 12), static_cast<int>(0x80 | (c >> 6 & 0x3F)),
                           static_cast<int>(0x80 | (c & 0x3F))});
        } else {
            text += bytes({static_cast<int>(0xF0 | c >> 18), static_cast<int>(0x80 | (c >> 12 & 0x3F)),
                           static_cast<int>(0x80 | (c >> 6 & 0x3F)), static_cast<int>(0x80 | (c & 0x3F))});
        }
    }
    return text;
}

TEST_F(Utf8ModuleOracle, RandomTextDecodesAsGlibcDecodesIt) {
    std::mt19937 random(seedOf("UTF-8-decode"));
    for (int round = 0; round < 8; ++round) {
        const std::string text = randomUtf8(random, 4096);
        EXPECT_EQ(traceText(*decode_, text, 1), traceText(*glibcDecode_, text, 1)) << "round " << round;
    }
}

TEST_F(Utf8ModuleOracle, RandomTextEncodesAsGlibcEncodesIt) {
    std::mt19937 random(seedOf("UTF-8-encode"));
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<std::uint32_t> ascii(0, 0x7F), anyUnit(0, 0xFFFF);
    std::string text;
    for (int i = 0; i < 16384; ++i) {
        const std::uint32_t unit = kind(random) == 0 ? ascii(random) : anyUnit(random);
        text += bytes({static_cast<int>(unit & 0xFF), static_cast<int>(unit >> 8)});
    }
    EXPECT_EQ(traceText(*encode_, text, 2), traceText(*glibcEncode_, text, 2));
}

TEST_F(Utf8ModuleOracle, FullOutputStopsWhereGlibcStops) {
    // "aé€" three times: characters of one, two and three bytes.
    const std::string utf8 = bytes({0x61, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0x61, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0x61,
                                    0xC3, 0xA9, 0xE2, 0x82, 0xAC});
    const std::string ucs2 = bytes({0x61, 0, 0xE9, 0, 0xAC, 0x20, 0x61, 0, 0xE9, 0, 0xAC, 0x20, 0x61, 0, 0xE9, 0,
                                    0xAC, 0x20});
    for (std::size_t space = 0; space < ucs2.size(); ++space) {
        const Step ours = decode_->convert(utf8, space);
        EXPECT_EQ(ours.stop, Stop::full) << "space " << space;
        EXPECT_EQ(ours, glibcDecode_->convert(utf8, space)) << "decoding, space " << space;
    }
    for (std::size_t space = 0; space < utf8.size(); ++space) {
        const Step ours = encode_->convert(ucs2, space);
        EXPECT_EQ(ours.stop, Stop::full) << "space " << space;
        EXPECT_EQ(ours, glibcEncode_->convert(ucs2, space)) << "encoding, space " << space;
    }
    EXPECT_EQ(decode_->convert(utf8, ucs2.size()), (Step{Stop::none, utf8.size(), ucs2}));
    EXPECT_EQ(encode_->convert(ucs2, utf8.size()), (Step{Stop::none, ucs2.size(), utf8}));
}

// Where the room ends at a sequence, the sequence still decides the error:
// EILSEQ or EINVAL for one that cannot convert, E2BIG for one that would.
TEST_F(Utf8ModuleOracle, TheSequenceWhereTheRoomEndsDecidesTheErrorAsInGlibc) {
    std::vector<std::string> differences;
    std::vector<std::string> inputs;
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; second += first < 0xC0 ? 255 : 1) {
            inputs.push_back(bytes({'a', first}));
            inputs.push_back(bytes({'a', first, second}));
        }
        // Whole four- to six-byte forms, valid and overlong, to and beyond U+10FFFF.
        for (const int second : boundaryBytes()) {
            inputs.push_back(bytes({'a', first, second, 0x80, 0x80}));
            inputs.push_back(bytes({'a', first, second, 0xBF, 0xBF, 0xBF}));
            inputs.push_back(bytes({'a', first, second, 0x80, 0x80, 0x80, 0x80}));
        }
    }
    {
        {
            for (const std::string &input : inputs) {
                const Step ours = decode_->convert(input, 2);
                const Step glibc = glibcDecode_->convert(input, 2);
                if (!(ours == glibc)) {
                    differences.push_back(hex(input) + " into 2: ours " + stopName(ours.stop) + ", glibc " +
                                          stopName(glibc.stop));
                }
            }
        }
    }
    for (std::uint32_t unit = 0; unit < 0x10000; ++unit) {
        const std::string input = bytes({'a', 0, static_cast<int>(unit & 0xFF), static_cast<int>(unit >> 8)});
        for (const std::size_t space : {std::size_t{1}, std::size_t{2}}) {
            const Step ours = encode_->convert(input, space);
            const Step glibc = glibcEncode_->convert(input, space);
            if (!(ours == glibc)) {
                differences.push_back(hex(input) + " into " + std::to_string(space) + ": ours " + stopName(ours.stop) +
                                      ", glibc " + stopName(glibc.stop));
            }
        }
    }
    EXPECT_TRUE(differences.empty()) << firstLines(differences);
}

TEST_F(Utf8ModuleOracle, LongAsciiRunsAroundOtherCharactersDecodeAsGlibcDecodesThem) {
    // The eight-byte fast path: runs of every length up to 40, each ended by
    // a two-byte character, a broken byte, or the end of the input.
    for (std::size_t run = 0; run <= 40; ++run) {
        for (const std::string &tail : {bytes({0xC3, 0xA9}), bytes({0x80}), bytes({0xE2, 0x82}), std::string()}) {
            const std::string text = std::string(run, 'x') + tail + std::string(run % 9, 'y');
            EXPECT_EQ(traceText(*decode_, text, 1), traceText(*glibcDecode_, text, 1))
                << "run " << run << ", tail " << hex(tail);
        }
    }
}

} // namespace
} // namespace corvid::bundled_test
