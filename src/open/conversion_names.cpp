#include "open/conversion_names.hpp"

#include <cstdint>
#include <cstring>

#include "discovery/ucs2_names.hpp"
#include "platform/platform.hpp"

namespace corvid {
namespace {

constexpr std::string_view canonicalUcs2 = "UCS-2";

// Appends `text` at `out`, upper-cased, and returns the end.
char *appendUpperCased(char *out, std::string_view text) noexcept {
    for (const char byte : text) {
        *out++ = upperCasedByte(byte);
    }
    return out;
}

} // namespace

char upperCasedByte(char byte) noexcept {
    return (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - 'a' + 'A') : byte;
}

ConversionNames::~ConversionNames() { platform::release(block_); }

bool ConversionNames::build(const char *tocode, const char *fromcode) noexcept {
    const std::string_view source(fromcode);
    const std::string_view target(tocode);
    const std::size_t at = target.find('@');
    const std::string_view targetPart = target.substr(0, at);
    modifier_ = tocode + targetPart.size();

    // The source is tested as given, the target part as it stands once
    // upper-cased: a lower-case "ucs-2" target is UCS-2, a source is not.
    sourceIsUcs2_ = isUcs2Name(source, NameCase::asGiven);
    targetIsUcs2_ = isUcs2Name(targetPart, NameCase::upperCased);
    const std::string_view sourceSide = sourceIsUcs2_ ? canonicalUcs2 : source;
    const std::string_view targetSide = targetIsUcs2_ ? canonicalUcs2 : targetPart;

    const std::size_t nameLength = sourceSide.size() + 1 + targetSide.size();
    const std::size_t keyLength = source.size() + 1 + target.size();
    const std::size_t moduleLength = platform::moduleFolder.size() + nameLength;
    const std::size_t tableLength = platform::tableFolder.size() + nameLength;
    // The names are texts in memory, so these sums fit; a 32-bit host with
    // gigabyte names is the one case to refuse as "no memory".
    if (nameLength > SIZE_MAX / 4 || keyLength > SIZE_MAX / 4) {
        return false;
    }
    block_ = static_cast<char *>(platform::allocate(moduleLength + 1 + tableLength + 1 + keyLength + 1));
    if (block_ == nullptr) {
        return false;
    }

    char *modulePath = block_;
    char *out = modulePath;
    std::memcpy(out, platform::moduleFolder.data(), platform::moduleFolder.size());
    char *const name = out + platform::moduleFolder.size();
    out = appendUpperCased(name, sourceSide);
    *out++ = '_';
    out = appendUpperCased(out, targetSide);
    *out++ = '\0';

    char *tablePath = out;
    std::memcpy(tablePath, platform::tableFolder.data(), platform::tableFolder.size());
    std::memcpy(tablePath + platform::tableFolder.size(), name, nameLength + 1);
    out = tablePath + tableLength + 1;

    char *key = out;
    out = appendUpperCased(key, source);
    *out++ = '_';
    out = appendUpperCased(out, target);
    *out = '\0';

    conversionName_ = std::string_view(name, nameLength);
    moduleRelativePath_ = std::string_view(modulePath, moduleLength);
    tableRelativePath_ = std::string_view(tablePath, tableLength);
    aliasKey_ = key;
    return true;
}

} // namespace corvid
