// A locale directory made for the tool's tests: table files built by
// tests/support/table_bytes.hpp and the hex converter module, so that no
// test depends on the bundled locale data.
#pragma once

#include <filesystem>
#include <string>

#include "support/locale_tree.hpp"

namespace corvid::test {

// Conversions the directory offers:
//   lower -> upper      table LOWER_UPPER, upper-cases ASCII letters
//   plain -> permuted   table PLAIN_PERMUTED, permutedByte() for every byte
//   any -> strict       table ANY_STRICT (type "2"), byte 0xFF invalid, all others kept
//   HEX -> BYTES        module iconv/HEX_BYTES (hex_converter.h)
//   BYTES -> HEX        module iconv/BYTES_HEX.so, found by the second attempt
class ToolLocale {
public:
    ToolLocale();

    const LocaleTree &tree() const { return tree_; }
    std::string directory() const { return directory_.string(); }
    // A file in the tree's scratch folder (outside the locale directory).
    std::filesystem::path file(const std::string &name, const std::string &bytes) const;
    std::filesystem::path scratch(const std::string &name) const { return scratch_ / name; }

private:
    LocaleTree tree_;
    std::filesystem::path directory_;
    std::filesystem::path scratch_;
};

unsigned char permutedByte(unsigned char byte);
std::string permuted(const std::string &bytes);

// Deterministic bytes covering every value.
std::string patternBytes(std::size_t count);

// The hex converter module and its variant without "instantiate".
std::filesystem::path hexModule();
std::filesystem::path moduleWithoutEntry();

} // namespace corvid::test
