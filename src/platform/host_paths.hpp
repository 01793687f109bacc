// The path literals of the host: its directory separator, the pieces joined
// behind a search directory, and the suffix tried on a module's second load.
#pragma once

#include <string_view>

#ifndef CORVID_DEFAULT_LOCALE_DIR
#if defined(_WIN32)
#define CORVID_DEFAULT_LOCALE_DIR "\\corvid\\locale"
#else
#define CORVID_DEFAULT_LOCALE_DIR "/corvid/locale"
#endif
#endif

namespace corvid::platform {

inline constexpr std::string_view defaultLocaleDirectory = CORVID_DEFAULT_LOCALE_DIR;

#if defined(_WIN32)
inline constexpr std::string_view moduleFolder = "\\iconv\\";
inline constexpr std::string_view tableFolder = "\\iconvTab\\";
inline constexpr std::string_view moduleSuffix = ".dll";
// Bytes that would let a codeset name leave its folder.
inline constexpr std::string_view pathSeparators = "\\/:";
inline constexpr std::string_view moduleAliasList = "\\iconv\\iconv.lst";
inline constexpr std::string_view tableAliasList = "\\iconvTab\\iconv.lst";
inline constexpr std::string_view ucsAliasFile = "\\uconvTab\\ucs.als";
#else
inline constexpr std::string_view moduleFolder = "/iconv/";
inline constexpr std::string_view tableFolder = "/iconvTab/";
inline constexpr std::string_view moduleSuffix = ".so";
// Bytes that would let a codeset name leave its folder.
inline constexpr std::string_view pathSeparators = "/";
inline constexpr std::string_view moduleAliasList = "/iconv/iconv.lst";
inline constexpr std::string_view tableAliasList = "/iconvTab/iconv.lst";
inline constexpr std::string_view ucsAliasFile = "/uconvTab/ucs.als";
#endif

} // namespace corvid::platform
