/*
 * Builds a two-way map between single bytes and UCS-2 characters from a gzip-compressed charmap.
 * The text is inflated whole, then read line by line, and two strict field parsers turn each line
 * into a byte and a character or cause it to be skipped. Where lines compete, the earlier one wins
 * in both directions.
 */
#include "charmap_reference.hpp"

#include <sstream>
#include <zlib.h>

#include "bundled_manifest.hpp"

namespace corvid::bundled_test {
namespace {

std::string inflate(const std::string &path) {
    std::string text;
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
        return text;
    }
    char block[8192];
    // gzread gives 0 at the end and -1 on an error; either ends the loop, and the text read so far
    // is returned.
    for (int count; (count = gzread(file, block, sizeof block)) > 0;) {
        text.append(block, static_cast<std::size_t>(count));
    }
    gzclose(file);
    return text;
}

// "<U00E9>" -> 0xE9, or -1.
long ucsOf(const std::string &field) {
    if (field.size() != 7 || field.compare(0, 2, "<U") != 0 || field.back() != '>') {
        return -1;
    }
    char *end = nullptr;
    const long value = std::strtol(field.c_str() + 2, &end, 16);
    // strtol must stop right at the ">", at index 6, so a field with a non-hex character among its
    // four digits gives -1.
    return end == field.c_str() + 6 ? value : -1;
}

// "/xNN" or "\xNN" -> NN, or -1.
int byteOf(const std::string &field) {
    if (field.size() != 4 || (field[0] != '/' && field[0] != '\\') || field[1] != 'x') {
        return -1;
    }
    char *end = nullptr;
    const long value = std::strtol(field.c_str() + 2, &end, 16);
    return end == field.c_str() + 4 ? static_cast<int>(value) : -1;
}

} // namespace

std::shared_ptr<const ReferenceMap> readCharmapReference(const std::string &charmapFile) {
    const std::string text = inflate(std::string(charmapDirectory()) + "/" + charmapFile + ".gz");
    if (text.empty()) {
        return nullptr;
    }
    auto map = std::make_shared<ReferenceMap>();
    std::istringstream lines(text);
    // A file with no CHARMAP line after its first line is taken as mappings from the start.
    bool inCharmap = text.find("\nCHARMAP") == std::string::npos;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("CHARMAP", 0) == 0) {
            inCharmap = true;
            continue;
        }
        if (line.rfind("END CHARMAP", 0) == 0) {
            break;
        }
        std::istringstream fields(line);
        std::string symbol, bytes, third;
        fields >> symbol >> bytes >> third;
        const int byte = byteOf(bytes);
        if (!inCharmap || byte < 0) {
            continue;
        }
        long character = ucsOf(symbol);
        // A symbolic name in the first column has its character in the third. A sequence of
        // several characters, recognised by "><", is left out instead.
        if (character < 0 && symbol.find("><") == std::string::npos) {
            character = ucsOf(third);
        }
        // Surrogates are halves of a UTF-16 pair, not characters.
        if (character < 0 || (character >= 0xD800 && character <= 0xDFFF)) {
            continue;
        }
        if (map->toUcs2[static_cast<std::size_t>(byte)]) {
            continue; // the symbolic charmaps list their whole repertoire at /x00 after NUL
        }
        map->toUcs2[static_cast<std::size_t>(byte)] = static_cast<std::uint16_t>(character);
        // When two bytes give the same character, the one listed first stays the answer for the
        // way back.
        if (map->byteOf[static_cast<std::size_t>(character)] < 0) {
            map->byteOf[static_cast<std::size_t>(character)] = byte;
        }
    }
    return map;
}

} // namespace corvid::bundled_test
