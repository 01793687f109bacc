/*
 * Turns the charmaps of longest-match codesets into C++ source text. For each codeset the
 * sequences are gathered in a map ordered by bytes, decode amendments are added as read-only
 * entries, and two arrays are printed: the entries in byte order, and the indexes of the writable
 * ones in order of their characters. A descriptor for each codeset is held back until all arrays
 * are out, since the final table refers to them by name.
 */
#include "longest_match_tables.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>

namespace charmapgen {
namespace {

// Every generated row is padded with zeros to these two widths; the counts printed beside them
// tell how much is used.
constexpr std::size_t longestBytes = 3;
constexpr std::size_t longestCharacters = 4;

// `digits` is a minimum: hex(0xA, 2) gives 0x0A, while hex(0x1F600, 4) keeps all five digits.
std::string hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

struct Entry {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> characters;
    bool written; // false: read only (an amendment, or a later sequence of the same characters)
};

} // namespace

std::string longestMatchSource(const std::vector<const Codeset *> &codesets, std::vector<std::string> &notes) {
    std::string text;
    std::vector<std::string> descriptors;
    for (const Codeset *codeset : codesets) {
        // One descriptor is added at the end of each pass, so this number is unique to the codeset
        // and ties its arrays to its descriptor.
        const std::string n = std::to_string(descriptors.size());
        // The map drops repeated byte sequences and also supplies the byte order of the printed
        // array.
        std::map<std::vector<std::uint8_t>, Entry> byBytes;
        std::map<std::vector<std::uint32_t>, std::vector<std::uint8_t>> written; // the first sequence of each
        std::size_t passedOver = 0;
        for (const CharmapEntry &entry : codeset->sequences) {
            if (entry.codePoints.empty() || entry.codePoints.size() > longestCharacters ||
                entry.bytes.size() > longestBytes || byBytes.contains(entry.bytes)) {
                ++passedOver;
                continue;
            }
            // Fails to insert when an earlier sequence already stands for the same characters. The
            // first in charmap order is thus the one written, and later ones are only read.
            const bool first = written.emplace(entry.codePoints, entry.bytes).second;
            byBytes.emplace(entry.bytes, Entry{entry.bytes, entry.codePoints, first});
        }
        for (const auto &[bytes, codePoints] : codeset->amendments.decodes) {
            // Amendments come after the charmap so that a clash with a sequence it defines is
            // noticed. They are read only even if no other sequence stands for their characters.
            if (bytes.size() > longestBytes || !byBytes.emplace(bytes, Entry{bytes, codePoints, false}).second) {
                throw std::runtime_error("data/charmap-amendments.txt: " + codeset->multiByteCharmap +
                                         ": the charmap defines a decoded sequence; review the line");
            }
        }
        if (!codeset->amendments.encodes.empty() || !codeset->amendments.leads.empty() ||
            !codeset->amendments.drops.empty() || !codeset->amendments.preferred.empty() ||
            !codeset->amendments.ranges.empty()) {
            throw std::runtime_error("data/charmap-amendments.txt: " + codeset->multiByteCharmap +
                                     ": a longest-match codeset takes decode amendments only");
        }
        if (passedOver != 0) {
            notes.push_back("charmap " + codeset->multiByteCharmap + ": " + std::to_string(passedOver) +
                            " sequences listed twice, without UCS values or too long, passed over");
        }
        // Pointers into the map stay valid because it is not changed from here on. The position in
        // this vector is the index that the second array stores.
        std::vector<const Entry *> entries;
        for (const auto &[bytes, entry] : byBytes) {
            entries.push_back(&entry);
        }
        std::vector<std::uint16_t> byCharacters;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i]->written) {
                byCharacters.push_back(static_cast<std::uint16_t>(i));
            }
        }
        // Written entries have distinct characters, so there are no ties. A shorter run sorts
        // before a longer one that begins with it: {0B95} comes before {0B95, 0BBE}.
        std::sort(byCharacters.begin(), byCharacters.end(),
                  [&](std::uint16_t a, std::uint16_t b) { return entries[a]->characters < entries[b]->characters; });
        text += "\n// " + codeset->canonical + ", from the charmap " + codeset->multiByteCharmap + "\n";
        text += "constexpr LongestMatchEntry longest_" + n + "[] = {\n";
        // The byte AB standing for U+0B95 is printed as {{0xAB, 0x00, 0x00}, 1, {0x0B95, 0x0000,
        // 0x0000, 0x0000}, 1}.
        for (const Entry *entry : entries) {
            text += "    {{";
            for (std::size_t i = 0; i < longestBytes; ++i) {
                text += hex(i < entry->bytes.size() ? entry->bytes[i] : 0, 2) + (i + 1 < longestBytes ? ", " : "");
            }
            text += "}, " + std::to_string(entry->bytes.size()) + ", {";
            for (std::size_t i = 0; i < longestCharacters; ++i) {
                text += hex(i < entry->characters.size() ? entry->characters[i] : 0, 4) +
                        (i + 1 < longestCharacters ? ", " : "");
            }
            text += "}, " + std::to_string(entry->characters.size()) + "},\n";
        }
        text += "};\nconstexpr std::uint16_t longestByCharacters_" + n + "[] = {";
        for (std::size_t i = 0; i < byCharacters.size(); ++i) {
            text += (i % 16 == 0 ? "\n    " : " ") + std::to_string(byCharacters[i]) + ",";
        }
        text += "\n};\n";
        descriptors.push_back("    {\"" + codeset->canonical + "\", longest_" + n + ", " + std::to_string(entries.size()) +
                              ", longestByCharacters_" + n + ", " + std::to_string(byCharacters.size()) + "},\n");
    }
    // Closes an unnamed namespace that the text before this one must have opened. The arrays stay
    // inside it, while the descriptor table and its count come after it.
    text += "\n} // namespace\n\nconst LongestMatchCodeset longestMatchCodesets[] = {\n";
    for (const std::string &descriptor : descriptors) {
        text += descriptor;
    }
    // C++ allows no array of size zero, so a blank row stands in; the count below is still 0.
    if (descriptors.empty()) {
        text += "    {\"\", nullptr, 0, nullptr, 0},\n";
    }
    text += "};\nconst std::size_t longestMatchCodesetCount = " + std::to_string(descriptors.size()) + ";\n";
    return text;
}

} // namespace charmapgen
