#include "bundled_locale.hpp"

#include <cstdio>
#include <filesystem>
#include <string>

#include "tool_host.hpp"

// Both are set by the build for this file alone.
#ifndef CORVID_TOOL_BUILD_TREE_EXECUTABLE
#error "CORVID_TOOL_BUILD_TREE_EXECUTABLE must name the executable the build tree makes"
#endif
#ifndef CORVID_TOOL_BUNDLED_LOCALE_DIR
#error "CORVID_TOOL_BUNDLED_LOCALE_DIR must name the build's locale directory"
#endif

namespace corvid::tool {

void useBundledLocaleWhenUnset(char **argv) {
    if (environmentHasLocpath()) {
        return;
    }
    const std::optional<std::filesystem::path> self = executablePath();
    std::error_code error;
    if (!self || !std::filesystem::equivalent(*self, CORVID_TOOL_BUILD_TREE_EXECUTABLE, error)) {
        return;
    }
    std::string failure;
    restartWithLocpath(*self, CORVID_TOOL_BUNDLED_LOCALE_DIR, argv, failure);
    std::fprintf(stderr, "corvid-iconv: cannot restart with LOCPATH=%s (%s); using the default directory\n",
                 CORVID_TOOL_BUNDLED_LOCALE_DIR, failure.c_str());
}

} // namespace corvid::tool
