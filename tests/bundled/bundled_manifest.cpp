/*
 * Parses a line-based text file into one Manifest that lives as long as the process. The first
 * word of a line picks the kind of record and the rest are fields split at whitespace; lines of an
 * unknown kind are passed over. Order matters, because spelling and pairs lines add to the codeset
 * read last and must follow it.
 */
#include "bundled_manifest.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef CORVID_BUNDLED_MANIFEST
#error "CORVID_BUNDLED_MANIFEST must name the generator's manifest"
#endif

namespace corvid::bundled_test {
namespace {

Manifest readManifest(const char *path) {
    Manifest manifest;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "ucs2") {
            std::string name;
            fields >> name;
            manifest.ucs2Names.push_back(name);
        } else if (kind == "codeset") {
            ManifestCodeset codeset;
            std::string charmap;
            std::string tables;
            fields >> codeset.canonical >> charmap >> codeset.module >> tables;
            // A lone "-" marks an empty name, which fields split at whitespace could not express.
            codeset.charmapFile = charmap == "-" ? "" : charmap;
            codeset.tables = tables == "tables";
            // Takes whatever fields remain, possibly none, so the reference names have to come
            // last on the line.
            for (std::string name; fields >> name;) {
                codeset.referenceNames.push_back(name);
            }
            manifest.codesets.push_back(std::move(codeset));
        } else if (kind == "spelling") {
            std::string canonical;
            ManifestSpelling spelling;
            std::string flag;
            fields >> canonical >> spelling.name >> spelling.source >> flag;
            spelling.inTableList = flag == "table";
            // A line whose canonical name is not that of the latest codeset is dropped without a
            // message.
            if (!manifest.codesets.empty() && manifest.codesets.back().canonical == canonical) {
                manifest.codesets.back().spellings.push_back(std::move(spelling));
            }
        } else if (kind == "pairs") {
            std::string canonical;
            std::string module;
            fields >> canonical >> module;
            if (!manifest.codesets.empty() && manifest.codesets.back().canonical == canonical) {
                manifest.codesets.back().pairsModule = module;
            }
        } else if (kind == "table") {
            ManifestTable table;
            fields >> table.source >> table.target >> table.fileName;
            manifest.tables.push_back(std::move(table));
        } else if (kind == "chained") {
            std::pair<std::string, std::string> pair;
            fields >> pair.first >> pair.second;
            manifest.chained.push_back(std::move(pair));
        }
    }
    return manifest;
}

} // namespace

// The first match in file order wins. The reference points into codesets, so it holds only while
// that vector is unchanged; an unknown name throws.
const ManifestCodeset &Manifest::codeset(const std::string &canonical) const {
    for (const ManifestCodeset &codeset : codesets) {
        if (codeset.canonical == canonical) {
            return codeset;
        }
    }
    throw std::out_of_range("no codeset " + canonical + " in the manifest");
}

const Manifest &bundledManifest() {
    // The first call reads the file, and later calls return the same object, so references into it
    // stay valid between tests.
    static const Manifest manifest = readManifest(CORVID_BUNDLED_MANIFEST);
    return manifest;
}

const char *bundledLocaleDirectory() { return CORVID_BUNDLED_LOCALE_DIR; }

const char *charmapDirectory() { return CORVID_CHARMAP_DIR; }

} // namespace corvid::bundled_test
