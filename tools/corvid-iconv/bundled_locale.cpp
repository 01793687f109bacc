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

namespace {

// A build-tree path as the running executable sees it. A cross build writes
// its paths without a drive ("/work/build/locale"), and Windows would take
// such a path on the current drive, which changes with the working
// directory: it is taken on the executable's own drive instead, where the
// build tree is. A path with its own drive, or any path on a POSIX host, is
// unchanged.
std::filesystem::path onExecutablesDrive(const std::filesystem::path &self, const std::filesystem::path &built) {
    if (built.has_root_name() || !built.has_root_directory()) {
        return built;
    }
    return (self.root_name() / built).make_preferred();
}

} // namespace

void useBundledLocaleWhenUnset(char **argv) {
    if (environmentHasLocpath()) {
        return;
    }
    const std::optional<std::filesystem::path> self = executablePath();
    std::error_code error;
    if (!self || !std::filesystem::equivalent(*self, onExecutablesDrive(*self, CORVID_TOOL_BUILD_TREE_EXECUTABLE),
                                              error)) {
        return;
    }
    const std::string locale = onExecutablesDrive(*self, CORVID_TOOL_BUNDLED_LOCALE_DIR).string();
    std::string failure;
    restartWithLocpath(*self, locale, argv, failure);
    std::fprintf(stderr, "corvid-iconv: cannot restart with LOCPATH=%s (%s); using the default directory\n",
                 locale.c_str(), failure.c_str());
}

} // namespace corvid::tool
