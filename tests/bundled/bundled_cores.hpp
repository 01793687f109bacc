// The cores of the bundled modules, loaded as the open loads them, for the
// tests that call init and exec directly.
#pragma once

#include <string>
#include <vector>

#include "bundled_manifest.hpp"
#include "corvid/converter.h"
#include "discovery/converter_modules.hpp"

namespace corvid::bundled_test {

// The core of a module file: a path under the bundled iconv/ folder, or an
// absolute one.
inline ConverterCore *loadCore(const std::string &path) {
    std::vector<char> buffer(path.begin(), path.end());
    buffer.resize(buffer.size() + 8, '\0'); // room for the suffix the second attempt appends
    return findConverterModule(buffer.data(), callSecondLevelEntry);
}

inline ConverterCore *bundledCore(const std::string &module) {
    return loadCore(std::string(bundledLocaleDirectory()) + "/iconv/" + module);
}

} // namespace corvid::bundled_test
