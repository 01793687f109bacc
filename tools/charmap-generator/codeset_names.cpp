/*
 * Puts the banner first as given, then the codesets in catalog order; the canonical name leads
 * because the spellings already start with it.
 */
#include "codeset_names.hpp"

namespace charmapgen {

std::string codesetNamesText(const Catalog &catalog, const std::string &banner) {
    std::string text = banner;
    for (const Codeset &codeset : catalog.codesets) {
        std::string line;
        for (const Spelling &spelling : codeset.spellings) {
            line += (line.empty() ? "" : " ") + spelling.name;
        }
        text += line + "\n";
    }
    return text;
}

} // namespace charmapgen
