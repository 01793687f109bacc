/*
 * Loads a whole file as bytes and cuts it into tokens in a single forward scan, throwing if it
 * cannot be opened.
 */
#include "ucs_names.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace charmapgen {

std::vector<std::string> readUcs2Tokens(const std::filesystem::path &path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path.string());
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto graphic = [](unsigned char c) { return c >= 0x21 && c <= 0x7E; };
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < text.size() && text[i] != '\0') {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '#') {
            const std::size_t lineEnd = text.find('\n', i);
            // Stops on the line feed itself, which the next round skips as a non-graphic byte; a
            // comment without one ends the scan.
            i = lineEnd == std::string::npos ? text.size() : lineEnd;
        } else if (graphic(c)) {
            std::size_t end = i;
            // A "#" inside a run is graphic too, so "A#B" stays one token.
            while (end < text.size() && graphic(static_cast<unsigned char>(text[end]))) {
                ++end;
            }
            tokens.push_back(text.substr(i, end - i));
            i = end;
        } else {
            ++i;
        }
    }
    return tokens;
}

} // namespace charmapgen
