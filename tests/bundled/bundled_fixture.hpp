// What every bundled-data test relies on: the process started with LOCPATH
// naming the generated locale directory (the library copies the environment
// when it is loaded, so only CTest's ENVIRONMENT can set it).
#pragma once

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "bundled_manifest.hpp"

namespace corvid::bundled_test {

inline ::testing::AssertionResult startedWithBundledLocpath() {
    const char *locpath = std::getenv("LOCPATH");
    if (locpath != nullptr && std::string(locpath) == bundledLocaleDirectory()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "run with LOCPATH=" << bundledLocaleDirectory()
                                         << " (ctest sets it), not " << (locpath ? locpath : "unset");
}

// Up to `limit` lines of a mismatch list, for a failure message.
inline std::string firstLines(const std::vector<std::string> &lines, std::size_t limit = 12) {
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < limit; ++i) {
        text += "\n  " + lines[i];
    }
    if (lines.size() > limit) {
        text += "\n  ... and " + std::to_string(lines.size() - limit) + " more";
    }
    return text;
}

} // namespace corvid::bundled_test
