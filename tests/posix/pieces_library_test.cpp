// The pieces of a POSIX call over the library's real converters (a module,
// the chain through UCS-2, a transliterating encoder), with pieces a few
// bytes long so that sequences and spellings are cut at every place: the
// result must be the result of one piece.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvid/iconv.h"
#include "pieces.hpp"

namespace corvid::posix {
namespace {

std::int32_t convertThroughLibrary(void *handle, char **inbuf, std::uint32_t *inLeft, char **outbuf,
                                   std::uint32_t *outLeft) {
    return iConv(static_cast<IconvHandle>(handle), inbuf, inLeft, outbuf, outLeft);
}

std::int32_t libraryError() { return iconvError(); }

struct Converted {
    std::string output;
    PieceResult result;
    std::size_t inputLeft;
};

Converted convert(const char *to, const char *from, const std::string &text, std::uint32_t pieceLimit) {
    IconvHandle cd = iconvOpen(to, from);
    EXPECT_NE(cd, ICONV_INVALID_HANDLE) << to << " from " << from << ": " << iconvError();
    std::string input = text;
    std::vector<char> output(4 * text.size() + 8);
    char *in = input.data();
    char *out = output.data();
    std::size_t inLeft = input.size();
    std::size_t outLeft = output.size();
    PieceOptions options;
    options.pieceLimit = pieceLimit;
    options.outputPieceLimit = pieceLimit;
    const PieceResult result =
        convertInPieces(PieceConverter{cd, convertThroughLibrary, libraryError}, &in, &inLeft, &out, &outLeft, options);
    EXPECT_EQ(iconvClose(cd), 0);
    return {std::string(output.data(), out), result, inLeft};
}

TEST(PiecesOverTheLibrary, AnyPieceLengthGivesTheOnePieceResult) {
    const std::string utf8 = "Caf\xC3\xA9 \xE2\x82\xAC na\xC3\xAFve \xE2\x80\x9Cq\xE2\x80\x9D \xC3\x9F";
    const std::string latin9 = "Caf\xC3\xA9 \xE2\x82\xAC na\xC3\xAFve \xC3\x9F"; // all in ISO-8859-15
    const std::string cp1252 = "Caf\xE9 \x80 na\xEFve \x93q\x94 \xDF";
    for (const auto &[to, from, text] : {std::tuple{"ISO-8859-15", "UTF-8", latin9}, std::tuple{"UTF-8", "CP1252", cp1252},
                                         std::tuple{"ASCII@translit", "UTF-8", utf8},
                                         std::tuple{"ASCII@translit", "CP1252", cp1252}}) {
        const Converted whole = convert(to, from, text, 1u << 20);
        ASSERT_EQ(whole.result.error, 0) << to << " from " << from;
        for (std::uint32_t limit = 3; limit <= 9; ++limit) {
            const Converted pieces = convert(to, from, text, limit);
            EXPECT_EQ(pieces.result.error, 0) << to << " from " << from << ", pieces of " << limit;
            EXPECT_EQ(pieces.output, whole.output) << to << " from " << from << ", pieces of " << limit;
            // A piece that ends inside a sequence reports no count (its call
            // fails with EINVAL), so the count may fall short, never over.
            EXPECT_LE(pieces.result.irreversible, whole.result.irreversible) << to << ", pieces of " << limit;
            EXPECT_EQ(pieces.inputLeft, 0u);
        }
    }
}

TEST(PiecesOverTheLibrary, ATruncatedEndIsStillEinvalWhateverThePieces) {
    for (std::uint32_t limit : {3u, 4u, 64u}) {
        const Converted c = convert("ISO-8859-15", "UTF-8", "ab\xC3\xA9" "cd\xE2\x82", limit);
        EXPECT_EQ(c.result.error, ICONV_EINVAL) << limit;
        EXPECT_EQ(c.inputLeft, 2u) << limit;
        EXPECT_EQ(c.output, "ab\xE9" "cd") << limit;
    }
}

} // namespace
} // namespace corvid::posix
