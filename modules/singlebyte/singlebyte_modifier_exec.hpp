// UCS-2 -> codeset bytes for a target with "@translit", "@ignore" or both.
#pragma once

#include <cstdint>

#include "corvid/converter.h"

namespace corvid::bundled {

// Converts as the plain encoder does; a character the codeset lacks is
// written through its transliteration (counted in the result) or left
// out, by the descriptor's modifiers. With "@ignore", a call that left
// characters out converts all it can and then fails with EILSEQ, as
// glibc's //IGNORE does, so that the caller learns that text was lost;
// a full output (E2BIG) or half a character at the end (EINVAL) is
// reported instead when it stops the call. Surrogates are no UCS-2
// characters: "@ignore" leaves them out too, "@translit" alone stops at
// them with EILSEQ.
std::int32_t CORVID_CALL encodeWithModifiersExec(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft,
                                                 char **outbuf, std::uint32_t *outbytesleft);

} // namespace corvid::bundled
