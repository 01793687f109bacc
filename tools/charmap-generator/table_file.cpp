// Table file layout (offsets from 0):
//   0      type: "s" every byte maps; "2" with the invalid marker in force
//   1      invalid flag (type "2"): 1
//   2      invalid marker: the map value that means "no such character"
//   3..5   substitution flag, byte and marker: unused here, 0
//   6..31  reserved, 0
//   32..287  the map: entry b is the output byte for input byte b
#include "table_file.hpp"

namespace charmapgen {

std::optional<TableFile> buildTable(const ByteMap &source, const ByteMap &target) {
    std::array<std::optional<std::uint8_t>, 256> map{};
    std::array<bool, 256> produced{};
    bool anyInvalid = false;
    for (int byte = 0; byte < 256; ++byte) {
        const std::optional<std::uint16_t> character = source.toUcs2[static_cast<std::size_t>(byte)];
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
    std::uint8_t marker = 0;
    if (anyInvalid) {
        int free = 0;
        while (free < 256 && produced[static_cast<std::size_t>(free)]) {
            ++free;
        }
        if (free == 256) {
            return std::nullopt;
        }
        marker = static_cast<std::uint8_t>(free);
        table.bytes[0] = '2';
        table.bytes[1] = 1;
        table.bytes[2] = marker;
    } else {
        table.bytes[0] = 's';
    }
    for (std::size_t byte = 0; byte < 256; ++byte) {
        table.bytes[32 + byte] = map[byte].value_or(marker);
    }
    return table;
}

} // namespace charmapgen
