// The generator's account of the bundled locale directory (see
// tools/charmap-generator/manifest.cpp): which codesets, tables and
// spellings the oracle tests go through.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace corvid::bundled_test {

struct ManifestSpelling {
    std::string name;
    std::string source;
    bool inTableList = false;
};

struct ManifestCodeset {
    std::string canonical;
    std::string charmapFile; // empty for UTF-8
    std::string module;      // converts it to and from UCS-2
    std::string pairsModule; // converts it directly to and from every codeset with the same pairsModule
    bool tables = false;
    std::vector<std::string> referenceNames; // what glibc may call it
    std::vector<ManifestSpelling> spellings;
};

struct ManifestTable {
    std::string source;
    std::string target;
    std::string fileName;
};

// For GoogleTest's messages: the row by its name rather than its bytes.
inline void PrintTo(const ManifestTable &table, std::ostream *out) { *out << table.fileName; }

struct Manifest {
    std::vector<std::string> ucs2Names;
    std::vector<ManifestCodeset> codesets;
    std::vector<ManifestTable> tables;
    std::vector<std::pair<std::string, std::string>> chained;

    const ManifestCodeset &codeset(const std::string &canonical) const;
};

// Read once; a manifest that cannot be read is an empty one, which the
// completeness tests report.
const Manifest &bundledManifest();

// CORVID_BUNDLED_LOCALE_DIR and CORVID_CHARMAP_DIR, as the build set them.
const char *bundledLocaleDirectory();
const char *charmapDirectory();

} // namespace corvid::bundled_test
