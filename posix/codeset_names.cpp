/*
 * Resolves the codeset name a program wrote into one the library opens, and derives the encoder
 * modifier and the unit size of the source. The unit size has to be asked of the resolved name:
 * WCHAR_T itself matches no prefix and would count as one byte.
 */
#include "codeset_names.hpp"

#include <string_view>

#include "host.hpp"

namespace corvid::posix {
namespace {

// Folds ASCII letters only, so the locale in force cannot change which names match.
std::string upperCased(std::string_view name) {
    std::string upper(name);
    for (char &c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

} // namespace

std::string libraryCodesetName(const std::string &name) {
    if (name.empty()) {
        return localeCodeset();
    }
    if (upperCased(name) == "WCHAR_T") {
        // wchar_t text in the host's order: 32-bit code points on glibc,
        // UTF-16 on Windows (both little-endian on the hosts built for).
        return sizeof(wchar_t) == 4 ? "UCS-4LE" : "UTF-16LE";
    }
    return name;
}

std::string encoderModifier(const CodesetRequest &target) {
    if (target.translit && target.ignore) {
        return "@translit,ignore";
    }
    if (target.translit) {
        return "@translit";
    }
    return target.ignore ? "@ignore" : "";
}

std::size_t sourceUnitBytes(const std::string &libraryName) {
    const std::string upper = upperCased(libraryName);
    // Prefixes let the variants with a byte order match too: UCS-4LE gives 4, UTF-16BE gives 2.
    for (const std::string_view four : {"UCS-4", "UTF-32", "UCS4", "UTF32"}) {
        if (startsWith(upper, four)) {
            return 4;
        }
    }
    for (const std::string_view two : {"UCS-2", "UTF-16", "UCS2", "UTF16", "UNICODE"}) {
        if (startsWith(upper, two)) {
            return 2;
        }
    }
    return 1;
}

} // namespace corvid::posix
