// Everything the generator writes from: the codesets of data/codesets.txt
// and every other single-byte charmap of the system, each with its byte map
// and the spellings it answers to.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "amendments.hpp"
#include "byte_map.hpp"
#include "charmap.hpp"
#include "codeset_list.hpp"

namespace charmapgen {

struct Spelling {
    std::string name;   // upper-case; unique across the catalog
    std::string source; // canonical, iana, windows, common, glibc, charmap
    bool inTableList = false;
};

struct Codeset {
    std::string canonical;
    std::string charmapFile; // the single-byte charmap; empty for a codeset a module family serves
    bool tables = false;
    std::string family;      // the module family that converts it to and from UCS-2
    std::string pairsFamily; // the family that converts it directly to its other codesets, or empty
    std::string directFamily; // its own family also converts it directly to and from this pairs family's codesets
    // A codeset of a multi-byte family: the charmap its tables are generated
    // from, and that charmap's entries.
    std::string multiByteCharmap;
    std::vector<CharmapEntry> sequences;
    MultiByteAmendments amendments; // where glibc reads or writes it otherwise (data/charmap-amendments.txt)
    // A codeset whose sequences glibc's iconv gave (data/glibc-multibyte-maps.txt):
    // what glibc writes each code point and each combined pair as, in place
    // of the writings read off the sequences.
    bool fromGlibc = false;
    std::map<std::uint32_t, std::vector<std::uint8_t>> glibcEncodings;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint8_t>> combinations;
    // glibc reads a letter and a following combining mark as one character
    // (which pairs, the build machine's iconv(3) says), and the charmap's
    // sequences of a letter and a mark are for writing only.
    bool composes = false;
    // Sequences of bytes stand for sequences of up to four characters, and
    // both are read and written longest first (TSCII).
    bool longestMatch = false;
    bool asciiCompatible = false;
    bool listed = false;             // named in data/codesets.txt
    std::vector<Spelling> spellings; // the canonical name first
    // Names to try with glibc's iconv_open, as the charmap writes them: its
    // file name, its code_set_name and its aliases.
    std::vector<std::string> referenceNames;
    ByteMap map;
};

struct CatalogInputs {
    std::filesystem::path charmapDirectory;
    std::filesystem::path codesetList;
    std::filesystem::path amendments;
    std::filesystem::path ucs2Names;
    std::filesystem::path gconvDirectory; // glibc's gconv configuration; empty: none
    std::filesystem::path glibcDerived;   // codesets whose byte maps glibc's iconv gives; empty: none
    std::filesystem::path glibcMultiByte; // multi-byte codesets whose sequences glibc's iconv gives; empty: none
    std::string charmapFamily; // the family that serves every single-byte charmap
    Host host = Host::posix;   // the host the locale directory is for (spellings flagged for it)
};

struct Catalog {
    std::vector<Codeset> codesets; // data/codesets.txt order, then the other charmaps by file name
    // The graphic sets that codesets.txt's sets= names, each once: tables of
    // a multi-byte family under the set's name, no codeset of their own.
    std::vector<Codeset> moduleSets;
    std::vector<std::string> ucs2Names; // "UCS-2" and the upper-cased tokens of ucs.als, each once
    std::vector<std::string> notes;     // charmaps passed over and spellings dropped, with the reason
    std::size_t charmapsRead = 0;
};

// Throws std::runtime_error on unreadable or malformed input.
Catalog buildCatalog(const CatalogInputs &inputs);

} // namespace charmapgen
