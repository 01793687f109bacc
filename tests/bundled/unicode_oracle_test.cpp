// The unicode module against glibc's iconv: every character both ways for
// each encoding form, every pair of forms, the invalid forms of each
// length, byte-order marks, and random texts fed in pieces with small
// output rooms. Where the module departs from glibc on purpose, the rows
// say so.
#include <gtest/gtest.h>

#include <random>

#include "bundled_fixture.hpp"
#include "conversion_trace.hpp"
#include "converters.hpp"
#include "corvid/iconv.h"
#include "references.hpp"
#include "unicode_streams.hpp"

namespace corvid::bundled_test {
namespace {

// Under the sanitizers (the sanitize and thread presets) the module's loops
// run some fifty times slower; there every character and every decisive
// input is checked on a stride that still crosses every range, and the plain
// build checks each of them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::uint32_t characterStride = 61;
constexpr std::size_t inputStride = 31;
#else
constexpr std::uint32_t characterStride = 1;
constexpr std::size_t inputStride = 1;
#endif

struct Form {
    const char *name;      // as the library's callers write it
    const char *glibcName; // the same form in glibc
    std::size_t unitSize;  // every call's output is a whole number of these
    bool bmpOnly;          // UCS-2: no character beyond U+FFFF
};

void PrintTo(const Form &form, std::ostream *out) { *out << form.name; }

const std::vector<Form> &forms() {
    static const std::vector<Form> all{
        {"UTF-8", "UTF-8", 1, false},     {"UTF-16", "UTF-16", 2, false},     {"UTF-16LE", "UTF-16LE", 2, false},
        {"UTF-16BE", "UTF-16BE", 2, false}, {"UTF-32", "UTF-32", 4, false},   {"UTF-32LE", "UTF-32LE", 4, false},
        {"UTF-32BE", "UTF-32BE", 4, false}, {"UCS-2", "UCS-2LE", 2, true},    {"UCS-2BE", "UCS-2BE", 2, true},
        {"UCS-4", "UCS-4", 4, false},     {"UCS-4LE", "UCS-4LE", 4, false},   {"UCS-4BE", "UCS-4BE", 4, false},
        {"UTF-7", "UTF-7", 1, false},     {"UNICODE", "UNICODE", 2, true},    {"UCS2", "UCS2", 2, true},
        {"UTF-7-IMAP", "UTF-7-IMAP", 1, false},
    };
    return all;
}

std::string rowName(const Form &form) { return testName(form.name); }

// The byte that opens a base64 run in the two UTF-7 forms, else 0.
char base64Shift(const Form &form) {
    const std::string name = form.name;
    return name == "UTF-7" ? '+' : name == "UTF-7-IMAP" ? '&' : 0;
}

std::string utf8Of(std::uint32_t c) {
    std::string text;
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | c >> 6);
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | c >> 12);
        text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | c >> 18);
        text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    return text;
}

bool isSurrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// glibc drops the tag characters U+E0000..U+E007F on their way to UCS-2,
// where the module refuses them like every other character beyond U+FFFF
// (as the UTF-8 module does); texts for UCS-2 hold none.
std::string everyCharacterInUtf8(bool bmpOnly) {
    std::string text;
    for (std::uint32_t c = 0; c <= (bmpOnly ? 0xFFFFu : 0x10FFFFu); c += characterStride) {
        if (!isSurrogate(c)) {
            text += utf8Of(c);
        }
    }
    return text;
}

// A text of `characters` characters: ASCII, then the other lengths, and
// U+FEFF now and then (a byte-order mark in the middle is a character).
std::string randomUtf8(std::mt19937 &random, std::size_t characters, bool bmpOnly) {
    std::uniform_int_distribution<int> kind(0, 19);
    std::uniform_int_distribution<std::uint32_t> ascii(0, 0x7F), two(0x80, 0x7FF), three(0x800, 0xFFFF),
        four(0x10000, 0x10FFFF);
    std::string text;
    for (std::size_t i = 0; i < characters; ++i) {
        const int k = kind(random);
        std::uint32_t c = k < 8 ? ascii(random) : k < 11 ? two(random) : k < 15 ? three(random) : k < 19 ? four(random) : 0xFEFF;
        if (isSurrogate(c) || (bmpOnly && c > 0xFFFF)) {
            c = 0xFEFF;
        }
        text += utf8Of(c);
    }
    return text;
}

// A whole text in one call with ample room, then the end of the text.
StreamResult whole(Session &session, std::string_view text) {
    return stream(session, text, text.size() + 1, 8 * text.size() + 64);
}

// glibc's decoders of UTF-16 and UTF-32 do not always return to reading a
// byte-order mark after a reset (a call cut inside the first unit leaves
// them big-endian), so every text glibc converts gets a descriptor of its
// own; the module's sessions are reused, since its reset is under test.
class FreshGlibc {
public:
    FreshGlibc(std::string to, std::string from) : to_(std::move(to)), from_(std::move(from)) {}
    bool opens() const { return glibcSession(to_, from_) != nullptr; }
    StreamResult stream(std::string_view text, std::size_t pieceSize, std::size_t room, std::size_t unitSize = 1) const {
        return bundled_test::stream(*glibcSession(to_, from_), text, pieceSize, room, unitSize);
    }
    StreamResult whole(std::string_view text) const { return bundled_test::whole(*glibcSession(to_, from_), text); }

private:
    std::string to_;
    std::string from_;
};

std::string glibcBytes(const Form &form, const std::string &utf8) {
    const auto session = glibcSession(form.glibcName, "UTF-8");
    const StreamResult result = whole(*session, utf8);
    EXPECT_EQ(result.stop, 0) << form.name;
    return result.output;
}

class UnicodeForm : public ::testing::TestWithParam<Form> {
protected:
    void SetUp() override { ASSERT_TRUE(startedWithBundledLocpath()); }
};

TEST_P(UnicodeForm, EveryCharacterConvertsBothWaysAsInGlibc) {
    const Form &form = GetParam();
    const std::string text = everyCharacterInUtf8(form.bmpOnly);
    const auto encode = corvidSession(form.name, "UTF-8");
    const auto decode = corvidSession("UTF-8", form.name);
    ASSERT_TRUE(encode && decode);
    const std::string expected = glibcBytes(form, text);
    const StreamResult encoded = whole(*encode, text);
    EXPECT_EQ(encoded.stop, 0) << describe(encoded);
    EXPECT_TRUE(encoded.output == expected) << "encoding differs from glibc's " << expected.size() << " bytes";
    const StreamResult decoded = whole(*decode, expected);
    EXPECT_EQ(decoded.stop, 0) << describe(decoded);
    EXPECT_TRUE(decoded.output == text) << "decoding glibc's bytes does not give the text back";
}

// Every other form to this one, directly: random text with characters of
// every length, as glibc writes it in the source form.
TEST_P(UnicodeForm, EveryFormConvertsToItAsInGlibc) {
    const Form &target = GetParam();
    std::mt19937 random(seedOf(target.name));
    for (const Form &source : forms()) {
        if (source.bmpOnly && target.bmpOnly && std::string(source.name) == target.name) {
            continue; // UCS-2 to UCS-2 is no conversion
        }
        const std::string text = randomUtf8(random, 300, source.bmpOnly || target.bmpOnly);
        const std::string input = glibcBytes(source, text);
        const auto ours = corvidSession(target.name, source.name);
        const FreshGlibc glibc(target.glibcName, source.glibcName);
        ASSERT_TRUE(ours && glibc.opens()) << source.name;
        const StreamResult expected = glibc.whole(input);
        EXPECT_EQ(expected.stop, 0);
        EXPECT_EQ(whole(*ours, input), expected) << source.name << " -> " << target.name;
    }
}

// A text fed in pieces of 1 to 8 bytes with 1 to 8 bytes of output room,
// and cut once at every byte: the same output and stop as glibc's, and no
// call's output ends inside a unit. UTF-7 written in pieces closes its
// base64 run at the end of every call that takes all its input, where
// glibc keeps it open, so there the output is compared as text.
TEST_P(UnicodeForm, TextInPiecesWithSmallRoomsConvertsAsInGlibc) {
    const Form &form = GetParam();
    std::mt19937 random(seedOf(std::string("pieces ") + form.name));
    const std::string text = randomUtf8(random, 40, form.bmpOnly);
    const std::string bytes = glibcBytes(form, text);
    const auto decodeOurs = corvidSession("UTF-8", form.name);
    const FreshGlibc decodeGlibc("UTF-8", form.glibcName);
    const auto encodeOurs = corvidSession(form.name, "UTF-8");
    const FreshGlibc encodeGlibc(form.glibcName, "UTF-8");
    ASSERT_TRUE(decodeOurs && decodeGlibc.opens() && encodeOurs && encodeGlibc.opens());
    const bool utf7 = std::string(form.name).starts_with("UTF-7");
    auto check = [&](std::size_t pieceSize, std::size_t room, const std::string &where) {
        const StreamResult decoded = stream(*decodeOurs, bytes, pieceSize, room);
        EXPECT_EQ(decoded, decodeGlibc.stream(bytes, pieceSize, room)) << "decoding " << where;
        const StreamResult encoded = stream(*encodeOurs, text, pieceSize, room, form.unitSize);
        EXPECT_FALSE(encoded.halfCharacter) << "encoding " << where;
        if (utf7) {
            EXPECT_EQ(encoded.stop, 0) << where;
            EXPECT_EQ(decodeGlibc.whole(encoded.output).output, text) << "encoding " << where;
        } else {
            EXPECT_EQ(encoded, encodeGlibc.stream(text, pieceSize, room, form.unitSize)) << "encoding " << where;
        }
    };
    for (std::size_t pieceSize = 1; pieceSize <= 8; ++pieceSize) {
        for (std::size_t room = 1; room <= 8; ++room) {
            check(pieceSize, room, "in pieces of " + std::to_string(pieceSize) + ", room " + std::to_string(room));
        }
    }
    // Two calls, cut at every byte: the stream's pieces are the cut and the rest.
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
        const StreamResult first = stream(*decodeOurs, bytes, cut, 4 * bytes.size());
        EXPECT_EQ(first, decodeGlibc.stream(bytes, cut, 4 * bytes.size())) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Bundled, UnicodeForm, ::testing::ValuesIn(forms()),
                         [](const ::testing::TestParamInfo<Form> &row) { return rowName(row.param); });

// ---- Invalid input ---------------------------------------------------------

std::string bytesOf(std::initializer_list<int> values) {
    std::string text;
    for (const int value : values) {
        text += static_cast<char>(value);
    }
    return text;
}

std::string unit16(std::uint32_t unit, bool big) {
    return big ? bytesOf({static_cast<int>(unit >> 8), static_cast<int>(unit & 0xFF)})
               : bytesOf({static_cast<int>(unit & 0xFF), static_cast<int>(unit >> 8)});
}

std::string unit32(std::uint32_t value, bool big) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        text += static_cast<char>(value >> (big ? 24 - 8 * i : 8 * i));
    }
    return text;
}

// The inputs that decide each form's refusals: every 16-bit unit alone, a
// high surrogate before each kind of unit and cut short; 32-bit values on
// both sides of each limit, and cut short; UTF-8 over the boundary bytes of
// its lead and continuation ranges; UTF-7 over every byte and around runs.
std::vector<std::string> decisiveInputs(const Form &form) {
    const std::string name = form.name;
    std::vector<std::string> inputs;
    for (int byte = 0; byte < 256; ++byte) {
        inputs.push_back(bytesOf({byte}));
    }
    if (form.unitSize == 2) {
        const bool big = name == "UTF-16BE" || name == "UCS-2BE";
        for (std::uint32_t unit = 0; unit < 0x10000; ++unit) {
            inputs.push_back(unit16(unit, big));
            inputs.push_back(unit16('a', big) + unit16(unit, big));
        }
        for (const std::uint32_t high : {0xD800u, 0xDBFFu}) {
            for (const std::uint32_t next : {0x0041u, 0xD800u, 0xDBFFu, 0xDC00u, 0xDFFFu, 0xE000u, 0xFEFFu, 0xFFFEu}) {
                inputs.push_back(unit16(high, big) + unit16(next, big));
                inputs.push_back(unit16('a', big) + unit16(high, big) + unit16(next, big));
            }
            inputs.push_back(unit16(high, big) + unit16(0xDC00, big).substr(0, 1));
        }
    } else if (form.unitSize == 4) {
        const bool big = name == "UTF-32BE" || name == "UCS-4" || name == "UCS-4BE";
        for (const std::uint32_t value : {0x0u, 0x41u, 0xD7FFu, 0xD800u, 0xDBFFu, 0xDC00u, 0xDFFFu, 0xE000u, 0xFEFFu,
                                          0xFFFEu, 0xFFFFu, 0x10000u, 0x10FFFFu, 0x110000u, 0x7FFFFFFFu, 0x80000000u,
                                          0xFFFE0000u, 0xFFFFFFFFu}) {
            const std::string whole = unit32(value, big);
            inputs.push_back(whole);
            inputs.push_back(unit32('a', big) + whole);
            for (std::size_t cut = 1; cut < 4; ++cut) {
                inputs.push_back(unit32('a', big) + whole.substr(0, cut));
            }
        }
    } else if (name == "UTF-8") {
        const std::vector<int> boundaries{0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                                          0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF7, 0xF8, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
        for (int first = 0; first < 256; ++first) {
            for (int second = 0; second < 256; ++second) {
                inputs.push_back(bytesOf({first, second}));
            }
            if (first < 0xC0) {
                continue;
            }
            for (const int second : boundaries) {
                for (const int third : boundaries) {
                    inputs.push_back(bytesOf({first, second, third}));
                    for (const int fourth : boundaries) {
                        if (first >= 0xF0) {
                            inputs.push_back(bytesOf({first, second, third, fourth}));
                        }
                    }
                }
            }
            for (std::size_t length = 5; length <= 7; ++length) {
                inputs.push_back(std::string(1, static_cast<char>(first)) + std::string(length - 1, '\x80'));
            }
        }
    } else { // UTF-7 and IMAP's UTF-7
        for (int first = 0; first < 256; ++first) {
            for (int second = 0; second < 256; ++second) {
                inputs.push_back(bytesOf({first, second}));
            }
        }
        const bool imap = name == "UTF-7-IMAP";
        const std::string shift(1, base64Shift(form));
        const std::string digits = imap ? "A/+,9aQg-.!~&\x80" : "A/+9aQg-.!~\x80";
        for (const char a : digits) {
            for (const char b : digits) {
                for (const char c : digits) {
                    inputs.push_back(shift + a + b + c);
                    inputs.push_back(shift + "AGE" + a + b + c);
                    inputs.push_back(shift + "2D3" + a + b + c + "AA-");
                }
            }
        }
    }
    return inputs;
}

// A UTF-7 text that ends inside a base64 run, in the middle of a
// character: glibc takes the bytes into its state and drops them at the
// end of the text without a word; the module stops before them with EINVAL,
// as it stops before any character cut off at the end, so that a caller
// reading in pieces can add the rest (and one that has none is told).
bool cutInsideABase64Character(const Form &form, const std::string &input, const StreamResult &mine,
                               const StreamResult &theirs) {
    return base64Shift(form) != 0 && mine.stop == ICONV_EINVAL && theirs.stop == 0 &&
           mine.output == theirs.output && input.find(base64Shift(form)) <= mine.stopPosition;
}

// Inside a base64 run a character is the digits that carry it (and the
// '+' before the run's first one): the module stops at the first of them,
// where glibc stops later, at the digit or the
// byte after the run that shows the character to be wrong. The same
// output comes before both.
bool refusedAtTheCharactersFirstDigit(const Form &form, const std::string &input, const StreamResult &mine,
                                      const StreamResult &theirs) {
    return base64Shift(form) != 0 && mine.stop == ICONV_EILSEQ && theirs.stop == ICONV_EILSEQ &&
           mine.output == theirs.output && input.find(base64Shift(form)) <= mine.stopPosition &&
           mine.stopPosition < theirs.stopPosition;
}

// The form to UTF-32LE, which holds every character: each input alone, its
// stop and output as glibc's, whatever the form refuses.
TEST_P(UnicodeForm, EveryDecisiveInputIsRefusedOrTakenAsInGlibc) {
    const Form &form = GetParam();
    const auto ours = corvidSession("UTF-32LE", form.name);
    const FreshGlibc glibc("UTF-32LE", form.glibcName);
    ASSERT_TRUE(ours && glibc.opens());
    std::vector<std::string> differences;
    std::size_t refusals = 0;
    std::size_t cutRuns = 0;
    const std::vector<std::string> inputs = decisiveInputs(form);
    for (std::size_t i = 0; i < inputs.size(); i += inputStride) {
        const std::string &input = inputs[i];
        const StreamResult mine = whole(*ours, input);
        const StreamResult theirs = glibc.whole(input);
        refusals += mine.stop != 0;
        if (cutInsideABase64Character(form, input, mine, theirs) ||
            refusedAtTheCharactersFirstDigit(form, input, mine, theirs)) {
            ++cutRuns;
            continue;
        }
        if (!(mine == theirs)) {
            differences.push_back(hex(input) + ": ours " + describe(mine) + ", glibc " + describe(theirs));
        }
    }
    EXPECT_TRUE(differences.empty()) << firstLines(differences, 40);
    EXPECT_GT(refusals, 0u);
    if (base64Shift(form) != 0) {
        EXPECT_GT(cutRuns, 0u);
    }
}

// glibc reads UCS-4 values up to 0x7FFFFFFF and writes those beyond
// U+10FFFF in the old five- and six-byte UTF-8 forms; the module refuses
// them (EILSEQ), as it refuses them in UTF-32 and as UTF-8 refuses them.
TEST(UnicodeDepartures, Ucs4BeyondU10FFFFIsRefusedWhereGlibcWritesOldUtf8) {
    ASSERT_TRUE(startedWithBundledLocpath());
    const auto ours = corvidSession("UTF-8", "UCS-4");
    const auto glibc = glibcSession("UTF-8", "UCS-4");
    ASSERT_TRUE(ours && glibc);
    for (const std::uint32_t value : {0x110000u, 0x7FFFFFFFu}) {
        const std::string input = unit32('a', true) + unit32(value, true);
        EXPECT_EQ(whole(*glibc, input).stop, 0) << "glibc changed";
        const StreamResult mine = whole(*ours, input);
        EXPECT_EQ(mine.stop, ICONV_EILSEQ);
        EXPECT_EQ(mine.stopPosition, 4u);
        EXPECT_EQ(mine.output, "a");
    }
}

// ---- Byte-order marks and resets -------------------------------------------

TEST(UnicodeByteOrderMarks, AMarkAtTheStartSetsTheOrderAndOneInTheMiddleIsACharacter) {
    ASSERT_TRUE(startedWithBundledLocpath());
    std::vector<std::string> differences;
    for (const char *name : {"UTF-16", "UTF-32"}) {
        const std::size_t size = std::string(name) == "UTF-16" ? 2 : 4;
        auto unit = [&](std::uint32_t c, bool big) { return size == 2 ? unit16(c, big) : unit32(c, big); };
        for (const bool big : {false, true}) {
            for (const std::string &mark : {std::string(), unit(0xFEFF, big)}) {
                std::string text = mark + unit('a', big) + unit(0xFEFF, big) + unit(0x10348, big);
                if (size == 2) { // U+10348 as a surrogate pair
                    text = mark + unit('a', big) + unit(0xFEFF, big) + unit(0xD800, big) + unit(0xDF48, big);
                }
                const auto ours = corvidSession("UTF-8", name);
                const FreshGlibc glibc("UTF-8", name);
                for (std::size_t piece = 1; piece <= text.size(); ++piece) {
                    const StreamResult mine = stream(*ours, text, piece, 64);
                    const StreamResult theirs = glibc.stream(text, piece, 64);
                    if (!(mine == theirs)) {
                        differences.push_back(std::string(name) + " " + hex(text) + " in pieces of " +
                                              std::to_string(piece) + ": ours " + hex(mine.output) + ", glibc " +
                                              hex(theirs.output));
                    }
                }
            }
        }
    }
    EXPECT_TRUE(differences.empty()) << firstLines(differences);
}

// A reset returns both sides to the start: the next text may open with a
// mark of the other order, and the next output gets a mark again.
TEST(UnicodeByteOrderMarks, AResetStartsOver) {
    ASSERT_TRUE(startedWithBundledLocpath());
    const auto decode = corvidSession("UTF-8", "UTF-16");
    ASSERT_TRUE(decode);
    EXPECT_EQ(decode->call(bytesOf({0xFE, 0xFF, 0x00, 0x61}), 8).output, "a");
    EXPECT_EQ(decode->finish(8).output, "");
    EXPECT_EQ(decode->call(bytesOf({0xFF, 0xFE, 0x62, 0x00}), 8).output, "b");

    const auto encode = corvidSession("UTF-16", "UTF-8");
    ASSERT_TRUE(encode);
    EXPECT_EQ(encode->call("a", 8).output, bytesOf({0xFF, 0xFE, 0x61, 0x00}));
    EXPECT_EQ(encode->call("b", 8).output, bytesOf({0x62, 0x00}));
    encode->finish(8);
    EXPECT_EQ(encode->call("c", 8).output, bytesOf({0xFF, 0xFE, 0x63, 0x00}));
}

TEST(UnicodeUtf7, AResetLeavesABase64Run) {
    ASSERT_TRUE(startedWithBundledLocpath());
    const auto decode = corvidSession("UTF-8", "UTF-7");
    ASSERT_TRUE(decode);
    EXPECT_EQ(decode->call("+AOk", 8).output, "\xC3\xA9");
    decode->finish(8);
    EXPECT_EQ(decode->call("AOk", 8).output, "AOk");

    // A call that stops inside a run leaves it open; the reset closes it.
    const auto encode = corvidSession("UTF-7", "UTF-8");
    ASSERT_TRUE(encode);
    const CallResult stopped = encode->call("\xC3\xA9\xFF", 16);
    EXPECT_EQ(stopped.error, ICONV_EILSEQ);
    EXPECT_EQ(stopped.output, "+AO"); // four bits of U+00E9 wait for the next character
    EXPECT_EQ(encode->finish(8).output, "k-");
    EXPECT_EQ(encode->call("\xC3\xA9", 16).output, "+AOk-");
}

} // namespace
} // namespace corvid::bundled_test

namespace corvid::bundled_test {
namespace {

// To a single-byte codeset the chain through UCS-2 converts, and where the
// target lacks a character the chain runs the first step again up to it.
// A first step that read a byte-order mark in that call must not read it
// as U+FEFF the second time: the stop lies at the character, as in glibc.
// Each text gets a descriptor of its own: the chain passes no reset on.
TEST(UnicodeThroughTheChain, ACharacterTheTargetLacksStopsWhereGlibcStops) {
    ASSERT_TRUE(startedWithBundledLocpath());
    const std::string text = "caf\xC3\xA9 \xE2\x82\xAC 5 \xC3\xA9t\xC3\xA9";
    std::vector<std::string> differences;
    for (const char *source : {"UTF-16", "UTF-16BE", "UTF-32", "UCS-2BE", "UTF-8"}) {
        for (const char *target : {"ISO-8859-1", "KOI8-R"}) {
            const std::string input = glibcBytes(Form{source, source, 1, false}, text);
            const FreshGlibc glibc(target, source);
            for (const std::size_t room : {std::size_t{1}, std::size_t{64}}) {
                for (const std::size_t piece : {std::size_t{5}, input.size()}) {
                    const auto ours = corvidSession(target, source);
                    ASSERT_TRUE(ours && glibc.opens()) << source << " -> " << target;
                    const StreamResult mine = stream(*ours, input, piece, room);
                    const StreamResult theirs = glibc.stream(input, piece, room);
                    if (!(mine == theirs) || mine.stop != ICONV_EILSEQ) {
                        differences.push_back(std::string(source) + " -> " + target + ", room " +
                                              std::to_string(room) + ", pieces of " + std::to_string(piece) +
                                              ": ours " + describe(mine) + ", glibc " + describe(theirs));
                    }
                }
            }
        }
    }
    EXPECT_TRUE(differences.empty()) << firstLines(differences);
}

// UTF-7 in one call with room for everything: the same output and stop as
// glibc's, at the '+' that opens the euro sign's run. (Through the chain a
// UTF-7 text stopped again in a later call is rerun from a state the chain
// cannot restore; see the README.)
TEST(UnicodeThroughTheChain, Utf7StopsAtTheRunOfTheCharacterTheTargetLacks) {
    ASSERT_TRUE(startedWithBundledLocpath());
    const std::string text = "caf\xC3\xA9 \xE2\x82\xAC 5 \xC3\xA9t\xC3\xA9";
    const std::string input = glibcBytes(Form{"UTF-7", "UTF-7", 1, false}, text);
    ASSERT_EQ(input, "caf+AOk +IKw 5 +AOk-t+AOk-");
    const auto ours = corvidSession("ISO-8859-1", "UTF-7");
    ASSERT_TRUE(ours);
    const StreamResult mine = whole(*ours, input);
    const StreamResult theirs = FreshGlibc("ISO-8859-1", "UTF-7").whole(input);
    EXPECT_EQ(mine, theirs) << describe(mine) << ", glibc " << describe(theirs);
    EXPECT_EQ(mine.stop, ICONV_EILSEQ);
    EXPECT_EQ(mine.stopPosition, input.find("+IKw"));
}

} // namespace
} // namespace corvid::bundled_test

namespace corvid::bundled_test {
namespace {

// The fast path converts plain text ahead of the per-character loop: runs
// of every length, ASCII or not, ended by a refusal, a cut character, a
// character beyond the BMP or the end, each in one call with ample room and
// with exactly the room the output needs, must stop where glibc stops.
TEST(UnicodeFastPath, RunsOfEveryLengthEndAsInGlibc) {
    ASSERT_TRUE(startedWithBundledLocpath());
    struct Ending {
        const char *name;
        std::string utf8; // appended in UTF-8 before the text is written in the source form
        std::string raw;  // appended to the source bytes as they are
    };
    std::vector<std::string> differences;
    for (const char *source : {"UTF-8", "UTF-16LE", "UTF-32LE", "UTF-16"}) {
        const std::size_t unit = std::string(source) == "UTF-8" ? 1 : std::string(source) == "UTF-32LE" ? 4 : 2;
        const std::string refused = unit == 1 ? std::string("\xC0\x80") : unit == 2 ? unit16(0xDC00, false) : unit32(0x110000, false);
        const std::vector<Ending> endings{{"refusal", "", refused},
                                          {"cut", "", unit == 1 ? std::string("\xE2\x82") : std::string(unit - 1, 'x')},
                                          {"astral", "\xF0\x9F\x98\x80z", ""},
                                          {"end", "", ""}};
        for (const char *target : {"UTF-8", "UTF-16LE", "UTF-32LE"}) {
            const auto ours = corvidSession(target, source);
            const FreshGlibc glibc(target, source);
            ASSERT_TRUE(ours && glibc.opens());
            for (std::size_t run = 0; run <= 40; ++run) {
                for (const bool ascii : {true, false}) {
                    std::string text;
                    for (std::size_t i = 0; i < run; ++i) {
                        text += ascii ? std::string(1, static_cast<char>('a' + i % 26)) : utf8Of(static_cast<std::uint32_t>(0x400 + 37 * i));
                    }
                    for (const Ending &ending : endings) {
                        const std::string input = glibcBytes(Form{source, source, 1, false}, text + ending.utf8) + ending.raw;
                        const StreamResult theirs = glibc.whole(input);
                        for (const std::size_t room : {8 * input.size() + 64, theirs.output.size()}) {
                            const StreamResult mine = stream(*ours, input, input.size() + 1, room);
                            if (!(mine == theirs)) {
                                differences.push_back(std::string(source) + " -> " + target + ", run " +
                                                      std::to_string(run) + (ascii ? " ASCII " : " Cyrillic ") +
                                                      ending.name + ", room " + std::to_string(room) + ": ours " +
                                                      describe(mine) + ", glibc " + describe(theirs));
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_TRUE(differences.empty()) << firstLines(differences);
}

} // namespace
} // namespace corvid::bundled_test
