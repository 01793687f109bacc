/*
 * Walks each codeset's reading trie once, collects the byte sequences that decode to two code
 * points, and sorts them by base and mark, the order the binary search in sequencesWithBase needs.
 * The tables then last until the program ends, so spans into them stay valid between calls. Later
 * lookups only pick a table and recompute its base filter.
 */
#include "multibyte_combining.hpp"

#include <algorithm>
#include <vector>

namespace corvid::bundled::multibyte {
namespace {

// Every cell of the wide rows under `row`; narrow rows hold neither child
// rows nor pairs.
void collectPairs(const MultiByteCodeset &codeset, std::uint32_t row, std::uint8_t *prefix, std::size_t depth,
                  std::vector<CombinedSequence> &found) {
    const DecodeRow &current = codeset.rows[row];
    // The depth limit keeps prefix[depth] within its four bytes.
    if (!current.wide || depth >= 4) {
        return;
    }
    for (unsigned byte = current.first; byte <= current.last; ++byte) {
        const std::uint32_t value = codeset.wideCells[current.offset + (byte - current.first)];
        prefix[depth] = static_cast<std::uint8_t>(byte);
        if (value == noWideCharacter) {
            continue;
        }
        if ((value & childRowFlag) != 0) {
            collectPairs(codeset, value & cellValueMask, prefix, depth + 1, found);
        } else if ((value & characterPairFlag) != 0) {
            const std::uint32_t *pair = codeset.characterPairs[value & cellValueMask];
            CombinedSequence sequence{pair[0], pair[1], {0, 0, 0, 0}, static_cast<std::uint8_t>(depth + 1)};
            std::copy(prefix, prefix + depth + 1, sequence.bytes);
            found.push_back(sequence);
        }
    }
}

} // namespace

CombinedSequences combinedSequencesOf(const MultiByteCodeset &codeset) noexcept {
    // Built by the first call while concurrent callers wait; a failed allocation ends the program,
    // as the function is noexcept.
    static const std::vector<std::vector<CombinedSequence>> all = [] {
        std::vector<std::vector<CombinedSequence>> tables(multiByteCodesetCount);
        for (std::size_t i = 0; i < multiByteCodesetCount; ++i) {
            std::uint8_t prefix[4];
            collectPairs(multiByteCodesets[i], 0, prefix, 0, tables[i]);
            std::sort(tables[i].begin(), tables[i].end(), [](const CombinedSequence &a, const CombinedSequence &b) {
                return a.base != b.base ? a.base < b.base : a.mark < b.mark;
            });
        }
        return tables;
    }();
    // The index comes from the address, so a copy of a codeset will not do.
    const auto index = static_cast<std::size_t>(&codeset - multiByteCodesets);
    if (index >= all.size()) {
        return {};
    }
    CombinedSequences sequences{all[index], 0};
    for (const CombinedSequence &sequence : sequences.all) {
        // Base 0x304B sets bit 11. With no sequences the filter stays 0, which keeps
        // sequencesWithBase from calling front() on an empty span.
        sequences.baseLowBits |= std::uint64_t{1} << (sequence.base & 63);
    }
    return sequences;
}

} // namespace corvid::bundled::multibyte
