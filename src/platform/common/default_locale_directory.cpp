/*
 * Fixes one directory text at compile time; a CORVID_DEFAULT_LOCALE_DIR defined by the build wins
 * over the per-host literal.
 */
#include "platform/host_paths.hpp"

#ifndef CORVID_DEFAULT_LOCALE_DIR
#if defined(_WIN32)
#define CORVID_DEFAULT_LOCALE_DIR "\\corvid\\locale"
#else
#define CORVID_DEFAULT_LOCALE_DIR "/corvid/locale"
#endif
#endif

namespace corvid::platform {

const std::string_view defaultLocaleDirectory = CORVID_DEFAULT_LOCALE_DIR;

} // namespace corvid::platform
