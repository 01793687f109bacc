// The library's layout (formats/table_file.hpp), filled for a pair of
// charmaps: type "s" when every byte maps, else type "2" with the invalid
// marker in force; no substitution.
#include "table_file.hpp"

#include <cstring>

namespace charmapgen {

// Works in two passes: the first finds each byte's target and notes which values are used, the
// second fills the gaps, since a marker can be chosen only once all used values are known.
std::optional<TableFile> buildTable(const ByteMap &source, const ByteMap &target) {
    std::array<std::optional<std::uint8_t>, 256> map{};
    std::array<bool, 256> produced{};
    bool anyInvalid = false;
    for (int byte = 0; byte < 256; ++byte) {
        const std::optional<std::uint16_t> character = source.toUcs2[static_cast<std::size_t>(byte)];
        // An undefined source byte and a character the target lacks both end up as end(), so one
        // test covers them.
        const auto written = character ? target.fromUcs2.find(*character) : target.fromUcs2.end();
        if (written == target.fromUcs2.end()) {
            anyInvalid = true;
            continue;
        }
        map[static_cast<std::size_t>(byte)] = written->second;
        produced[written->second] = true;
    }
    TableFile table;
    table.hasInvalidBytes = anyInvalid;
    // Value-initialised, so fields not set below, substitution among them, stay zero.
    corvid::TableImage image{};
    std::uint8_t marker = 0;
    if (anyInvalid) {
        int free = 0;
        // Takes the lowest unused value: if 0x00 to 0x7F are produced and 0x80 is not, the marker
        // is 0x80.
        while (free < 256 && produced[static_cast<std::size_t>(free)]) {
            ++free;
        }
        if (free == 256) {
            return std::nullopt;
        }
        marker = static_cast<std::uint8_t>(free);
        image.tableType = corvid::markedTableType;
        image.invalidFlag = 1;
        image.invalidMarker = marker;
    } else {
        image.tableType = corvid::plainTableType;
    }
    for (std::size_t byte = 0; byte < 256; ++byte) {
        image.byteMap[byte] = map[byte].value_or(marker);
    }
    std::memcpy(table.bytes.data(), &image, sizeof image);
    return table;
}

} // namespace charmapgen
