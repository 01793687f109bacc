/*
 * Builds 256-entry byte maps for table files and converts between raw bytes and hex text. toHex
 * writes lower case while fromHex takes either case, so fromHex reverses toHex.
 */
#include "support/table_bytes.hpp"

#include <stdexcept>

namespace corvid::test {

std::array<std::uint8_t, 256> identityMap() {
    std::array<std::uint8_t, 256> map{};
    for (unsigned i = 0; i < 256; ++i) {
        map[i] = static_cast<std::uint8_t>(i);
    }
    return map;
}

std::array<std::uint8_t, 256> upperCasingMap() {
    auto map = identityMap();
    for (unsigned c = 'a'; c <= 'z'; ++c) {
        map[c] = static_cast<std::uint8_t>(c - 'a' + 'A');
    }
    return map;
}

std::string toHex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    // Reading each byte as unsigned keeps the shift result within 0 to 15 for bytes from 0x80 up
    // too.
    for (const unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

std::string fromHex(std::string_view hex) {
    auto value = [](char digit) -> int {
        if (digit >= '0' && digit <= '9') return digit - '0';
        if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
        if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
        throw std::invalid_argument("not a hex digit");
    };
    std::string bytes;
    // Takes whole pairs only, so a last unpaired digit is ignored: "4a4" gives the single byte
    // 0x4a.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(value(hex[i]) * 16 + value(hex[i + 1]));
    }
    return bytes;
}

} // namespace corvid::test
