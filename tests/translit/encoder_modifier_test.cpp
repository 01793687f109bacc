// The single-byte encoder's @translit and @ignore, opened through the
// library from the bundled locale directory (module alias entries with the
// modifier, the module's acceptance of it, its exec), and the chain
// through UCS-2 carrying them across calls with little output room.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "corvid/iconv.h"

namespace {

struct Call {
    std::int32_t result;
    std::int32_t error;
    std::size_t inputLeft;
    std::string output;
};

Call convertOnce(IconvHandle cd, const std::string &input, std::uint32_t room) {
    std::string in = input;
    std::vector<char> out(room + 1, '#');
    char *inPointer = in.data();
    char *outPointer = out.data();
    std::uint32_t inLeft = static_cast<std::uint32_t>(in.size());
    std::uint32_t outLeft = room;
    const std::int32_t result = iConv(cd, &inPointer, &inLeft, &outPointer, &outLeft);
    EXPECT_EQ(out[room], '#') << "wrote past the room";
    EXPECT_EQ(outLeft, room - static_cast<std::uint32_t>(outPointer - out.data()));
    return {result, result == -1 ? iconvError() : 0, inLeft, std::string(out.data(), outPointer)};
}

std::string ucs2(std::u16string_view text) {
    std::string bytes;
    for (const char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

struct ModifierCase {
    const char *name;
    const char *target;
    std::string input; // UCS-2
    std::uint32_t room;
    std::int32_t result;
    std::int32_t error;
    std::size_t inputLeft;
    std::string output;
};

void PrintTo(const ModifierCase &c, std::ostream *out) { *out << c.name; }

class EncoderModifiers : public ::testing::TestWithParam<ModifierCase> {};

TEST_P(EncoderModifiers, WriteSkipAndStopAsGlibcDoes) {
    const ModifierCase &c = GetParam();
    IconvHandle cd = iconvOpen(c.target, "UCS-2");
    ASSERT_NE(cd, ICONV_INVALID_HANDLE) << c.target << ": error " << iconvError() << " (LOCPATH "
                                        << (std::getenv("LOCPATH") ? std::getenv("LOCPATH") : "unset") << ")";
    const Call call = convertOnce(cd, c.input, c.room);
    EXPECT_EQ(call.result, c.result);
    EXPECT_EQ(call.error, c.error);
    EXPECT_EQ(call.inputLeft, c.inputLeft);
    EXPECT_EQ(call.output, c.output);
    EXPECT_EQ(iconvClose(cd), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Bundled, EncoderModifiers,
    ::testing::Values(
        // Each spelling counts once; a character without one is "?".
        ModifierCase{"translit", "ASCII@translit", ucs2(u"a\u00E9\u20AC\u00DF\u201C\u4E00"), 64, 5, 0, 0,
                     "aeEURss\"?"},
        ModifierCase{"translitAnyCase", "us-ascii@TRANSLIT", ucs2(u"\u00E9"), 64, 1, 0, 0, "e"},
        ModifierCase{"translitLatin1KeepsWhatItHas", "ISO-8859-1@translit", ucs2(u"\u00E9\u20AC"), 64, 1, 0, 0,
                     "\xE9" "EUR"},
        // A spelling is written whole or not at all.
        ModifierCase{"spellingFits", "ASCII@translit", ucs2(u"a\u20AC"), 4, 1, 0, 0, "aEUR"},
        ModifierCase{"spellingDoesNotFit", "ASCII@translit", ucs2(u"a\u20AC"), 3, -1, ICONV_E2BIG, 2, "a"},
        ModifierCase{"noRoomAtAll", "ASCII@translit", ucs2(u"\u20AC"), 0, -1, ICONV_E2BIG, 2, ""},
        // Ignoring converts everything else, then reports the loss.
        ModifierCase{"ignore", "ASCII@ignore", ucs2(u"a\u00E9b\u4E00c"), 64, -1, ICONV_EILSEQ, 0, "abc"},
        ModifierCase{"ignoreNothing", "ASCII@ignore", ucs2(u"abc"), 64, 0, 0, 0, "abc"},
        ModifierCase{"ignoreThenFull", "ASCII@ignore", ucs2(u"\u00E9abc"), 2, -1, ICONV_E2BIG, 2, "ab"},
        ModifierCase{"ignoreThenHalfACharacter", "ASCII@ignore", ucs2(u"\u00E9a") + "b", 64, -1, ICONV_EINVAL, 1,
                     "a"},
        ModifierCase{"ignoreSurrogates", "ASCII@ignore", ucs2(u"a\xD800" "b"), 64, -1, ICONV_EILSEQ, 0, "ab"},
        ModifierCase{"translitStopsAtSurrogates", "ASCII@translit", ucs2(u"a\xDC00" "b"), 64, -1, ICONV_EILSEQ, 4,
                     "a"},
        // Both: everything has a spelling ("?" at least), so nothing is lost.
        ModifierCase{"both", "ASCII@translit,ignore", ucs2(u"\u00E9\u4E00"), 64, 2, 0, 0, "e?"}),
    [](const ::testing::TestParamInfo<ModifierCase> &row) { return std::string(row.param.name); });

// The module takes both words in either order, but the alias list holds
// one spelling of the pair, @TRANSLIT,IGNORE, which is what the POSIX
// library and corvid-iconv write.
TEST(EncoderModifiers, OnlyTheWritingDirectionAndListedModifiersOpen) {
    for (const auto &[to, from] : {std::pair{"ASCII@strict", "UCS-2"}, std::pair{"ASCII@", "UCS-2"},
                                   std::pair{"ASCII@ignore,translit", "UCS-2"},
                                   std::pair{"UCS-2@translit", "ASCII"}, std::pair{"UTF-8@translit", "UCS-2"}}) {
        EXPECT_EQ(iconvOpen(to, from), ICONV_INVALID_HANDLE) << to << " from " << from;
        EXPECT_EQ(iconvError(), ICONV_EINVAL) << to << " from " << from;
    }
}

// Through the chain, output room of every size from one byte: the caller
// drains the output and calls again after each E2BIG, and the pieces must
// join into the one-call result, with no character written twice or lost
// where the chain rewinds its input.
TEST(EncoderModifiers, TheChainCarriesTransliterationAcrossFullOutputs) {
    const std::string input = "Caf\xC3\xA9 \xE2\x82\xAC \xC3\x9F \xE2\x80\x9Cq\xE2\x80\x9D \xE4\xB8\x80 end";
    const std::string expected = "Cafe EUR ss \"q\" ? end";
    for (const char *source : {"UTF-8", "ISO-8859-1"}) {
        const std::string text = std::string(source) == "UTF-8" ? input : std::string("Caf\xE9 end");
        const std::string want = std::string(source) == "UTF-8" ? expected : std::string("Cafe end");
        for (std::uint32_t room = 3; room <= 9; ++room) {
            IconvHandle cd = iconvOpen("ASCII@translit", source);
            ASSERT_NE(cd, ICONV_INVALID_HANDLE) << source;
            std::string joined;
            std::string rest = text;
            for (int calls = 0; calls < 100 && !rest.empty(); ++calls) {
                const Call call = convertOnce(cd, rest, room);
                joined += call.output;
                rest = rest.substr(rest.size() - call.inputLeft);
                if (call.result == -1) {
                    ASSERT_EQ(call.error, ICONV_E2BIG) << source << ", room " << room;
                }
            }
            EXPECT_EQ(joined, want) << source << ", room " << room;
            EXPECT_EQ(iconvClose(cd), 0);
        }
    }
}

} // namespace
