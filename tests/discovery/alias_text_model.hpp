// A plain model of the alias-list reading rules, byte by byte over the text
// as one stream, for comparing the library's reader with: the entries in
// file order, each token whole (NUL bytes included).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvid::test {

using TextEntry = std::pair<std::string, std::string>;

inline std::vector<TextEntry> modelEntries(std::string_view text) {
    const auto white = [](char c) { return (c >= 0x09 && c <= 0x0D) || c == ' '; };
    std::vector<TextEntry> entries;
    std::string name;
    bool nameWaits = false;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '\n') {
            nameWaits = false; // a name alone on its line is dropped
            ++at;
        } else if (white(text[at])) {
            ++at;
        } else if (text[at] == ';') {
            break;
        } else if (text[at] == '#') {
            while (at < text.size() && text[at] != '\n') {
                ++at;
            }
        } else {
            const std::size_t start = at;
            while (at < text.size() && !white(text[at])) {
                ++at;
            }
            std::string token(text.substr(start, at - start));
            if (nameWaits) {
                entries.emplace_back(std::move(name), std::move(token));
            } else {
                name = std::move(token);
            }
            nameWaits = !nameWaits;
        }
    }
    return entries;
}

} // namespace corvid::test
