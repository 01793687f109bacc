// One character of a multi-byte codeset at a time, read or written through
// its generated tables (multibyte_tables.hpp). Neither touches a call's
// buffers beyond the bytes it is given.
#pragma once

#include <cstddef>
#include <cstdint>

#include "multibyte_tables.hpp"

namespace corvid::bundled::multibyte {

// A sequence read: its length and one or two code points, or the error
// that stops the call at its first byte: CORVID_EILSEQ for a sequence the
// codeset does not define, CORVID_EINVAL when the input ends inside one
// that could still be complete.
struct DecodedSequence {
    std::int32_t error = 0;
    std::size_t length = 0;
    std::uint32_t characters[2] = {0, 0};
    std::size_t characterCount = 0;
};

DecodedSequence decodeSequence(const MultiByteCodeset &codeset, const std::uint8_t *in, std::size_t available) noexcept;

// The sequence of `character` in `out` (4 bytes of room), or 0 when the
// codeset cannot write it.
std::size_t encodeCharacter(const MultiByteCodeset &codeset, std::uint32_t character, std::uint8_t *out) noexcept;

// The codeset of that canonical name, or null.
const MultiByteCodeset *findMultiByteCodeset(const char *canonical) noexcept;

} // namespace corvid::bundled::multibyte
