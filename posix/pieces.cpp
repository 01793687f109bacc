/*
 * Repeats the converter over bounded pieces until the input is used up or an error stands. Each
 * turn first lowers the caller's counts by what the piece used, then decides whether its error
 * came from the cut or from the text. With no input, the converter is not called at all.
 */
#include "pieces.hpp"

#include <algorithm>

#include "corvid/iconv.h"

namespace corvid::posix {

PieceResult convertInPieces(const PieceConverter &converter, char **inbuf, std::size_t *inbytesleft, char **outbuf,
                            std::size_t *outbytesleft, const PieceOptions &options) {
    PieceResult result;
    bool leftOut = false;
    while (*inbytesleft > 0) {
        const auto inPiece = static_cast<std::uint32_t>(std::min<std::size_t>(*inbytesleft, options.pieceLimit));
        const auto outPiece = static_cast<std::uint32_t>(std::min<std::size_t>(*outbytesleft, options.outputPieceLimit));
        std::uint32_t inLeft = inPiece;
        std::uint32_t outLeft = outPiece;
        const std::int32_t count = converter.convert(converter.handle, inbuf, &inLeft, outbuf, &outLeft);
        const std::int32_t error = count == -1 ? converter.lastError() : 0;
        const std::uint32_t consumed = inPiece - inLeft;
        *inbytesleft -= consumed;
        *outbytesleft -= outPiece - outLeft;
        if (count >= 0) {
            result.irreversible += static_cast<std::size_t>(count);
            if (consumed == 0) {
                result.error = ICONV_EINVAL; // success without progress: nothing more will come
                return result;
            }
            continue;
        }
        // The counts are already lowered, so the used part is added back: with 100 MiB left and a
        // 64 MiB piece, 64 < 100 means cut.
        const bool inputCut = inPiece < *inbytesleft + consumed;
        const bool outputCut = outPiece < *outbytesleft + (outPiece - outLeft);
        // Without progress the same piece would be offered again, forever.
        if (error == ICONV_EINVAL && inputCut && consumed > 0) {
            continue; // a sequence split by the piece, not by the end of the input
        }
        if (error == ICONV_E2BIG && outputCut && (consumed > 0 || outLeft < outPiece)) {
            continue;
        }
        if (error == ICONV_EILSEQ && options.ignore) {
            leftOut = true;
            // If input was consumed before the stop, nothing is skipped yet: the next turn starts
            // at the bad unit, consumes nothing, and skips it then.
            if (consumed == 0) {
                if (*inbytesleft < options.sourceUnit) {
                    result.error = ICONV_EINVAL;
                    return result;
                }
                *inbuf += options.sourceUnit;
                *inbytesleft -= options.sourceUnit;
            }
            continue;
        }
        result.error = error;
        return result;
    }
    // Left-out input is reported only after everything is converted; an error returned earlier
    // takes its place.
    if (leftOut) {
        result.error = ICONV_EILSEQ;
    }
    return result;
}

} // namespace corvid::posix
