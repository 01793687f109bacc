/*
 * Rebuilds a 94 x 94 graphic set by asking the build machine's iconv about every pair behind the
 * set's escape. iso2022SetFromGlibc first reads all pairs, then writes each character back twice:
 * by itself, and behind a character that has already designated the set. The first answer fills
 * `alone`; the second sorts every pair into bothWays or readOnly, so an entry of `alone` appears
 * in one of those as well.
 */
#include "glibc_iso2022_sets.hpp"

#include <cstdint>

#include "system_iconv.hpp"

namespace charmapgen {
namespace {

struct KnownSet {
    const char *name;
    const char *codeset;     // the glibc codeset that designates it
    const char *designation; // its escape, then SO
};

// The designation must end in SO, because the pair's bytes are appended straight to it.
constexpr KnownSet knownSets[] = {{"ISO-IR-165", "ISO-2022-CN-EXT", "\x1B$)E\x0E"}};

// A pair and the character (UCS-4LE) it reads as, in the EUC form.
CharmapEntry entryOf(const std::string &pair, const std::string &character) {
    std::uint32_t codePoint = 0;
    // Goes from the last byte down, as the low byte comes first: 00 4E 00 00 gives 0x4E00.
    for (int i = 3; i >= 0; --i) {
        codePoint = codePoint << 8 | static_cast<unsigned char>(character[static_cast<std::size_t>(i)]);
    }
    return {{static_cast<std::uint8_t>(pair[0] | 0x80), static_cast<std::uint8_t>(pair[1] | 0x80)}, {codePoint}};
}

} // namespace

std::optional<GlibcSet> iso2022SetFromGlibc(const std::string &name) {
    const KnownSet *known = nullptr;
    for (const KnownSet &set : knownSets) {
        if (name == set.name) {
            known = &set;
        }
    }
    if (known == nullptr) {
        return std::nullopt;
    }
    SystemIconv reader("UCS-4LE", known->codeset);
    SystemIconv writer(known->codeset, "UCS-4LE");
    GlibcSet set;
    if (reader.opened() && writer.opened()) {
        struct Read {
            std::string pair;
            std::string character; // UCS-4LE
        };
        std::vector<Read> pairs;
        for (unsigned first = 0x21; first <= 0x7E; ++first) {
            for (unsigned second = 0x21; second <= 0x7E; ++second) {
                const std::string pair{static_cast<char>(first), static_cast<char>(second)};
                // Four bytes are exactly one UCS-4 character; a pair that gives any other length
                // is left out.
                if (std::string read = reader.convertWhole(known->designation + pair); read.size() == 4) {
                    pairs.push_back({pair, std::move(read)});
                }
            }
        }
        // Alone; and after a character glibc writes in the set alone, so
        // with the set designated already.
        std::string designating;
        for (const Read &read : pairs) {
            // Only the start is compared, so whatever follows the pair, such as the closing SI,
            // does not matter.
            if (writer.convertWhole(read.character).find(known->designation + read.pair) == 0) {
                set.alone.push_back(entryOf(read.pair, read.character));
                if (designating.empty()) {
                    designating = writer.convertWhole(read.character);
                    designating.resize(designating.size() - 1); // without the SI that ends it
                    designating = read.character + "|" + designating;
                }
            }
        }
        const std::size_t bar = designating.find('|');
        for (const Read &read : pairs) {
            // With the set already designated, the second character should add just its two bytes,
            // with no new escape. If no character was written alone there is no prefix to test
            // with, and every pair goes to readOnly.
            const bool inSet = bar != std::string::npos &&
                               writer.convertWhole(designating.substr(0, bar) + read.character)
                                       .find(designating.substr(bar + 1) + read.pair) == 0;
            (inSet ? set.bothWays : set.readOnly).push_back(entryOf(read.pair, read.character));
        }
    }
    // Also the way out when either converter did not open, since the lists are then still empty.
    if (set.bothWays.empty() && set.readOnly.empty()) {
        return std::nullopt;
    }
    return set;
}

} // namespace charmapgen
