// The few things the tool needs from the operating system beyond the C and
// C++ libraries, behind one header.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace corvid::tool {

// Standard streams carry bytes, not text (no CRLF translation on Windows).
void useBinaryMode(std::FILE *stream) noexcept;

// Whether the process environment holds LOCPATH, its name in any letter
// case, as the library matches it.
bool environmentHasLocpath();

// The running executable's own file, or nothing when the host cannot say.
std::optional<std::filesystem::path> executablePath();

// Sets LOCPATH to `value` and starts this executable again with the same
// arguments. Returns only when that failed; on POSIX hosts the process image
// is replaced, on Windows the child's exit status ends this process.
// `error` says why it failed.
void restartWithLocpath(const std::filesystem::path &executable, const std::string &value, char **argv,
                        std::string &error);

} // namespace corvid::tool
