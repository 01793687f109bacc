// Reading the transliteration sections of glibc-format locale sources
// (Debian's /usr/share/i18n/locales/translit_*): every
// "<Uxxxx> spelling;spelling;..." line between translit_start and
// translit_end, with the files that "include" lines name read in place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace translitgen {

// One way to write a character: the characters that stand for it, in
// order; empty when the character is simply dropped.
using Spelling = std::u16string;

// Character -> its spellings, best first. Only characters of the Basic
// Multilingual Plane, and only spellings made of such characters: the
// encoders that use the table read UCS-2.
struct Transliterations {
    std::map<std::uint16_t, std::vector<Spelling>> entries;
    std::vector<std::string> filesRead;
    std::size_t linesSkipped = 0; // keys or spellings outside the BMP, keys of several characters
};

// Reads `roots` (file names in `directory`) in order. The first definition
// of a character wins, as in a locale that includes several files. Throws
// std::runtime_error on a file that cannot be read or an include cycle.
Transliterations readTransliterations(const std::filesystem::path &directory, const std::vector<std::string> &roots);

} // namespace translitgen
