// One POSIX iconv call driven through the library's 32-bit iConv: size_t
// counts cut into pieces that a uint32_t holds, with nothing lost where
// one piece ends and the next begins, and glibc's //IGNORE on top.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvid::posix {

// The 32-bit conversion underneath: iConv and iconvError in the library,
// a model in the tests.
struct PieceConverter {
    void *handle;
    std::int32_t (*convert)(void *handle, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
                            std::uint32_t *outbytesleft);
    std::int32_t (*lastError)();
};

struct PieceOptions {
    // Skip what does not convert and fail with EILSEQ at the end (glibc's
    // //IGNORE). The converter may already leave characters out itself,
    // failing with EILSEQ after consuming everything; what it stops at
    // (invalid input) is skipped here one sourceUnit at a time.
    bool ignore = false;
    std::size_t sourceUnit = 1; // bytes of the source's smallest unit: 2 for UCS-2, 4 for UCS-4
    // The largest piece of input handed to the converter. Far below 4 GiB:
    // the chain through UCS-2 allocates a buffer of twice its input.
    std::uint32_t pieceLimit = UINT32_C(64) << 20;
    // The largest piece of output room: all that a uint32_t counts, since
    // a piece that fills it ends in E2BIG, whose call reports no count.
    std::uint32_t outputPieceLimit = UINT32_MAX;
};

struct PieceResult {
    std::size_t irreversible = 0; // the converters' counts, added up
    std::int32_t error = 0;       // 0, or a library error number (ICONV_E2BIG...)
};

// Converts as iconv(3) does: advances *inbuf and *outbuf, lowers the
// counts. A piece that ends inside a sequence (the converter's EINVAL)
// or fills its share of the output (E2BIG) where more input or room
// follows is no error: the next piece begins with what was left. The
// error is EINVAL only for a sequence cut by the true end of the input.
// A piece that ends so returns -1 from the converter, whose count of
// irreversible conversions is then lost: the result can fall short of the
// true count for calls of more than pieceLimit bytes.
PieceResult convertInPieces(const PieceConverter &converter, char **inbuf, std::size_t *inbytesleft, char **outbuf,
                            std::size_t *outbytesleft, const PieceOptions &options);

} // namespace corvid::posix
