/*
 * Finds the built bridge module and copies it into the "iconv" folder under a given directory,
 * either once with a list file that maps four keys to it, or four times under the conversion names
 * themselves.
 */
#include "support/bridge_module.hpp"

#include <array>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string_view>

namespace corvid::test {
namespace {

// The conversion names and alias keys that reach the bridge: the library
// writes a UCS-2 side as "UCS-2" in both.
constexpr std::array<std::string_view, 4> bridgeConversions = {"ALPHA_UCS-2", "UCS-2_ALPHA", "BETA_UCS-2",
                                                                "UCS-2_BETA"};
constexpr std::string_view aliasValue = "ucs2bridge";

// Overwriting lets an install be repeated in the same tree; without it copy_file fails on an
// existing target.
void copyModule(const std::filesystem::path &to) {
    std::filesystem::copy_file(ucs2BridgeModulePath(), to, std::filesystem::copy_options::overwrite_existing);
}

} // namespace

std::filesystem::path ucs2BridgeModulePath() {
    // An empty variable counts as unset.
    if (const char *overridden = std::getenv("CORVID_UCS2_BRIDGE"); overridden != nullptr && *overridden != '\0') {
        return overridden;
    }
    return CORVID_UCS2_BRIDGE_MODULE;
}

void installUcs2Bridge(const std::filesystem::path &directory, BridgeNames names) {
    const auto moduleFolder = directory / "iconv";
    std::filesystem::create_directories(moduleFolder);
    if (names == BridgeNames::conversionNames) {
        for (const auto name : bridgeConversions) {
            copyModule(moduleFolder / std::filesystem::path(name));
        }
        return;
    }
    // The copy keeps the built module's extension, while the list entries name it without one: a
    // module ending in .so is installed as ucs2bridge.so.
    copyModule(moduleFolder / (std::string(aliasValue) + ucs2BridgeModulePath().extension().string()));
    std::ofstream list(moduleFolder / "iconv.lst", std::ios::binary | std::ios::app);
    for (const auto key : bridgeConversions) {
        list << key << ' ' << aliasValue << '\n';
    }
    // A failed open makes the writes above do nothing, so this one check covers both.
    if (!list) {
        throw std::runtime_error("cannot write " + (moduleFolder / "iconv.lst").string());
    }
}

} // namespace corvid::test
