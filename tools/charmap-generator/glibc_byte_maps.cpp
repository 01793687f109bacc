/*
 * Builds the two halves of a byte map by probing the system's iconv. One function decodes each of
 * the 256 bytes alone to form a charmap; the other encodes the UCS-2 characters one at a time and
 * corrects the writing half of an existing map. They share no state, and a codeset that iconv
 * cannot open is no error in either.
 */
#include "glibc_byte_maps.hpp"

#include <stdexcept>

#include "input_lines.hpp"
#include "system_iconv.hpp"

namespace charmapgen {

void takeGlibcEncodings(const std::string &name, ByteMap &map) {
    SystemIconv encoder(name, "UCS-2LE");
    // With no converter the map keeps the writings it came with.
    if (!encoder.opened()) {
        return;
    }
    std::vector<std::uint8_t> output;
    // The counter is wider than 16 bits because it must reach 0x10000 to end the loop. Surrogates
    // are skipped, being no characters by themselves.
    for (std::uint32_t character = 0; character <= 0xFFFF; ++character) {
        if (character >= 0xD800 && character <= 0xDFFF) {
            continue;
        }
        // Low byte first, as UCS-2LE wants: U+20AC goes in as 0xAC 0x20.
        const char input[2] = {static_cast<char>(character & 0xFF), static_cast<char>(character >> 8)};
        if (encoder.convert(std::string_view(input, 2), output) == SystemIconv::Outcome::converted && output.size() == 1) {
            map.fromUcs2[static_cast<std::uint16_t>(character)] = output[0];
        } else {
            // A character that is refused or takes several bytes must lose any writing the map
            // already had, or the map would write what glibc does not.
            map.fromUcs2.erase(static_cast<std::uint16_t>(character));
        }
    }
}

std::vector<Charmap> charmapsFromGlibc(const std::filesystem::path &path, std::vector<std::string> &notes) {
    std::vector<Charmap> charmaps;
    for (const InputLine &line : readDataLines(path)) {
        if (line.indented || line.fields.size() != 1) {
            throw std::runtime_error(where(path, line, "expected one codeset name a line"));
        }
        const std::string &name = line.fields[0];
        SystemIconv decoder("UCS-4LE", name);
        if (!decoder.opened()) {
            notes.push_back("codeset " + name + ": glibc's iconv does not convert it, passed over");
            continue;
        }
        Charmap charmap;
        charmap.fileName = name;
        charmap.codeSetName = name;
        bool singleCharacters = true;
        std::vector<std::uint8_t> output;
        for (int byte = 0; byte < 256 && singleCharacters; ++byte) {
            // A byte glibc refuses has no entry; one that reads as several
            // characters, or begins a longer sequence, makes no byte map.
            const char input = static_cast<char>(byte);
            const SystemIconv::Outcome outcome = decoder.convert(std::string_view(&input, 1), output);
            const std::vector<std::uint32_t> codePoints = codePointsOfUcs4(output);
            const bool converted = outcome == SystemIconv::Outcome::converted;
            // A refused byte keeps the flag true and merely leaves a gap. An incomplete one, or
            // one converted to zero or several code points, clears it and stops the loop; the
            // entries gathered so far are then dropped with the whole charmap.
            singleCharacters = outcome != SystemIconv::Outcome::incomplete && (!converted || codePoints.size() == 1);
            if (converted && singleCharacters) {
                charmap.entries.push_back({{static_cast<std::uint8_t>(byte)}, codePoints});
            }
        }
        if (!singleCharacters || charmap.entries.empty()) {
            notes.push_back("codeset " + name + ": not one character a byte in glibc, passed over");
            continue;
        }
        charmaps.push_back(std::move(charmap));
    }
    return charmaps;
}

} // namespace charmapgen
