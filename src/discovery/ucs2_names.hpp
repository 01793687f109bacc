// Which codeset names mean UCS-2: "UCS-2" itself, and every name that begins
// with a token of the UCS-2 alias file "ucs.als" (in the ucsAliasFile folder
// of the first search directory that holds one), loaded once per process.
#pragma once

#include <string_view>

namespace corvid {

// How the name is compared: as given, or as if upper-cased (the open asks
// about the target part of its conversion name after upper-casing it).
enum class NameCase { asGiven, upperCased };

// 1 for a UCS-2 name, else 0. Never fails; a failed load of the alias file
// leaves its error number in the thread's error number and answers 0 for
// every name but "UCS-2".
bool isUcs2Name(std::string_view name, NameCase nameCase = NameCase::asGiven) noexcept;

// True when the alias text is loaded, by this call or an earlier one.
bool loadUcsAliases() noexcept;

// The scan of a loaded alias text (ended by its first NUL) for `name`.
bool aliasTextListsName(const char *aliasText, std::string_view name, NameCase nameCase) noexcept;

} // namespace corvid
