// One POSIX call cut into 32-bit pieces, against a model converter: what
// a piece boundary may cut (a sequence, the output room) is carried on
// into the next piece, and only the true ends of input and output are
// reported.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corvid/iconv.h"
#include "pieces.hpp"

#if !defined(_WIN32)
#include <sys/mman.h>
#endif

namespace corvid::posix {
namespace {

// A copy with UTF-8's sequence lengths: a lead byte 0xC0-0xDF takes one
// continuation byte, 0xE0-0xEF two; a sequence cut by the end of the
// piece is EINVAL (stopping before it), 0xFF is EILSEQ, a sequence
// without room is E2BIG.
std::int32_t modelError = 0;
std::uint32_t largestPiece = 0;

std::int32_t modelConvert(void *, char **inbuf, std::uint32_t *inLeft, char **outbuf, std::uint32_t *outLeft) {
    largestPiece = std::max({largestPiece, *inLeft, *outLeft});
    while (*inLeft > 0) {
        const auto lead = static_cast<unsigned char>(**inbuf);
        if (lead == 0xFF) {
            modelError = ICONV_EILSEQ;
            return -1;
        }
        const std::uint32_t length = lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length > *inLeft) {
            modelError = ICONV_EINVAL;
            return -1;
        }
        if (length > *outLeft) {
            modelError = ICONV_E2BIG;
            return -1;
        }
        for (std::uint32_t i = 0; i < length; ++i) {
            *(*outbuf)++ = *(*inbuf)++;
        }
        *inLeft -= length;
        *outLeft -= length;
    }
    return 1; // one irreversible conversion per successful piece, to see the counts add up
}

std::int32_t modelLastError() { return modelError; }

struct PieceCase {
    const char *name;
    std::string input;
    std::size_t outputRoom;
    std::uint32_t pieceLimit;
    bool ignore;
    std::string expectedOutput;
    std::int32_t expectedError;
    std::size_t expectedInputLeft;
};

void PrintTo(const PieceCase &c, std::ostream *out) { *out << c.name; }

class Pieces : public ::testing::TestWithParam<PieceCase> {};

TEST_P(Pieces, CarryOnAtSeamsAndStopAtTheTrueEnds) {
    const PieceCase &c = GetParam();
    std::string input = c.input;
    std::vector<char> output(c.outputRoom + 1, '#');
    char *in = input.data();
    char *out = output.data();
    std::size_t inLeft = input.size();
    std::size_t outLeft = c.outputRoom;
    PieceOptions options;
    options.ignore = c.ignore;
    options.pieceLimit = c.pieceLimit;
    options.outputPieceLimit = c.pieceLimit;
    largestPiece = 0;
    const PieceResult result =
        convertInPieces(PieceConverter{nullptr, modelConvert, modelLastError}, &in, &inLeft, &out, &outLeft, options);
    EXPECT_EQ(result.error, c.expectedError);
    EXPECT_EQ(std::string(output.data(), out), c.expectedOutput);
    EXPECT_EQ(inLeft, c.expectedInputLeft);
    EXPECT_EQ(in, input.data() + input.size() - inLeft);
    EXPECT_EQ(outLeft, c.outputRoom - (out - output.data()));
    EXPECT_EQ(output[c.outputRoom], '#') << "wrote past the room";
    EXPECT_LE(largestPiece, c.pieceLimit);
}

const std::string mixed = "a\xC3\xA9\xE2\x82\xAC" "bc\xC3\xA9\xE2\x82\xAC\xE2\x82\xAC" "d"; // 1,2,3,1,1,2,3,3,1 bytes

INSTANTIATE_TEST_SUITE_P(
    Model, Pieces,
    ::testing::Values(
        // Every piece length from one sequence up cuts the text somewhere else.
        PieceCase{"seams3", mixed, 64, 3, false, mixed, 0, 0}, PieceCase{"seams4", mixed, 64, 4, false, mixed, 0, 0},
        PieceCase{"seams5", mixed, 64, 5, false, mixed, 0, 0}, PieceCase{"seams7", mixed, 64, 7, false, mixed, 0, 0},
        PieceCase{"onePiece", mixed, 64, 1u << 20, false, mixed, 0, 0},
        // A sequence cut by the end of the input itself.
        PieceCase{"truncatedEnd", "ab\xE2\x82", 64, 3, false, "ab", ICONV_EINVAL, 2},
        PieceCase{"truncatedEndOnePiece", "ab\xE2\x82", 64, 64, false, "ab", ICONV_EINVAL, 2},
        // Output: the room given, not the piece, is what runs out.
        PieceCase{"outputSeams", mixed, mixed.size(), 4, false, mixed, 0, 0},
        PieceCase{"outputFull", mixed, 5, 4, false, "a\xC3\xA9", ICONV_E2BIG, mixed.size() - 3},
        PieceCase{"outputFullOnePiece", mixed, 5, 64, false, "a\xC3\xA9", ICONV_E2BIG, mixed.size() - 3},
        // Invalid input: a stop, or skipped with //IGNORE and reported at the end.
        PieceCase{"invalid", "ab\xFF" "cd", 64, 3, false, "ab", ICONV_EILSEQ, 3},
        PieceCase{"ignored", "ab\xFF" "c\xFF\xFF" "d", 64, 3, true, "abcd", ICONV_EILSEQ, 0},
        PieceCase{"ignoredThenTruncated", "a\xFF" "b\xC3", 64, 3, true, "ab", ICONV_EINVAL, 1},
        PieceCase{"ignoreWithNothingToIgnore", mixed, 64, 5, true, mixed, 0, 0}),
    [](const ::testing::TestParamInfo<PieceCase> &row) { return std::string(row.param.name); });

TEST(Pieces, CountsOfEveryPieceAddUp) {
    std::string input(10, 'x');
    std::vector<char> output(10);
    char *in = input.data();
    char *out = output.data();
    std::size_t inLeft = input.size();
    std::size_t outLeft = output.size();
    PieceOptions options;
    options.pieceLimit = 3;
    options.outputPieceLimit = 3;
    const PieceResult result =
        convertInPieces(PieceConverter{nullptr, modelConvert, modelLastError}, &in, &inLeft, &out, &outLeft, options);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.irreversible, 4u) << "pieces of 3, 3, 3 and 1 bytes";
}

#if !defined(_WIN32)
// Counts beyond 4 GiB, over address space that is reserved but never
// touched: this model only moves the pointers, and leaves the last byte of
// every piece for the next one when the piece ends at an odd offset (a
// sequence cut at the seam), so the seams are exercised too.
std::uint64_t modelCalls = 0;

std::int32_t countingConvert(void *, char **inbuf, std::uint32_t *inLeft, char **outbuf, std::uint32_t *outLeft) {
    ++modelCalls;
    std::uint32_t n = std::min(*inLeft, *outLeft);
    const bool cut = (reinterpret_cast<std::uintptr_t>(*inbuf) + n) % 2 != 0 && n == *inLeft && n > 1;
    if (cut) {
        --n;
    }
    *inbuf += n;
    *outbuf += n;
    *inLeft -= n;
    *outLeft -= n;
    if (cut) {
        modelError = ICONV_EINVAL;
        return -1;
    }
    return 0;
}

TEST(Pieces, InputBeyondFourGibibytesGoesThroughWhole) {
    if constexpr (sizeof(std::size_t) < 8) {
        GTEST_SKIP() << "a 32-bit size_t cannot count past 4 GiB";
    }
    const std::size_t size = (std::size_t{5} << 30) + 7;
    void *space = mmap(nullptr, 2 * size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (space == MAP_FAILED) {
        GTEST_SKIP() << "cannot reserve 10 GiB of address space";
    }
    char *in = static_cast<char *>(space) + 1; // odd, so that even-length pieces end at odd offsets
    char *out = static_cast<char *>(space) + size + 1;
    char *const inStart = in;
    char *const outStart = out;
    std::size_t inLeft = size;
    std::size_t outLeft = size + 100;
    modelCalls = 0;
    const PieceResult result =
        convertInPieces(PieceConverter{nullptr, countingConvert, modelLastError}, &in, &inLeft, &out, &outLeft, {});
    munmap(space, 2 * size);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(inLeft, 0u);
    EXPECT_EQ(in, inStart + size);
    EXPECT_EQ(out, outStart + size);
    EXPECT_EQ(outLeft, 100u);
    EXPECT_GT(modelCalls, size / (std::size_t{64} << 20)) << "pieces of at most 64 MiB";
}
#endif

} // namespace
} // namespace corvid::posix
