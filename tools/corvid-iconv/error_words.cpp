/*
 * Maps the library's error numbers to short phrases for messages; a number without a case of its
 * own keeps its digits in the text, so the result is never empty.
 */
#include "error_words.hpp"

#include "corvid/iconv.h"

namespace corvid::tool {

std::string errorWords(std::int32_t errorNumber) {
    switch (errorNumber) {
    case ICONV_ENOMEM:
        return "out of memory";
    case ICONV_EINVAL:
        return "no converter for this pair";
    case ICONV_EBADF:
        return "not an open conversion";
    case ICONV_EILSEQ:
        return "input that cannot be converted";
    case ICONV_E2BIG:
        return "output buffer full";
    case ICONV_ENAMETOOLONG:
        return "a search directory plus a converter path is too long";
    default:
        return "error " + std::to_string(errorNumber);
    }
}

} // namespace corvid::tool
