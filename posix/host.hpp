// What the POSIX interface takes from the host's C library: the codeset of
// the current locale, and the host's errno values for the library's error
// numbers. The only code of this library that calls the host.
#pragma once

#include <cstdint>
#include <string>

namespace corvid::posix {

// The codeset of the calling thread's current LC_CTYPE, as glibc uses for
// an empty name: nl_langinfo(CODESET) ("ANSI_X3.4-1968" in the C locale).
// On Windows, the ANSI code page, "CP1252" and the like.
std::string localeCodeset();

// The host's errno value for an error number of iconvError (13, 36, 43,
// 52, 53, 86), EINVAL for any other.
int hostErrorNumber(std::int32_t libraryError) noexcept;

void setErrno(int value) noexcept;

} // namespace corvid::posix
