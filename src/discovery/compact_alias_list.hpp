// Compact alias lists: the form the cache keeps a list in when its text has
// the shape the generated lists have, read in one pass without a copy of the
// whole text.
//
// The generated lists are long (tens of thousands of entries) and written in
// byte order of their keys, one "NAME VALUE" per line. The first open of a
// process reads such a list whole; a copy of the text in fresh memory and an
// index over it cost far more (mostly in page faults) than reading the file.
// So the text is read in small pieces, and while it streams by, a pass
// proves its shape and order and writes the names front-coded (each name as
// the length it shares with the one before, then the rest), with a full name
// every `compactRestartEvery` entries to search by halving, and the few
// distinct values once each.
//
// Any text of another shape is refused (null) and read the general way
// (loadAliasListAt), so what a lookup finds never depends on the form. The
// accepted shape, on which both forms hold the same entries in the same
// order: no NUL byte anywhere; every line either empty, a comment whose
// first byte is "#", or a name, one blank (0x20), a value, and its line feed
// (or the end of the text); names and values of 1 to 255 bytes, neither
// beginning with "#" or ";", names of bytes above 0x20 only; at most `compactValuesMost` distinct values;
// names strictly ascending in unsigned byte order (so no name twice).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "discovery/alias_list.hpp"
#include "platform/platform.hpp"

namespace corvid {

inline constexpr std::uint32_t compactRestartEvery = 16;
inline constexpr std::uint32_t compactValuesMost = 64;
inline constexpr std::size_t compactTokenLongest = 255;

// A compact load: the list; or none, and whether the text was of another
// shape (then loadAliasListAt decides, as for any list) rather than not
// to be had (no file, a failed read, no memory: then there is no list, as
// loadAliasListAt would have found).
struct CompactLoad {
    AliasList *list = nullptr;
    bool otherShape = false;
};

// The list file at `path` in compact form. `identity` and `prefixBytes` as
// for loadAliasListAt.
CompactLoad loadCompactAliasListAt(const char *path, std::optional<platform::FileIdentity> *identity,
                                   std::size_t prefixBytes) noexcept;

// The same over `size` bytes at `text` (for tests), read in the same pieces.
AliasList *buildCompactAliasList(const unsigned char *text, std::size_t size) noexcept;

// Whether `list` (not null) is in compact form. A compact list answers
// lookupAlias like any list; it has no entries for aliasNameAt and
// aliasValueAt. Its header's recordCount, longestName and longestValue are
// those the general form would have, and so is its blockSize, so that the
// cache keeps and drops it exactly as it would the general form.
bool isCompactAliasList(const AliasList *list) noexcept;

// lookupAlias for a compact list: key and value not null.
int lookupCompactAlias(const char *key, const char **value, const AliasList *list) noexcept;

} // namespace corvid
