/*
 * Gathers the codesets.lst lines of the search path's directories into one text and writes it at
 * the end, with a set that lets only the first copy of a line through.
 */
#include "list_codesets.hpp"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "discovery/search_path.hpp"

namespace corvid::tool {

void listCodesets(std::FILE *out) {
    std::set<std::string> printed;
    std::string text;
    SearchCursor cursor = beginSearchPath();
    std::vector<char> element(64 * 1024);
    while (searchPathHasMore(cursor)) {
        const std::size_t length = nextSearchDirectory(cursor, element.data(), element.size());
        // A length above the buffer's size means that the directory did not fit, so the buffer
        // holds no usable path.
        if (length > element.size()) {
            continue;
        }
        std::ifstream file(std::filesystem::path(std::string(element.data(), length)) / "codesets.lst");
        for (std::string line; std::getline(file, line);) {
            // getline removes only the newline. A carriage return left in place would make equal
            // lines from two lists look different.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (!line.empty() && line[0] != '#' && printed.insert(line).second) {
                text += line + "\n";
            }
        }
    }
    std::fwrite(text.data(), 1, text.size(), out);
}

} // namespace corvid::tool
