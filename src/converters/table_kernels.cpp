// The plain table loops: what every host runs when nothing faster fits, and
// the reference that every faster kernel must match byte for byte.
#include "converters/table_kernels.hpp"

namespace corvid {

void translatePlain(const std::uint8_t *map, const std::uint8_t *in, std::uint8_t *out, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = map[in[i]];
    }
}

MarkedRun translateMarked(const TableImage &table, const std::uint8_t *in, std::uint8_t *out,
                          std::size_t n) noexcept {
    MarkedRun run{0, 0};
    for (; run.converted < n; ++run.converted) {
        const std::uint8_t mapped = table.byteMap[in[run.converted]];
        // Invalid is tested first: with equal markers the byte is invalid.
        if (table.invalidFlag != 0 && mapped == table.invalidMarker) {
            break;
        }
        if (table.substituteFlag != 0 && mapped == table.substituteMarker) {
            out[run.converted] = table.substituteByte;
            ++run.substituted;
        } else {
            out[run.converted] = mapped;
        }
    }
    return run;
}

} // namespace corvid
