// The bundled module families the build declares (modules/*/family.cmake):
// each family's module file name in the locale directory's iconv/ folder.
// data/codesets.txt names families; the generator learns their files here.
#pragma once

#include <map>
#include <stdexcept>
#include <string>

namespace charmapgen {

struct ModuleFamilies {
    std::map<std::string, std::string> files; // family -> module file name
    std::string charmapFamily;                // the family that serves the single-byte charmaps

    const std::string &fileOf(const std::string &family) const {
        const auto found = files.find(family);
        if (found == files.end()) {
            throw std::runtime_error("data/codesets.txt names the module family \"" + family +
                                     "\", which no modules/*/family.cmake declares");
        }
        return found->second;
    }
};

} // namespace charmapgen
