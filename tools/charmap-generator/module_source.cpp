/*
 * Builds the C++ source text that holds the single-byte tables and the name lists. The first
 * builder walks the catalog, emits the arrays of each codeset that has a charmap, and collects
 * their encode pages in one shared pool; the pool is written after that loop because a later
 * codeset may still add to it. The codeset records and the sorted names follow, since they refer
 * to the arrays by number. The second builder lists the UCS-2 names and the spellings of the
 * codesets without a charmap. Both return the text and leave the writing to the caller.
 */
#include "module_source.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

#include "packed_encoder.hpp"

namespace charmapgen {
namespace {

using Page = std::array<std::uint16_t, 256>;

// Puts sixteen numbers on a line; the caller writes the braces around them.
void appendNumbers(std::string &text, const std::uint16_t *values, std::size_t count) {
    char number[16];
    for (std::size_t i = 0; i < count; ++i) {
        text += i % 16 == 0 ? "\n    " : " ";
        std::snprintf(number, sizeof number, "0x%04X,", values[i]);
        text += number;
    }
    text += "\n";
}

// Only the quote and the backslash get an escape; other bytes are copied as they stand.
std::string quoted(const std::string &name) {
    std::string text = "\"";
    for (const char c : name) {
        if (c == '"' || c == '\\') {
            text += '\\';
        }
        text += c;
    }
    return text + "\"";
}

} // namespace

SingleByteSource singleByteSource(const Catalog &catalog, std::string_view banner) {
    SingleByteSource source;
    std::string &text = source.text;
    text = std::string(banner);
    text += "#include \"singlebyte_tables.hpp\"\n\nnamespace corvid::bundled {\nnamespace {\n";

    std::map<Page, std::size_t> pageNumbers;
    std::vector<const Page *> pages;
    // Gives equal pages one number, in the order they are first seen. The pool keeps pointers to
    // the map's keys, which stay where they are while a std::map grows. The empty page must be
    // asked for before any codeset's pages, or it would not get number 0.
    auto pageNumber = [&](const Page &page) {
        const auto [found, inserted] = pageNumbers.emplace(page, pages.size());
        if (inserted) {
            pages.push_back(&found->first);
        }
        return found->second;
    };
    pageNumber(Page{}); // page 0: no character of the page has a byte

    std::vector<const Codeset *> singleByte;
    for (const Codeset &codeset : catalog.codesets) {
        if (codeset.charmapFile.empty()) {
            continue; // served by a module family of its own
        }
        // This number names the codeset's arrays and is also its place in singleByteCodesets, so
        // both have to follow the order of singleByte.
        const std::size_t index = singleByte.size();
        singleByte.push_back(&codeset);
        std::array<std::uint16_t, 256> decode{};
        for (std::size_t byte = 0; byte < 256; ++byte) {
            // 0xFFFF marks a byte that reads as no character.
            decode[byte] = codeset.map.toUcs2[byte].value_or(0xFFFF);
        }
        std::array<Page, 256> encode{};
        for (const auto &[character, byte] : codeset.map.fromUcs2) {
            // The byte is stored plus one so that 0 can mean "no byte": if byte 0x80 reads as
            // U+20AC, encode[0x20][0xAC] holds 0x81. Byte 0xFF becomes 0x100, so eight bits would
            // not be enough for a cell.
            encode[character >> 8][character & 0xFF] = static_cast<std::uint16_t>(byte + 1);
        }
        std::array<std::uint16_t, 256> pageIndex{};
        for (std::size_t high = 0; high < 256; ++high) {
            // High bytes under which the codeset has no character all come out as page 0, and
            // codesets with equal pages share them.
            pageIndex[high] = static_cast<std::uint16_t>(pageNumber(encode[high]));
        }
        text += "\n// " + codeset.canonical + ", from the charmap " + codeset.charmapFile + "\n";
        text += "constexpr std::uint16_t toUcs2_" + std::to_string(index) + "[256] = {";
        appendNumbers(text, decode.data(), decode.size());
        text += "};\nconstexpr std::uint16_t pages_" + std::to_string(index) + "[256] = {";
        appendNumbers(text, pageIndex.data(), pageIndex.size());
        text += "};\n";
        // The writing half goes out a second time in packed form. Characters the packing finds no
        // slot for are counted in the emitted comment; the pages built above hold them as well.
        const PackedEncoder packed = packEncoder(codeset.map.fromUcs2);
        text += "constexpr PackedEncoder packed_" + std::to_string(index) + " = {\n    {";
        appendNumbers(text, packed.keys.data(), packed.keys.size());
        text += "    },\n    {";
        appendNumbers(text, packed.slots.data(), packed.slots.size());
        char fields[96];
        std::snprintf(fields, sizeof fields, "    },\n    0x%04X, 0x%04X, {%u, %u}}; // %zu characters without a slot\n",
                      packed.directBelow, packed.tagBits, packed.keyShifts[0], packed.keyShifts[1], packed.unplaced);
        text += fields;
    }
    text += "\n} // namespace\n\n";

    text += "const std::uint16_t encodePages[][256] = {\n";
    for (const Page *page : pages) {
        text += "{";
        appendNumbers(text, page->data(), page->size());
        text += "},\n";
    }
    text += "};\n\nconst SingleByteCodeset singleByteCodesets[] = {\n";
    for (std::size_t i = 0; i < singleByte.size(); ++i) {
        const std::string n = std::to_string(i);
        text += "    {" + quoted(singleByte[i]->canonical) + ", toUcs2_" + n + ", pages_" + n + ", &packed_" + n + ", " +
                (singleByte[i]->asciiCompatible ? "true" : "false") + "},\n";
    }
    text += "};\nconst std::size_t singleByteCodesetCount = " + std::to_string(singleByte.size()) + ";\n\n";

    // Each spelling is paired with its codeset's index in singleByteCodesets. All codesets share
    // the one list, so it can be sorted only after every spelling is in.
    std::vector<std::pair<std::string, std::size_t>> names;
    for (std::size_t i = 0; i < singleByte.size(); ++i) {
        for (const Spelling &spelling : singleByte[i]->spellings) {
            names.emplace_back(spelling.name, i);
        }
    }
    std::sort(names.begin(), names.end()); // std::string orders by unsigned bytes, as the module searches
    text += "const CodesetName singleByteNames[] = {\n";
    for (const auto &[name, index] : names) {
        text += "    {" + quoted(name) + ", " + std::to_string(index) + "},\n";
    }
    text += "};\nconst std::size_t singleByteNameCount = " + std::to_string(names.size()) + ";\n\n";
    text += "} // namespace corvid::bundled\n";

    source.codesets = singleByte.size();
    source.encodePages = pages.size();
    return source;
}

std::string namesSource(const Catalog &catalog, std::string_view banner) {
    std::string text(banner);
    text += "#include \"bundled_names.hpp\"\n\nnamespace corvid::bundled {\n\nconst char *const ucs2Names[] = {";
    for (const std::string &name : catalog.ucs2Names) {
        text += quoted(name) + ", ";
    }
    text += "};\nconst std::size_t ucs2NameCount = " + std::to_string(catalog.ucs2Names.size()) + ";\n\n";
    // The codesets that module families serve without a charmap, every
    // spelling with its codeset's families, sorted as the modules search.
    std::vector<std::pair<std::string, std::string>> rows; // spelling, its row
    for (const Codeset &codeset : catalog.codesets) {
        if (!codeset.charmapFile.empty()) {
            continue;
        }
        for (const Spelling &spelling : codeset.spellings) {
            // The spelling is kept beside its finished row because sorting the quoted text would
            // give another order: the closing quote (0x22) would put "A!" before "A".
            rows.emplace_back(spelling.name, quoted(spelling.name) + ", " + quoted(codeset.canonical) + ", " +
                                                 quoted(codeset.family) + ", " + quoted(codeset.pairsFamily));
        }
    }
    std::sort(rows.begin(), rows.end()); // by unsigned bytes of the spelling, as the modules search
    text += "const FamilySpelling familySpellings[] = {\n";
    for (const auto &[name, row] : rows) {
        text += "    {" + row + "},\n";
    }
    text += "};\nconst std::size_t familySpellingCount = " + std::to_string(rows.size()) + ";\n\n";
    text += "} // namespace corvid::bundled\n";
    return text;
}

} // namespace charmapgen
