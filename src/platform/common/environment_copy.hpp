// The library's copy of the process environment: every entry in its order,
// each name (the bytes before the first "=") upper-cased, values unchanged.
// The host takes the copy when the library is loaded; later changes to the
// environment are not seen.
#pragma once

namespace corvid::platform {

// Takes ownership of `block`: "NAME=value" texts, each NUL-terminated, ended
// by an empty text, allocated with std::malloc. Upper-cases the names in
// place and keeps the block for the life of the process.
void adoptEnvironmentBlock(char *block) noexcept;

} // namespace corvid::platform
