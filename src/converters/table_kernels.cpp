// The plain table loops: what every host runs when nothing faster fits, and
// the reference that every faster kernel must match byte for byte.
#include "converters/table_kernels.hpp"

namespace corvid {

bool keepsAscii(const TableImage &table, bool withMarkers) noexcept {
    for (unsigned byte = 0; byte < 0x80; ++byte) {
        if (table.byteMap[byte] != byte) {
            return false;
        }
    }
    // A marker in force that is an ASCII byte would make that byte invalid
    // or substituted, so its blocks would not convert to themselves.
    const bool invalidIsAscii = table.invalidFlag != 0 && table.invalidMarker < 0x80;
    const bool substituteIsAscii = table.substituteFlag != 0 && table.substituteMarker < 0x80;
    return !(withMarkers && (invalidIsAscii || substituteIsAscii));
}

void translatePlain(const std::uint8_t *map, const std::uint8_t *in, std::uint8_t *out, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = map[in[i]];
    }
}

MarkedRun translateMarked(const TableImage &table, const std::uint8_t *in, std::uint8_t *out, std::size_t n) noexcept {
    // Copied out of the table first: `out` may alias anything, so a compiler
    // would otherwise reload every field after each byte stored (and the loop
    // ran five times slower).
    const bool invalidInForce = table.invalidFlag != 0;
    const bool substituteInForce = table.substituteFlag != 0;
    const std::uint8_t invalidMarker = table.invalidMarker;
    const std::uint8_t substituteMarker = table.substituteMarker;
    const std::uint8_t substituteByte = table.substituteByte;
    const std::uint8_t *const map = table.byteMap;
    MarkedRun run{0, 0};
    for (; run.converted < n; ++run.converted) {
        const std::uint8_t mapped = map[in[run.converted]];
        // Invalid is tested first: with equal markers the byte is invalid.
        if (invalidInForce && mapped == invalidMarker) {
            break;
        }
        if (substituteInForce && mapped == substituteMarker) {
            out[run.converted] = substituteByte;
            ++run.substituted;
        } else {
            out[run.converted] = mapped;
        }
    }
    return run;
}

} // namespace corvid
