// The texts an open derives from its two codeset names.
#pragma once

#include <cstddef>
#include <string_view>

namespace corvid {

// Built once per open, in one heap block released with the object:
//   moduleFolder + conversion name + NUL, then
//   tableFolder + conversion name + NUL, then
//   the alias key + NUL.
// The conversion name is the source side ("UCS-2" for a UCS-2 name), "_"
// and the target without its modifier ("UCS-2" likewise), upper-cased. The
// alias key is fromcode "_" tocode, modifier included, upper-cased, never
// truncated.
class ConversionNames {
public:
    ConversionNames() noexcept = default;
    ConversionNames(const ConversionNames &) = delete;
    ConversionNames &operator=(const ConversionNames &) = delete;
    ~ConversionNames();

    // False when the block cannot be allocated (the caller reports ENOMEM).
    bool build(const char *tocode, const char *fromcode) noexcept;

    std::string_view conversionName() const noexcept { return conversionName_; }
    // "/iconv/NAME" and "/iconvTab/NAME", each followed by a NUL in the block.
    std::string_view moduleRelativePath() const noexcept { return moduleRelativePath_; }
    std::string_view tableRelativePath() const noexcept { return tableRelativePath_; }
    const char *aliasKey() const noexcept { return aliasKey_; }
    // The tail of tocode from its first "@" (NUL-terminated); empty without one.
    const char *modifier() const noexcept { return modifier_; }
    bool hasModifier() const noexcept { return *modifier_ != '\0'; }
    bool sourceIsUcs2() const noexcept { return sourceIsUcs2_; }
    bool targetIsUcs2() const noexcept { return targetIsUcs2_; }

private:
    char *block_ = nullptr;
    std::string_view conversionName_;
    std::string_view moduleRelativePath_;
    std::string_view tableRelativePath_;
    const char *aliasKey_ = "";
    const char *modifier_ = "";
    bool sourceIsUcs2_ = false;
    bool targetIsUcs2_ = false;
};

char upperCasedByte(char byte) noexcept;

} // namespace corvid
