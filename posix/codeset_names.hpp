// From the codeset names programs pass to iconv_open to the names the
// library opens, and the modifier that carries //TRANSLIT and //IGNORE.
#pragma once

#include <cstddef>
#include <string>

#include "codeset_request.hpp"

namespace corvid::posix {

// The library's name for what a program wrote: the locale's codeset for
// an empty name, the wide-character form of the host for WCHAR_T, and
// any other name as it is (the library matches names in any letter case).
std::string libraryCodesetName(const std::string &name);

// "@translit", "@ignore", "@translit,ignore", or empty: the modifier that
// asks the target's encoder for the suffixes.
std::string encoderModifier(const CodesetRequest &target);

// The bytes of the smallest unit of a source codeset: what //IGNORE skips
// at input that does not convert.
std::size_t sourceUnitBytes(const std::string &libraryName);

} // namespace corvid::posix
