// The search path: the elements of LOCPATH (separated by ";"), then the
// default locale directory, unless LOCPATH already is exactly that directory.
#pragma once

#include <cstddef>
#include <string_view>

namespace corvid {

struct SearchCursor {
    std::string_view text;   // the LOCPATH value, or the default directory
    std::size_t position = 0; // where the next element begins
    bool defaultReached = false;
};

// Starts a walk over the path as it stands in the library's environment copy.
SearchCursor beginSearchPath() noexcept;

// Starts a walk over an explicit LOCPATH value (none: LOCPATH unset).
SearchCursor beginSearchPath(const std::string_view *locpath) noexcept;

// Moves on to the default directory when the text is used up. False when
// the search path is exhausted.
bool searchPathHasMore(SearchCursor &cursor) noexcept;

// Copies the next element to the start of `buffer` (no terminator), moves
// the cursor behind it and its ";", and returns its length. An empty element
// is "." (length 1). An element longer than `capacity` is not copied: the
// caller's length rule refuses it by its length.
std::size_t nextSearchDirectory(SearchCursor &cursor, char *buffer, std::size_t capacity) noexcept;

} // namespace corvid
