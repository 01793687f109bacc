// The UCS-2 bridge test module, a converter between UCS-2 and the test
// codesets ALPHA and BETA (contract in tests/modules/ucs2_bridge.c), and
// how to install it into a search directory of a locale tree.
#pragma once

#include <filesystem>

namespace corvid::test {

enum class BridgeNames {
    // iconv/ucs2bridge<suffix>, and iconv/iconv.lst mapping the alias keys
    // ALPHA_UCS-2, UCS-2_ALPHA, BETA_UCS-2 and UCS-2_BETA to "ucs2bridge"
    // (found on the loader's second attempt, with the suffix appended).
    aliasList,
    // A copy under each of the four conversion names (iconv/ALPHA_UCS-2 and
    // so on): needs no alias list.
    conversionNames,
};

// The built module file. CORVID_UCS2_BRIDGE in the environment overrides
// the path compiled in.
std::filesystem::path ucs2BridgeModulePath();

// Installs the bridge into `directory` (created when missing). With
// BridgeNames::aliasList, the four entries are appended to an iconv.lst that
// is already there.
void installUcs2Bridge(const std::filesystem::path &directory, BridgeNames names = BridgeNames::aliasList);

} // namespace corvid::test
