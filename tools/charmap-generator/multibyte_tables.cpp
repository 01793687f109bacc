/*
 * Turns the catalog's multi-byte codesets into the text of one C++ source holding constant
 * conversion tables. For each codeset without longest-match reading, layOut gathers charmap
 * entries and amendments into a trie for reading, a map for writing, and runs of four-byte
 * sequences. multiByteSource then flattens that Layout into arrays whose names end in the
 * codeset's index, and appendDirectTables adds flat tables where nothing composes. Longest-match
 * codesets go to longestMatchSource instead. Contradictory input throws std::runtime_error, while
 * entries merely passed over are counted in the notes.
 */
#include "multibyte_tables.hpp"

#include "glibc_compositions.hpp"
#include "longest_match_tables.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

namespace charmapgen {
namespace {

// Marks a wide cell as the number of a further row. Code points end at 0x10FFFF, so bits 31 and 30
// are free to tell the kinds of cell apart.
constexpr std::uint32_t childRowFlag = 0x80000000;
// Marks a wide cell as an index into the pairs list: the third pair stored is 0x40000002.
constexpr std::uint32_t characterPairFlag = 0x40000000;
// One past the last Unicode code point, so the keys made for pairs can share the encoding pages
// with real characters without meeting one.
constexpr std::uint32_t combinedWritingBase = 0x110000;
// In the direct lead table this bit means a one-byte character, as in 0x80000041 for U+0041.
// Without it the value is an offset into the pair cells, and 0 means neither.
constexpr std::uint32_t directSingleFlag = 0x80000000;

// Tests the form of the bytes only, not the codeset. Any codeset's sequence of this form that
// reads as one character is kept in runs and stays out of the trie.
bool isGb18030FourByte(const std::vector<std::uint8_t> &bytes) {
    return bytes.size() == 4 && bytes[0] >= 0x81 && bytes[0] <= 0xFE && bytes[1] >= 0x30 && bytes[1] <= 0x39 &&
           bytes[2] >= 0x81 && bytes[2] <= 0xFE && bytes[3] >= 0x30 && bytes[3] <= 0x39;
}

// Counts four-byte sequences in order, the last byte moving fastest through 10 values, then 126,
// then 10. 81 30 81 30 gives 0, 81 30 82 30 gives 10, 81 31 81 30 gives 1260 and 82 30 81 30 gives
// 12600. The bytes must have passed isGb18030FourByte, or the subtractions give numbers that
// belong to other sequences.
std::uint32_t gb18030Linear(const std::vector<std::uint8_t> &b) {
    return ((static_cast<std::uint32_t>(b[0] - 0x81) * 10 + (b[1] - 0x30)) * 126 + (b[2] - 0x81)) * 10 + (b[3] - 0x30);
}

// One row of the reading trie: what each byte leads to after the bytes that reached this row.
struct Node {
    // Holds either the index of a further row or one or two code points, never both. The emitting
    // loop tells the two apart by child alone, so a cell left with neither would break it.
    struct Cell {
        int child = -1;
        std::vector<std::uint32_t> codePoints;
    };
    // Ordered by byte, which lets the first and last key give the range of bytes the emitted row
    // must cover.
    std::map<std::uint8_t, Cell> cells;
};

// Stands for count sequences in a row that read as count code points in a row: {0, 0x80, 3} maps
// linear 0, 1, 2 to U+0080, U+0081, U+0082.
struct Run {
    std::uint32_t linear, codePoint, count;
};

// What layOut hands to the emitting code. Characters with a four-byte sequence in runs need no
// entry in encode, since a run serves both directions.
struct Layout {
    // Starts with one node, the root, for the first byte of a sequence. Child rows are therefore
    // numbered from 1, and rows refer to each other by index because the vector grows.
    std::vector<Node> nodes{1};
    std::map<std::uint32_t, std::vector<std::uint8_t>> encode; // code point -> its sequence
    std::vector<Run> runs;
    std::vector<Composition> compositions; // a composing codeset's, by base then mark
    std::size_t characters = 0;
};

constexpr bool isCombiningMark(std::uint32_t c) { return c >= 0x0300 && c <= 0x036F; }

// The digits are a minimum width, so nothing is cut off: 0x1F600 with 4 digits gives "0x1F600".
// The longest result, ten characters, fits the buffer.
std::string hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

template <typename Values>
void appendArray(std::string &text, const std::string &declaration, const Values &values, int digits) {
    text += declaration + " = {";
    std::size_t i = 0;
    for (const auto value : values) {
        text += i++ % 12 == 0 ? "\n    " : " ";
        text += hex(static_cast<std::uint32_t>(value), digits) + ",";
    }
    text += "\n};\n";
}

// Works in a fixed order: charmap entries first, then the amendments that are checked against
// them, then glibc's own writings and compositions, and last the merging of four-byte sequences
// into runs. Amendments applied earlier would look like charmap entries and defeat the checks.
Layout layOut(const Codeset &codeset, std::vector<std::string> &notes) {
    Layout layout;
    std::size_t duplicates = 0;
    std::size_t unnamed = 0;
    std::size_t prefixes = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> fourByte; // linear, code point
    // A charmap may also list the start of longer sequences as a character
    // of its own (a lone diacritic byte, as a private-use character); glibc
    // reads such a byte as the start only, and a trie holds one or the other.
    // A composing codeset lists its letters with a mark as two-byte
    // sequences; those are written only, and read through the compositions.
    std::set<std::uint8_t> markBytes;
    // Collects the bytes that read as a combining mark on their own. For a codeset that does not
    // compose the set stays empty, and writtenOnly is then false for each entry.
    if (codeset.composes) {
        for (const CharmapEntry &entry : codeset.sequences) {
            if (entry.bytes.size() == 1 && entry.codePoints.size() == 1 && isCombiningMark(entry.codePoints[0])) {
                markBytes.insert(entry.bytes[0]);
            }
        }
    }
    // If 0xB0 reads as U+0300, an entry 41 B0 for U+00C0 is written only. Put in the trie, it
    // would make 0x41 the start of a longer sequence and lose the plain letter A.
    const auto writtenOnly = [&](const CharmapEntry &entry) {
        return entry.bytes.size() == 2 && markBytes.contains(entry.bytes[1]) && entry.codePoints.size() == 1;
    };
    // Holds each proper beginning of the sequences to be read: A1 B2 C3 adds A1 and A1 B2. It must
    // be complete before the main loop, as a charmap may list the short sequence before the long
    // one.
    std::set<std::vector<std::uint8_t>> starts;
    for (const CharmapEntry &entry : codeset.sequences) {
        if (writtenOnly(entry)) {
            continue;
        }
        for (std::size_t length = 1; length < entry.bytes.size(); ++length) {
            starts.emplace(entry.bytes.begin(), entry.bytes.begin() + static_cast<std::ptrdiff_t>(length));
        }
    }
    // A set, so that a drop listed twice counts once when compared with droppedFound below.
    std::set<std::vector<std::uint8_t>> dropped(codeset.amendments.drops.begin(), codeset.amendments.drops.end());
    std::size_t droppedFound = 0;
    for (const CharmapEntry &entry : codeset.sequences) {
        // A trie cell and the pairs list have room for one or two code points, so entries with
        // none or more are only counted.
        if (entry.codePoints.empty() || entry.codePoints.size() > 2) {
            ++unnamed;
            continue;
        }
        if (writtenOnly(entry)) {
            layout.encode.emplace(entry.codePoints[0], entry.bytes);
            continue;
        }
        // Comes before the test for drops, so a drop that names the start of a longer sequence is
        // not counted as found and ends as a stale amendment.
        if (starts.contains(entry.bytes)) {
            ++prefixes;
            continue;
        }
        if (dropped.contains(entry.bytes)) {
            ++droppedFound;
            continue;
        }
        // Four-byte sequences are collected as numbers and merged at the end, since a charmap may
        // hold very many of them in unbroken stretches.
        if (isGb18030FourByte(entry.bytes) && entry.codePoints.size() == 1) {
            fourByte.emplace_back(gb18030Linear(entry.bytes), entry.codePoints[0]);
            ++layout.characters;
            continue;
        }
        int node = 0;
        for (std::size_t i = 0; i + 1 < entry.bytes.size(); ++i) {
            Node::Cell &cell = layout.nodes[static_cast<std::size_t>(node)].cells[entry.bytes[i]];
            // The starts set has already kept such entries out. This guards the rule that a cell
            // is a child or a character, on which the emitting code depends.
            if (!cell.codePoints.empty()) {
                throw std::runtime_error("charmap " + codeset.multiByteCharmap +
                                         ": a sequence is also the start of a longer one");
            }
            if (cell.child < 0) {
                cell.child = static_cast<int>(layout.nodes.size());
                layout.nodes.emplace_back(); // invalidates `cell`
            }
            node = layout.nodes[static_cast<std::size_t>(node)].cells[entry.bytes[i]].child;
        }
        Node::Cell &cell = layout.nodes[static_cast<std::size_t>(node)].cells[entry.bytes.back()];
        if (cell.child >= 0) {
            throw std::runtime_error("charmap " + codeset.multiByteCharmap +
                                     ": a sequence is also the start of a longer one");
        }
        // The first listing wins for reading, and the later one is not offered for writing either.
        if (!cell.codePoints.empty()) {
            ++duplicates;
            continue;
        }
        cell.codePoints = entry.codePoints;
        ++layout.characters;
        // A character listed under several sequences writes as the first;
        // a sequence of two characters is written by the joining writer,
        // which finds it in the reading tables.
        if (entry.codePoints.size() == 1) {
            layout.encode.emplace(entry.codePoints[0], entry.bytes);
        }
    }
    // data/charmap-amendments.txt, where glibc departs from the charmap.
    auto stale = [&](const std::string &why) {
        throw std::runtime_error("data/charmap-amendments.txt: " + codeset.multiByteCharmap + ": " + why +
                                 "; the charmap changed, review the line");
    };
    // Walks from the root, making missing rows, and returns the index of the row in which the byte
    // after the prefix belongs. An empty prefix gives row 0.
    auto rowFor = [&](const std::vector<std::uint8_t> &prefix) {
        int node = 0;
        for (const std::uint8_t byte : prefix) {
            Node::Cell &cell = layout.nodes[static_cast<std::size_t>(node)].cells[byte];
            if (!cell.codePoints.empty()) {
                stale("a sequence is also the start of a longer one");
            }
            if (cell.child < 0) {
                cell.child = static_cast<int>(layout.nodes.size());
                layout.nodes.emplace_back();
            }
            // Looked up again by index, because adding a row may have moved the nodes and left the
            // reference above dangling.
            node = layout.nodes[static_cast<std::size_t>(node)].cells[byte].child;
        }
        return node;
    };
    // Adds a sequence for reading only: outside the four-byte form, its character is not written
    // this way unless an encodes line says so. The bytes must not be empty, as the last one is
    // split off to find the cell.
    auto addReading = [&](const std::vector<std::uint8_t> &bytes, const std::vector<std::uint32_t> &codePoints) {
        if (isGb18030FourByte(bytes) && codePoints.size() == 1) {
            fourByte.emplace_back(gb18030Linear(bytes), codePoints[0]);
            return;
        }
        const int node = rowFor({bytes.begin(), bytes.end() - 1});
        Node::Cell &cell = layout.nodes[static_cast<std::size_t>(node)].cells[bytes.back()];
        if (cell.child >= 0 || !cell.codePoints.empty()) {
            stale("the charmap defines a decoded sequence");
        }
        cell.codePoints = codePoints;
        ++layout.characters;
    };
    for (const auto &[bytes, codePoints] : codeset.amendments.decodes) {
        addReading(bytes, codePoints);
    }
    for (const auto &[bytes, codePoints] : codeset.amendments.pairs) {
        addReading(bytes, codePoints);
    }
    // These writings need no matching reading, so a character can be written as a sequence that
    // reads as something else or not at all.
    for (const auto &[codePoint, bytes] : codeset.amendments.encodes) {
        if (!layout.encode.emplace(codePoint, bytes).second) {
            stale("the charmap writes an encoded character");
        }
    }
    // Each drop has to match exactly one entry that reached the test above. A count that differs
    // in either direction means the charmap no longer agrees with the list.
    if (droppedFound != dropped.size()) {
        stale("a dropped sequence is not in the charmap");
    }
    // Chooses among several sequences of one character: both must already read as it, and only the
    // one written changes. Run after the decodes and encodes, it can also refer to what they
    // added.
    for (const auto &[codePoint, bytes] : codeset.amendments.preferred) {
        const auto written = layout.encode.find(codePoint);
        int node = 0;
        for (std::size_t i = 0; i + 1 < bytes.size() && node >= 0; ++i) {
            const auto cell = layout.nodes[static_cast<std::size_t>(node)].cells.find(bytes[i]);
            // Becomes -1 when the path breaks off, which ends the loop and keeps the test below
            // from indexing with it.
            node = cell == layout.nodes[static_cast<std::size_t>(node)].cells.end() ? -1 : cell->second.child;
        }
        const bool reads = node >= 0 && layout.nodes[static_cast<std::size_t>(node)].cells[bytes.back()].codePoints ==
                                            std::vector<std::uint32_t>{codePoint};
        if (written == layout.encode.end() || written->second == bytes || !reads) {
            stale("a preferred sequence does not read as its character, or is already the one written");
        }
        written->second = bytes;
    }
    // Pairs consecutive sequences with consecutive code points. A range from 81 30 81 39 for
    // U+0100 to U+0102 gives linear 9, 10 and 11, so the second character is at 81 30 82 30
    // without any carrying between bytes.
    for (const auto &range : codeset.amendments.ranges) {
        if (!isGb18030FourByte(range.first)) {
            stale("a range begins with a four-byte sequence of GB18030's form");
        }
        const std::uint32_t linear = gb18030Linear(range.first);
        for (std::uint32_t c = range.firstCodePoint; c <= range.lastCodePoint; ++c) {
            fourByte.emplace_back(linear + (c - range.firstCodePoint), c);
        }
    }
    // Every lead glibc waits on ends in a row without cells: one such row
    // serves them all. The longest first, so that a lead listed as the
    // start of another is found out rather than given cells.
    std::vector<std::vector<std::uint8_t>> leads = codeset.amendments.leads;
    std::stable_sort(leads.begin(), leads.end(), [](const auto &a, const auto &b) { return a.size() > b.size(); });
    // Made only once a lead needs it, so codesets without leads get no empty row.
    int waitingRow = -1;
    for (const std::vector<std::uint8_t> &lead : leads) {
        const int parent = rowFor({lead.begin(), lead.end() - 1});
        const Node::Cell &cell = layout.nodes[static_cast<std::size_t>(parent)].cells[lead.back()];
        if (cell.child >= 0 || !cell.codePoints.empty()) {
            stale("the charmap already continues a lead");
        }
        if (waitingRow < 0) {
            waitingRow = static_cast<int>(layout.nodes.size());
            layout.nodes.emplace_back();
        }
        // Indexed afresh, since adding the waiting row may have invalidated the reference taken
        // above.
        layout.nodes[static_cast<std::size_t>(parent)].cells[lead.back()].child = waitingRow;
    }
    // Replaces the whole map, including what the encodes and preferred amendments put there.
    if (codeset.fromGlibc) {
        layout.encode = codeset.glibcEncodings; // glibc's own writings, one-way ones included
    }
    if (codeset.composes) {
        // Every byte that reads as one character, as a letter and as a mark:
        // the Hebrew points are no combining marks of U+0300..U+036F, and
        // glibc alone says which bytes compose.
        std::vector<std::uint8_t> single;
        // Zero marks bytes that do not read as one character. A byte that reads as U+0000 looks
        // the same here, which is why the list of single bytes is kept beside it.
        std::vector<std::uint32_t> readAs(256, 0);
        for (const auto &[byte, cell] : layout.nodes[0].cells) {
            if (cell.child < 0 && cell.codePoints.size() == 1) {
                readAs[byte] = cell.codePoints[0];
                single.push_back(byte);
            }
        }
        layout.compositions = glibcCompositions(codeset.multiByteCharmap, single, single, readAs);
        // Writing, glibc takes a precomposed character the codeset has no
        // byte for apart into a letter and its marks: those writings, and
        // any other the byte map lacks, are glibc's own.
        layout.encode.merge(glibcWritingsBeyond(codeset.multiByteCharmap, layout.encode));
    }
    // Brings equal linear values together and neighbours next to each other, so one pass comparing
    // with the last run is enough. (0, U+0080), (1, U+0081), (2, U+0082), (3, U+0084) becomes {0,
    // 0x80, 3} and {3, 0x84, 1}.
    std::sort(fourByte.begin(), fourByte.end());
    for (const auto &[linear, codePoint] : fourByte) {
        if (!layout.runs.empty()) {
            Run &last = layout.runs.back();
            if (linear <= last.linear + last.count - 1) {
                continue; // listed twice (the charmap and a range of data/charmap-amendments.txt)
            }
            if (linear == last.linear + last.count && codePoint == last.codePoint + last.count) {
                ++last.count;
                continue;
            }
        }
        layout.runs.push_back({linear, codePoint, 1});
    }
    if (duplicates + unnamed + prefixes != 0) {
        notes.push_back("charmap " + codeset.multiByteCharmap + ": " + std::to_string(duplicates) +
                        " sequences listed twice, " + std::to_string(unnamed) +
                        " without one or two UCS values and " + std::to_string(prefixes) +
                        " that begin longer ones, passed over");
    }
    return layout;
}

// Demands both directions for the whole of 0x00..0x7F. A codeset that reads 0x5C as U+00A5 fails,
// and so does one that reads ASCII plainly but writes one of its characters otherwise.
bool isAsciiCompatible(const Layout &layout) {
    const Node &root = layout.nodes[0];
    for (std::uint32_t byte = 0; byte < 0x80; ++byte) {
        const auto cell = root.cells.find(static_cast<std::uint8_t>(byte));
        const auto written = layout.encode.find(byte);
        if (cell == root.cells.end() || cell->second.codePoints != std::vector<std::uint32_t>{byte} ||
            written == layout.encode.end() || written->second != std::vector<std::uint8_t>{static_cast<std::uint8_t>(byte)}) {
            return false;
        }
    }
    return true;
}

// The direct tables of the fast path: every two-byte sequence of one BMP
// character in one flat block (a row of trailCount cells per lead), every
// one-byte one in the lead table, and per 256 code points of the BMP a
// page of the one- or two-byte sequences written. Anything else (longer
// sequences, characters beyond U+FFFF, pairs) is absent and left to the
// trie, so the fast path only ever stops early. Gives the bytes they take.
std::size_t appendDirectTables(std::string &text, const std::string &n, const Layout &layout) {
    const Node &root = layout.nodes[0];
    auto isDirect = [](const Node::Cell &cell) {
        return cell.child < 0 && cell.codePoints.size() == 1 && cell.codePoints[0] <= 0xFFFF;
    };
    // Starts as an inverted range, so that finding no two-byte sequence can be told from finding
    // one.
    unsigned trailFirst = 0xFF;
    unsigned trailLast = 0;
    for (const auto &[lead, cell] : root.cells) {
        if (cell.child < 0) {
            continue;
        }
        for (const auto &[trail, second] : layout.nodes[static_cast<std::size_t>(cell.child)].cells) {
            if (isDirect(second)) {
                trailFirst = std::min<unsigned>(trailFirst, trail);
                trailLast = std::max<unsigned>(trailLast, trail);
            }
        }
    }
    // Trails from 0x40 to 0xFE give rows of 191 cells. An unused byte between them, such as 0x7F,
    // keeps a cell of 0. The count is never 0, because row numbers are found by dividing by it.
    const unsigned trailCount = trailFirst <= trailLast ? trailLast - trailFirst + 1 : 1;
    if (trailFirst > trailLast) {
        trailFirst = 0;
    }
    std::vector<std::uint32_t> leads(256, 0);
    std::vector<std::uint8_t> leadRows(256, 0); // 0x00..0x7F: 1 unless the byte reads as itself;
                                                // 0x80..0xFF: 0x80 one-byte, else the row number
    for (unsigned byte = 0; byte < 0x80; ++byte) {
        const auto cell = root.cells.find(static_cast<std::uint8_t>(byte));
        leadRows[byte] = cell != root.cells.end() && cell->second.codePoints == std::vector<std::uint32_t>{byte} ? 0 : 1;
    }
    // The empty row takes offset 0, so no real row can start there and a lead value of 0 can mean
    // that the trie must decide.
    std::vector<std::uint16_t> pairCells(trailCount, 0); // row 0: no sequence
    for (const auto &[lead, cell] : root.cells) {
        if (isDirect(cell)) {
            leads[lead] = directSingleFlag | cell.codePoints[0];
            if (lead >= 0x80) {
                leadRows[lead] = 0x80;
            }
            continue;
        }
        if (cell.child < 0) {
            continue;
        }
        const Node &row = layout.nodes[static_cast<std::size_t>(cell.child)];
        // A lead with only longer sequences, pairs or characters beyond U+FFFF gets no row and
        // keeps the value 0.
        if (std::none_of(row.cells.begin(), row.cells.end(), [&](const auto &c) { return isDirect(c.second); })) {
            continue;
        }
        // Taken before the resize, so it is where the new row starts. With 191 trails the first
        // lead gets 191, row 1, and the second 382, row 2.
        leads[lead] = static_cast<std::uint32_t>(pairCells.size());
        if (lead >= 0x80) {
            // Held at 0xFF so the cast cannot wrap to a small, wrong row number. With that many
            // rows rowsFitAByte is false and the entry gets nullptr in place of this table.
            leadRows[lead] = static_cast<std::uint8_t>(std::min<std::size_t>(pairCells.size() / trailCount, 0xFF));
        }
        pairCells.resize(pairCells.size() + trailCount, 0);
        for (const auto &[trail, second] : row.cells) {
            if (isDirect(second)) {
                pairCells[leads[lead] + (trail - trailFirst)] = static_cast<std::uint16_t>(second.codePoints[0]);
            }
        }
    }
    // The vector kernels read a row number as a byte below 0x80, and a cell
    // as 32 bits (the cell after the last is there to be read).
    const bool rowsFitAByte = pairCells.size() / trailCount < 0x80 && pairCells.size() < 0x10000;
    pairCells.push_back(0);
    std::vector<std::uint16_t> encodePages(256, 0);
    std::vector<std::uint16_t> encodeCells(256, 0); // page 0: no sequence
    for (const auto &[codePoint, bytes] : layout.encode) {
        // A cell of 0 means no sequence, and a two-byte sequence beginning with 0 would look like
        // a one-byte one, so both are left to the other tables.
        if (codePoint > 0xFFFF || bytes.size() > 2 || bytes[0] == 0) {
            continue;
        }
        // U+3042 uses page entry 0x30 and cell 0x42 of that page. Pages are added on first use, so
        // stretches without characters share the empty page 0.
        std::uint16_t &page = encodePages[codePoint >> 8];
        if (page == 0) {
            page = static_cast<std::uint16_t>(encodeCells.size() / 256);
            encodeCells.resize(encodeCells.size() + 256, 0);
        }
        // The size of the value tells the length: 0xA4 0xA2 is stored as 0xA4A2, while a one-byte
        // sequence stays below 0x100.
        encodeCells[page * 256u + (codePoint & 0xFF)] =
            static_cast<std::uint16_t>(bytes.size() == 1 ? bytes[0] : bytes[0] << 8 | bytes[1]);
    }
    // Covers writing only, unlike isAsciiCompatible, so the fast path for writing can be used even
    // where reading ASCII differs.
    bool asciiWritesItself = true;
    for (std::uint32_t c = 0; c < 0x80; ++c) {
        const auto written = layout.encode.find(c);
        asciiWritesItself = asciiWritesItself && written != layout.encode.end() &&
                            written->second == std::vector<std::uint8_t>{static_cast<std::uint8_t>(c)};
    }
    encodePages.push_back(0); // read, as the cell after the last, by a 32-bit gather
    encodeCells.push_back(0);
    appendArray(text, "constexpr std::uint32_t directLeads_" + n + "[]", leads, 8);
    appendArray(text, "constexpr std::uint16_t directPairs_" + n + "[]", pairCells, 4);
    appendArray(text, "constexpr std::uint8_t directLeadRows_" + n + "[]", leadRows, 2);
    appendArray(text, "constexpr std::uint16_t directPages_" + n + "[]", encodePages, 4);
    appendArray(text, "constexpr std::uint16_t directCells_" + n + "[]", encodeCells, 4);
    text += "constexpr DirectTables direct_" + n + " = {directLeads_" + n + ", directPairs_" + n + ", " +
            hex(trailFirst, 2) + ", " + std::to_string(trailCount) + ", directPages_" + n + ", directCells_" + n + ", " +
            (rowsFitAByte ? "directLeadRows_" + n : std::string("nullptr")) + ", " +
            (asciiWritesItself ? "true" : "false") + "};\n";
    return leads.size() * 4 + pairCells.size() * 2 + leadRows.size() + encodePages.size() * 2 + encodeCells.size() * 2;
}

} // namespace

// Builds the text in two parts: the arrays go straight into the unnamed namespace, while the
// entries that point to them are held back until it closes.
MultiByteSource multiByteSource(const Catalog &catalog, std::string_view banner) {
    MultiByteSource source;
    std::string &text = source.text;
    text = std::string(banner);
    text += "#include \"multibyte_tables.hpp\"\n\nnamespace corvid::bundled::multibyte {\nnamespace {\n";
    std::vector<std::string> entries;
    std::vector<const Codeset *> withTables;
    std::vector<const Codeset *> longestMatch;
    for (const Codeset &codeset : catalog.codesets) {
        if (!codeset.multiByteCharmap.empty()) {
            (codeset.longestMatch ? longestMatch : withTables).push_back(&codeset);
        }
    }
    // Module sets follow the catalog's codesets, which fixes their place in the emitted array and
    // the numbers in their table names.
    for (const Codeset &set : catalog.moduleSets) {
        withTables.push_back(&set);
    }
    for (const Codeset *each : withTables) {
        const Codeset &codeset = *each;
        const Layout layout = layOut(codeset, source.notes);
        // Each pass adds exactly one entry, so the count so far is a suffix no other codeset has.
        const std::string n = std::to_string(entries.size());

        // Rows in the order they were made: row 0 first; the row the leads share may come before some of their parents.
        std::vector<std::uint16_t> narrow;
        std::vector<std::uint32_t> wide;
        std::vector<std::uint32_t> pairs;
        std::string rows = "constexpr DecodeRow rows_" + n + "[] = {\n";
        for (std::size_t index = 0; index < layout.nodes.size(); ++index) {
            const Node &node = layout.nodes[index];
            // A row without cells (a lead glibc waits on) holds first 1, last 0.
            const std::uint8_t first = node.cells.empty() ? 1 : node.cells.begin()->first;
            // With first 1 and last 0 the range is empty: no byte falls inside it and the loop
            // below adds no cells.
            const std::uint8_t last = node.cells.empty() ? 0 : node.cells.rbegin()->first;
            // A row fits 16-bit cells only if each of its cells is a single character up to
            // U+FFFF. Row 0 is wide in any case, so the first byte can be looked up without asking
            // which kind it is.
            const bool isWide = index == 0 || std::any_of(node.cells.begin(), node.cells.end(), [](const auto &cell) {
                return cell.second.child >= 0 || cell.second.codePoints.size() != 1 || cell.second.codePoints[0] > 0xFFFF;
            });
            // Counts in whichever of the two arrays the row uses, so it has no meaning without the
            // flag emitted beside it.
            const std::size_t offset = isWide ? wide.size() : narrow.size();
            // An unsigned counter, as a byte would wrap after 0xFF and never end a row that
            // reaches it.
            for (unsigned byte = first; byte <= last; ++byte) {
                const auto found = node.cells.find(static_cast<std::uint8_t>(byte));
                if (!isWide) {
                    narrow.push_back(found == node.cells.end() ? 0xFFFF : static_cast<std::uint16_t>(found->second.codePoints[0]));
                } else if (found == node.cells.end()) {
                    // Bytes without a sequence need a filler because cells are found by position.
                    // This value has both flag bits set, so a reader has to test for it before the
                    // flags.
                    wide.push_back(0xFFFFFFFF);
                } else if (found->second.child >= 0) {
                    wide.push_back(childRowFlag | static_cast<std::uint32_t>(found->second.child));
                } else if (found->second.codePoints.size() == 2) {
                    // The index is taken before the pair is appended, so it names the pair about
                    // to be stored.
                    wide.push_back(characterPairFlag | static_cast<std::uint32_t>(pairs.size() / 2));
                    pairs.insert(pairs.end(), found->second.codePoints.begin(), found->second.codePoints.end());
                } else {
                    wide.push_back(found->second.codePoints[0]);
                }
            }
            rows += "    {" + hex(first, 2) + ", " + hex(last, 2) + ", " + (isWide ? "true" : "false") + ", " +
                    std::to_string(offset) + "},\n";
        }
        rows += "};\n";

        // Two code points written as one sequence go under combinedWritingBase
        // plus the index of their pair.
        std::map<std::uint32_t, std::vector<std::uint8_t>> encode = layout.encode;
        // Only pairs with an entry in the codeset's combinations become writable as one sequence;
        // the others can still be read. Pair 2 gets the key 0x110002.
        for (std::size_t i = 0; i < pairs.size(); i += 2) {
            const auto combined = codeset.combinations.find({pairs[i], pairs[i + 1]});
            if (combined != codeset.combinations.end()) {
                encode.emplace(combinedWritingBase + static_cast<std::uint32_t>(i / 2), combined->second);
            }
        }

        // Encoding blocks; page 0 is the empty page.
        const std::uint32_t highest = encode.empty() ? 0 : encode.rbegin()->first;
        // The page table has to reach the highest key. A single combined pair at 0x110002 already
        // makes it 4353 entries long, nearly all pointing to the empty page.
        const std::uint32_t pageCount = highest / 256 + 1;
        std::vector<std::uint16_t> pages(pageCount, 0);
        std::vector<std::pair<std::uint16_t, std::uint32_t>> blocks(16, {0, 0});
        std::vector<std::uint8_t> slots;
        // Slots share the width of the longest sequence, so a slot number can be turned into a
        // position by multiplying.
        std::size_t slotWidth = 1;
        for (const auto &[codePoint, bytes] : encode) {
            slotWidth = std::max(slotWidth, bytes.size());
        }
        std::uint32_t slotCount = 0;
        for (const auto &[codePoint, bytes] : encode) {
            const std::uint32_t page = codePoint / 256;
            if (pages[page] == 0) {
                pages[page] = static_cast<std::uint16_t>(blocks.size() / 16);
                for (int i = 0; i < 16; ++i) {
                    blocks.emplace_back(0, 0);
                }
            }
            auto &block = blocks[pages[page] * 16u + (codePoint / 16) % 16];
            // Relies on the map's ascending order: the characters of a block get consecutive
            // slots, so only the first is stored. With U+3041 and U+3042 present the mask is
            // 0x0006, and U+3042 is found one slot after the block's start, by counting the lower
            // bits set.
            if (block.first == 0) { // the block's first code point
                block.second = slotCount;
            }
            block.first = static_cast<std::uint16_t>(block.first | (1u << (codePoint % 16)));
            ++slotCount;
            // Padding goes in front: 0x41 in a slot of three bytes becomes 00 00 41.
            for (std::size_t pad = bytes.size(); pad < slotWidth; ++pad) {
                slots.push_back(0);
            }
            slots.insert(slots.end(), bytes.begin(), bytes.end());
        }
        // Page numbers were cast to 16 bits above. Past this limit they would have wrapped, so the
        // codeset is refused before any of its text is written.
        if (blocks.size() / 16 > 0xFFFF) {
            throw std::runtime_error("charmap " + codeset.multiByteCharmap + ": too many pages");
        }

        text += "\n// " + codeset.canonical +
                (codeset.fromGlibc ? ", from the build machine's iconv(3)" : ", from the charmap " + codeset.multiByteCharmap) +
                "\n" + rows;
        appendArray(text, "constexpr std::uint16_t narrow_" + n + "[]", narrow.empty() ? std::vector<std::uint16_t>{0xFFFF} : narrow, 4);
        appendArray(text, "constexpr std::uint32_t wide_" + n + "[]", wide, 8);
        text += "constexpr std::uint32_t pairs_" + n + "[][2] = {";
        for (std::size_t i = 0; i < pairs.size(); i += 2) {
            text += "{" + hex(pairs[i], 4) + ", " + hex(pairs[i + 1], 4) + "}, ";
        }
        text += "{0, 0}};\n"; // ends the list
        appendArray(text, "constexpr std::uint16_t pages_" + n + "[]", pages, 4);
        text += "constexpr EncodeBlock blocks_" + n + "[] = {";
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            text += i % 6 == 0 ? "\n    " : " ";
            text += "{" + hex(blocks[i].first, 4) + ", " + std::to_string(blocks[i].second) + "},";
        }
        text += "\n};\n";
        appendArray(text, "constexpr std::uint8_t slots_" + n + "[]", slots, 2);
        text += "constexpr FourByteRun runs_" + n + "[] = {";
        for (const Run &run : layout.runs) {
            text += "\n    {" + std::to_string(run.linear) + ", " + hex(run.codePoint, 4) + ", " + std::to_string(run.count) + "},";
        }
        text += layout.runs.empty() ? "{0, 0, 0}};\n" : "\n};\n";
        // The runs are ordered by linear value for reading. Writing searches by code point, so
        // this lists their indices in that order without storing the runs twice.
        std::vector<std::uint32_t> byCodePoint(layout.runs.size());
        for (std::uint32_t i = 0; i < byCodePoint.size(); ++i) {
            byCodePoint[i] = i;
        }
        std::sort(byCodePoint.begin(), byCodePoint.end(), [&](std::uint32_t a, std::uint32_t b) {
            return layout.runs[a].codePoint < layout.runs[b].codePoint;
        });
        for (std::size_t i = 1; i < byCodePoint.size(); ++i) {
            const Run &before = layout.runs[byCodePoint[i - 1]];
            // Comparing neighbours is enough once sorted. Runs {0, 0x80, 3} and {9, 0x82, 1}
            // collide, as the first ends before 0x83 and the second begins at 0x82, and a writer
            // could not tell which sequence to use.
            if (before.codePoint + before.count > layout.runs[byCodePoint[i]].codePoint) {
                throw std::runtime_error("charmap " + codeset.multiByteCharmap +
                                         ": a code point with two four-byte sequences");
            }
        }
        appendArray(text, "constexpr std::uint32_t runsByCodePoint_" + n + "[]",
                    byCodePoint.empty() ? std::vector<std::uint32_t>{0} : byCodePoint, 4);
        text += "constexpr Composition compositions_" + n + "[] = {";
        for (std::size_t i = 0; i < layout.compositions.size(); ++i) {
            const Composition &c = layout.compositions[i];
            text += i % 4 == 0 ? "\n    " : " ";
            text += "{" + hex(c.base, 4) + ", " + hex(c.mark, 4) + ", " + hex(c.composed, 4) + "},";
        }
        text += layout.compositions.empty() ? "{0, 0, 0}};\n" : "\n};\n";

        // The order must follow the fields of MultiByteCodeset. The ASCII flag is withheld from
        // composing codesets, where an ASCII letter may join with the mark after it and so cannot
        // be passed straight through.
        entries.push_back("    {\"" + codeset.canonical + "\", rows_" + n + ", narrow_" + n + ", wide_" + n + ", pairs_" + n +
                          ", pages_" + n + ", " + std::to_string(pageCount) + ", blocks_" + n + ", slots_" + n + ", " +
                          std::to_string(slotWidth) + ", runs_" + n + ", runsByCodePoint_" + n + ", " + std::to_string(layout.runs.size()) + ", " +
                          (isAsciiCompatible(layout) && layout.compositions.empty() ? "true" : "false") +
                          ", compositions_" + n + ", " + std::to_string(layout.compositions.size()) + ", " +
                          // A composing codeset reads a letter with the mark after it: no direct tables.
                          (layout.compositions.empty() ? "&direct_" + n : std::string("nullptr")) + "},\n");
        const std::size_t bytes = layout.nodes.size() * 8 + narrow.size() * 2 + wide.size() * 4 + pairs.size() * 4 +
                                  pages.size() * 2 + blocks.size() * 8 + slots.size() + layout.runs.size() * 16 +
                                  layout.compositions.size() * 12;
        // Uses the same condition as the entry above, which names direct_ tables only when they
        // are emitted here. They still precede the entry in the output, as entries are written
        // last.
        const std::size_t directBytes = layout.compositions.empty() ? appendDirectTables(text, n, layout) : 0;
        source.costs.push_back({codeset.canonical, layout.characters, bytes, directBytes});
    }
    text += "\n} // namespace\n\nconst MultiByteCodeset multiByteCodesets[] = {\n";
    for (const std::string &entry : entries) {
        text += entry;
    }
    // Keeps the emitted array from being empty, which C++ does not allow. The count below stays 0,
    // so the blank entry is not part of the list.
    if (entries.empty()) {
        text += "    {\"\", nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, false, nullptr, 0},\n";
    }
    text += "};\nconst std::size_t multiByteCodesetCount = " + std::to_string(entries.size()) + ";\n";
    text += "\nnamespace {\n" + longestMatchSource(longestMatch, source.notes) + "\n";
    text += "} // namespace corvid::bundled::multibyte\n";
    return source;
}

} // namespace charmapgen
