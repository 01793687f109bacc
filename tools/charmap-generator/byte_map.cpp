#include "byte_map.hpp"

namespace charmapgen {
namespace {

bool hasUcs2Form(std::uint32_t codePoint) {
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    // U+FFFF is the module tables' "no character" mark; neither it nor
    // U+FFFE is a character that a charmap assigns.
    return codePoint < 0xFFFE && !surrogate;
}

} // namespace

ByteMap buildByteMap(const Charmap &charmap, std::size_t &skipped) {
    ByteMap map;
    skipped = 0;
    for (const CharmapEntry &entry : charmap.entries) {
        if (entry.bytes.size() != 1) {
            continue;
        }
        if (entry.codePoints.size() != 1 || !hasUcs2Form(entry.codePoints.front())) {
            ++skipped;
            continue;
        }
        const std::uint8_t byte = entry.bytes.front();
        const auto codePoint = static_cast<std::uint16_t>(entry.codePoints.front());
        if (map.toUcs2[byte]) {
            continue; // a later line for the same byte is ignored whole
        }
        map.toUcs2[byte] = codePoint;
        map.fromUcs2.emplace(codePoint, byte);
    }
    return map;
}

bool isAsciiCompatible(const ByteMap &map) {
    for (std::uint16_t c = 0; c < 0x80; ++c) {
        const auto written = map.fromUcs2.find(c);
        if (map.toUcs2[c] != c || written == map.fromUcs2.end() || written->second != c) {
            return false;
        }
    }
    return true;
}

} // namespace charmapgen
