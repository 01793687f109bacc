/*
 * Walks the search directories one at a time through a cursor that the caller owns. A begin
 * function picks the text, then searchPathHasMore must return true before each nextSearchDirectory
 * call, because it makes the switch to the default directory. The cursor only views its text, so
 * that text must outlive the walk.
 */
#include "discovery/search_path.hpp"

#include <cstring>
#include <optional>

#include "platform/platform.hpp"

namespace corvid {

SearchCursor beginSearchPath(const std::string_view *locpath) noexcept {
    SearchCursor cursor;
    if (locpath == nullptr || locpath->empty()) {
        cursor.text = platform::defaultLocaleDirectory;
        cursor.defaultReached = true;
    } else {
        cursor.text = *locpath;
        // Compares the whole value: a default directory listed among other elements is still
        // visited again at the end.
        cursor.defaultReached = (*locpath == platform::defaultLocaleDirectory);
    }
    return cursor;
}

SearchCursor beginSearchPath() noexcept {
    // A privileged process searches the default directory alone: LOCPATH
    // would let whoever started it choose the code it loads.
    if (platform::processIsPrivileged()) {
        return beginSearchPath(nullptr);
    }
    const std::optional<std::string_view> locpath = platform::environmentValue("LOCPATH");
    return beginSearchPath(locpath ? &*locpath : nullptr);
}

bool searchPathHasMore(SearchCursor &cursor) noexcept {
    if (cursor.position < cursor.text.size()) {
        return true;
    }
    if (cursor.defaultReached) {
        return false;
    }
    cursor.text = platform::defaultLocaleDirectory;
    cursor.position = 0;
    cursor.defaultReached = true;
    return true;
}

std::size_t nextSearchDirectory(SearchCursor &cursor, char *buffer, std::size_t capacity) noexcept {
    const std::string_view rest = cursor.text.substr(cursor.position);
    const std::size_t separator = rest.find(';');
    const std::string_view element = rest.substr(0, separator);
    // For "a;;b;" the position goes 0, 2, 3, 5 and the elements are "a", "." and "b": a final ";"
    // adds no empty element.
    cursor.position += element.size() + (separator == std::string_view::npos ? 0 : 1);
    if (element.empty()) {
        buffer[0] = '.';
        return 1;
    }
    if (element.size() <= capacity) {
        std::memcpy(buffer, element.data(), element.size());
    }
    return element.size();
}

} // namespace corvid
