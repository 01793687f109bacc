/*
 * Builds the locale directory the tool tests convert with, and the byte data they check results
 * against. The constructor fills one tree with three tables and two copies of the hex module, next
 * to a scratch folder for inputs and outputs. The permutation table and permuted share
 * permutedByte, so table and expected text cannot drift apart.
 */
#include "tool_fixtures.hpp"

#include "support/table_bytes.hpp"
#include "tool_run.hpp"

namespace corvid::test {

// 167 is odd, so no two bytes share a result modulo 256: 0 gives 13, 1 gives 180, 2 gives 347 -
// 256 = 91.
unsigned char permutedByte(unsigned char byte) { return static_cast<unsigned char>((byte * 167 + 13) & 0xFF); }

std::string permuted(const std::string &bytes) {
    std::string result(bytes.size(), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        result[i] = static_cast<char>(permutedByte(static_cast<unsigned char>(bytes[i])));
    }
    return result;
}

std::string patternBytes(std::size_t count) {
    std::string bytes(count, '\0');
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::filesystem::path hexModule() { return CORVID_TOOL_HEX_MODULE; }
std::filesystem::path moduleWithoutEntry() { return CORVID_TOOL_NO_ENTRY_MODULE; }

ToolLocale::ToolLocale() : directory_(tree_.directory("locale")), scratch_(tree_.directory("files")) {
    TableSpec upper;
    upper.map = upperCasingMap();
    tree_.write("locale/iconvTab/LOWER_UPPER", tableBytes(upper));

    TableSpec permutation;
    for (unsigned b = 0; b < 256; ++b) {
        permutation.map[b] = permutedByte(static_cast<unsigned char>(b));
    }
    tree_.write("locale/iconvTab/PLAIN_PERMUTED", tableBytes(permutation));

    TableSpec strict;
    strict.type = '2';
    strict.invalidFlag = 1;
    // The identity map sends 0xFF to itself, the marker value, so that byte alone counts as
    // invalid.
    strict.invalidMarker = 0xFF;
    strict.map = identityMap();
    tree_.write("locale/iconvTab/ANY_STRICT", tableBytes(strict));

    std::filesystem::create_directories(directory_ / "iconv");
    std::filesystem::copy_file(hexModule(), directory_ / "iconv" / "HEX_BYTES");
    std::filesystem::copy_file(hexModule(), directory_ / "iconv" / "BYTES_HEX.so");
}

std::filesystem::path ToolLocale::file(const std::string &name, const std::string &bytes) const {
    const std::filesystem::path path = scratch_ / name;
    writeFileBytes(path, bytes);
    return path;
}

} // namespace corvid::test
