// data/charmap-amendments.txt: where glibc's converters differ from the
// charmap of the same name, applied on top of the charmap's byte map.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "byte_map.hpp"
#include "charmap.hpp"

namespace charmapgen {

struct Amendment {
    enum class Kind { decode, encode, remap, lead, range, drop, prefer };
    Kind kind;
    std::string charmapFile;
    std::vector<std::uint8_t> sequence; // one byte for a single-byte charmap
    std::uint32_t codePoint;            // none for "lead" and "drop"
    int line;
    std::uint32_t lastCodePoint = 0; // "range": the last of the code points from codePoint on
    std::uint32_t combiningMark = 0; // "decode" of a base letter and a mark (U+00CA+U+0304), else 0
};

std::vector<Amendment> readAmendments(const std::filesystem::path &path);

// Applies the amendments of `charmapFile` to its map. Throws when one no
// longer fits the charmap (a byte it now defines, a character it can now
// write), so that a changed charmap is noticed rather than overridden.
void applyAmendments(const std::vector<Amendment> &amendments, const std::string &charmapFile, ByteMap &map,
                     const std::filesystem::path &amendmentsPath);

// The amendments of a multi-byte charmap, as the multi-byte tables take
// them: sequences read one way, characters written one way, and first
// bytes (or prefixes) glibc waits on at the end of the input although the
// charmap continues none of them.
struct MultiByteAmendments {
    // Read one way; the charmap's "%IRREVERSIBLE%" lines are among them.
    std::vector<std::pair<std::vector<std::uint8_t>, std::vector<std::uint32_t>>> decodes;
    // Sequences of a base letter and a combining mark, both ways: read as
    // the two, and the two, one after the other, written as the sequence.
    std::vector<std::pair<std::vector<std::uint8_t>, std::vector<std::uint32_t>>> pairs;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> encodes;
    std::vector<std::vector<std::uint8_t>> leads;
    // Sequences of the charmap that glibc neither reads nor writes.
    std::vector<std::vector<std::uint8_t>> drops;
    // Characters that glibc writes as another of the sequences reading as
    // them than the charmap's first.
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> preferred;
    // GB18030's four-byte sequences from `first` on, counted as GB18030
    // counts, for the code points first..last, both ways.
    struct Range {
        std::vector<std::uint8_t> first;
        std::uint32_t firstCodePoint, lastCodePoint;
    };
    std::vector<Range> ranges;
};
MultiByteAmendments multiByteAmendments(const std::vector<Amendment> &amendments, const std::string &charmapFile,
                                        const std::filesystem::path &amendmentsPath);

// The charmap's own one-way readings ("%IRREVERSIBLE%" lines), as decodes.
void addOneWayReadings(MultiByteAmendments &amendments, const std::vector<CharmapEntry> &oneWayEntries);

} // namespace charmapgen
