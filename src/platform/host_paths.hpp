// The path literals of the host: its directory separator, the pieces joined
// behind a search directory, and the suffix tried on a module's second load.
#pragma once

#include <string_view>

namespace corvid::platform {

// The directory searched after LOCPATH: "\corvid\locale" on Windows (the
// folder of that name at the root of the current drive), "/corvid/locale"
// elsewhere, or what the build was configured with
// (-DCORVID_DEFAULT_LOCALE_DIR). Defined in one file,
// platform/common/default_locale_directory.cpp, the only one that sees the
// configured value.
extern const std::string_view defaultLocaleDirectory;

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
