/*
 * Reads a text list of corrections to charmaps and hands on those that name a given charmap.
 * readAmendments turns each data line into Amendment records, throwing on the first malformed one.
 * The records then go one of two ways: multiByteAmendments sorts them by kind into separate lists,
 * which addOneWayReadings can extend, while applyAmendments edits a single-byte ByteMap in place.
 * Each record carries its line number, so the later steps can still name the line they refuse.
 */
#include "amendments.hpp"

#include <algorithm>
#include <stdexcept>

#include "input_lines.hpp"

namespace charmapgen {
namespace {

// The result counts only when ok is true: a value above the limit is still returned, with ok
// false. With prefix "U+", "U+00CA" gives 0xCA, and a bare "U+" fails because nothing follows the
// prefix.
unsigned parseNumber(const std::string &text, const std::string &prefix, unsigned limit, bool &ok) {
    ok = text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
    if (!ok) {
        return 0;
    }
    std::size_t used = 0;
    unsigned long value = 0;
    // std::stoul throws both when there is no digit and when the value overflows. Either becomes
    // ok = false, so that the caller can report the file and line.
    try {
        value = std::stoul(text.substr(prefix.size()), &used, 16);
    } catch (const std::exception &) {
        ok = false;
        return 0;
    }
    // Comparing the count of characters used refuses trailing text: "U+00CAZ" uses 4 of the 5
    // characters after the prefix.
    ok = used == text.size() - prefix.size() && value <= limit;
    return static_cast<unsigned>(value);
}

// "0x8FA2B7" -> {0x8F, 0xA2, 0xB7}: one to four bytes.
bool parseSequence(const std::string &text, std::vector<std::uint8_t> &sequence) {
    // An odd length such as "0x8FA" would leave half a byte, so it is refused before the digits
    // are split into pairs.
    if (text.size() < 4 || text.size() > 10 || text.size() % 2 != 0 || text.compare(0, 2, "0x") != 0) {
        return false;
    }
    for (std::size_t i = 2; i < text.size(); i += 2) {
        bool ok = false;
        // parseNumber insists on a prefix, so each pair is given one of its own. Bytes are
        // appended as they are read: callers pass an empty vector and must not use it after a
        // false result.
        sequence.push_back(static_cast<std::uint8_t>(parseNumber("0x" + text.substr(i, 2), "0x", 0xFF, ok)));
        if (!ok) {
            return false;
        }
    }
    return true;
}

} // namespace

// Records keep the order of the lines. The two special forms, a span of leads and a range, are
// tried first and end in continue; what remains is one record per line.
std::vector<Amendment> readAmendments(const std::filesystem::path &path) {
    std::vector<Amendment> amendments;
    for (const InputLine &line : readDataLines(path)) {
        // True for drop as well as lead: both have three fields, a sequence and no character.
        const bool lead = line.fields.size() == 3 && (line.fields[1] == "lead" || line.fields[1] == "drop");
        // "lead 0x8EA100..0x8EA1A0": every prefix from the first to the last,
        // the same bytes but the last.
        if (lead && line.fields[1] == "lead" && line.fields[2].find("..") != std::string::npos) {
            const std::string &text = line.fields[2];
            const std::size_t dots = text.find("..");
            std::vector<std::uint8_t> first;
            std::vector<std::uint8_t> last;
            // The order of these tests matters: only after both sequences have parsed is each
            // known to hold a byte, which end() - 1 and back() need.
            if (!parseSequence(text.substr(0, dots), first) || !parseSequence(text.substr(dots + 2), last) ||
                first.size() != last.size() || !std::equal(first.begin(), first.end() - 1, last.begin()) ||
                last.back() < first.back()) {
                throw std::runtime_error(where(path, line, "expected \"CODESET lead 0xBB..0xBB\", the prefixes "
                                                           "differing in their last byte only"));
            }
            // The counter is wider than a byte so that a span ending in 0xFF can end; a uint8_t
            // would wrap to 0 and loop forever. 0x8EA100..0x8EA1A0 gives 161 records, all with the
            // same line number.
            for (unsigned byte = first.back(); byte <= last.back(); ++byte) {
                first.back() = static_cast<std::uint8_t>(byte);
                amendments.push_back({Amendment::Kind::lead, line.fields[0], first, 0, line.number});
            }
            continue;
        }
        if (line.fields.size() == 4 && line.fields[1] == "range") {
            Amendment amendment{Amendment::Kind::range, line.fields[0], {}, 0, line.number};
            const std::string &codes = line.fields[3];
            const std::size_t dots = codes.find("..");
            bool firstOk = false;
            bool lastOk = false;
            // Without "..", both flags stay false and the test below throws.
            if (dots != std::string::npos) {
                amendment.codePoint = parseNumber(codes.substr(0, dots), "U+", 0x10FFFF, firstOk);
                amendment.lastCodePoint = parseNumber(codes.substr(dots + 2), "U+", 0x10FFFF, lastOk);
            }
            if (!parseSequence(line.fields[2], amendment.sequence) || amendment.sequence.size() != 4 || !firstOk ||
                !lastOk || amendment.lastCodePoint < amendment.codePoint) {
                throw std::runtime_error(where(path, line, "expected \"CODESET range 0xBBBBBBBB U+XXXX..U+YYYY\""));
            }
            amendments.push_back(std::move(amendment));
            continue;
        }
        if (line.fields.size() != 4 && !lead) {
            throw std::runtime_error(where(path, line, "expected \"CODESET decode|encode|remap|prefer VALUE VALUE\" or "
                                                       "\"CODESET lead|drop SEQUENCE\""));
        }
        const std::string &kind = line.fields[1];
        // Decode and remap lines put the byte before the character, encode and prefer lines the
        // character before the byte.
        const bool byteFirst = kind == "decode" || kind == "remap" || lead;
        // A four-field line that says lead or drop also ends here, because the flag above requires
        // three fields.
        if (!byteFirst && kind != "encode" && kind != "prefer") {
            throw std::runtime_error(where(path, line, "unknown amendment \"" + kind + "\""));
        }
        // For a four-field line, lead is only a placeholder until the kind is set below.
        Amendment amendment{kind == "drop" ? Amendment::Kind::drop : Amendment::Kind::lead, line.fields[0], {}, 0,
                            line.number};
        bool codeOk = lead;
        const std::string &byteText = byteFirst ? line.fields[2] : line.fields[3];
        if (!lead) {
            std::string codeText = byteFirst ? line.fields[3] : line.fields[2];
            // "U+00CA+U+0304": a base letter and the mark that follows it.
            bool markOk = true;
            // Here the mark starts at index 6: "U+0304" is parsed from index 7 and the text is cut
            // back to "U+00CA". In the other kinds the "+U+" stays and parseNumber refuses it as
            // trailing text.
            const std::size_t plus = kind == "decode" ? codeText.find("+U+") : std::string::npos;
            if (plus != std::string::npos) {
                amendment.combiningMark = parseNumber(codeText.substr(plus + 1), "U+", 0x10FFFF, markOk);
                codeText.resize(plus);
            }
            amendment.codePoint = parseNumber(codeText, "U+", 0x10FFFF, codeOk);
            codeOk = codeOk && markOk;
        }
        if (!parseSequence(byteText, amendment.sequence) || !codeOk) {
            throw std::runtime_error(where(path, line, "a byte sequence is written 0xBB (or 0xBBBB...) and a character U+XXXX"));
        }
        if (!lead) {
            amendment.kind = kind == "decode"   ? Amendment::Kind::decode
                             : kind == "encode" ? Amendment::Kind::encode
                             : kind == "prefer" ? Amendment::Kind::prefer
                                                : Amendment::Kind::remap;
        }
        amendments.push_back(std::move(amendment));
    }
    return amendments;
}

// A charmap that no line names gets empty lists, not an error. Within each list the order of the
// lines is kept.
MultiByteAmendments multiByteAmendments(const std::vector<Amendment> &amendments, const std::string &charmapFile,
                                        const std::filesystem::path &amendmentsPath) {
    MultiByteAmendments result;
    for (const Amendment &amendment : amendments) {
        if (amendment.charmapFile != charmapFile) {
            continue;
        }
        switch (amendment.kind) {
        case Amendment::Kind::decode:
            // A mark of 0 means there is none.
            if (amendment.combiningMark != 0) {
                result.pairs.emplace_back(amendment.sequence,
                                          std::vector<std::uint32_t>{amendment.codePoint, amendment.combiningMark});
            } else {
                result.decodes.emplace_back(amendment.sequence, std::vector<std::uint32_t>{amendment.codePoint});
            }
            break;
        case Amendment::Kind::encode:
            result.encodes.emplace_back(amendment.codePoint, amendment.sequence);
            break;
        case Amendment::Kind::lead:
            result.leads.push_back(amendment.sequence);
            break;
        case Amendment::Kind::range:
            result.ranges.push_back({amendment.sequence, amendment.codePoint, amendment.lastCodePoint});
            break;
        case Amendment::Kind::drop:
            result.drops.push_back(amendment.sequence);
            break;
        case Amendment::Kind::prefer:
            result.preferred.emplace_back(amendment.codePoint, amendment.sequence);
            break;
        case Amendment::Kind::remap:
            throw std::runtime_error(amendmentsPath.string() + ":" + std::to_string(amendment.line) +
                                     ": remap is for single-byte charmaps");
        }
    }
    return result;
}

// Entries that do not stand for exactly one code point are passed over silently.
void addOneWayReadings(MultiByteAmendments &amendments, const std::vector<CharmapEntry> &oneWayEntries) {
    for (const CharmapEntry &entry : oneWayEntries) {
        if (entry.codePoints.size() == 1) {
            amendments.decodes.emplace_back(entry.bytes, entry.codePoints);
        }
    }
}

// Changes are made one by one, so a later line is checked against the result of earlier ones: a
// second decode of the same byte throws. A throw leaves the earlier changes in the map.
void applyAmendments(const std::vector<Amendment> &amendments, const std::string &charmapFile, ByteMap &map,
                     const std::filesystem::path &amendmentsPath) {
    for (const Amendment &amendment : amendments) {
        if (amendment.charmapFile != charmapFile) {
            continue;
        }
        // Always throws, so the code after each call runs only when the check has passed.
        auto stale = [&](const std::string &why) {
            throw std::runtime_error(amendmentsPath.string() + ":" + std::to_string(amendment.line) + ": " +
                                     charmapFile + ": " + why + "; the charmap changed, review this line");
        };
        // Guarantees that sequence[0] exists and that the cast to 16 bits below loses nothing.
        if (amendment.sequence.size() != 1 || amendment.codePoint > 0xFFFD || amendment.combiningMark != 0 ||
            amendment.kind == Amendment::Kind::lead || amendment.kind == Amendment::Kind::range ||
            amendment.kind == Amendment::Kind::drop || amendment.kind == Amendment::Kind::prefer) {
            stale("a single-byte charmap takes one byte and a UCS-2 character");
        }
        const std::uint8_t byte = amendment.sequence[0];
        const auto codePoint = static_cast<std::uint16_t>(amendment.codePoint);
        switch (amendment.kind) {
        case Amendment::Kind::decode:
            // Only the reading direction is filled in; fromUcs2 stays as it was.
            if (map.toUcs2[byte]) {
                stale("the charmap defines this byte");
            }
            map.toUcs2[byte] = codePoint;
            break;
        case Amendment::Kind::encode:
            // emplace would silently keep an existing entry, so a character already written is
            // refused first.
            if (map.fromUcs2.contains(codePoint)) {
                stale("the charmap writes this character");
            }
            map.fromUcs2.emplace(codePoint, byte);
            break;
        case Amendment::Kind::remap: {
            const std::optional<std::uint16_t> old = map.toUcs2[byte];
            if (!old || *old == codePoint || map.fromUcs2.contains(codePoint)) {
                stale("the byte is undefined, already means this character, or the character has a byte");
            }
            const auto written = map.fromUcs2.find(*old);
            // The old character loses its byte only if it was written as this one; if it is
            // written as another byte, that entry stays. Moving 0x80 from U+0080 to U+20AC erases
            // U+0080 -> 0x80, then sets both directions for U+20AC.
            if (written != map.fromUcs2.end() && written->second == byte) {
                map.fromUcs2.erase(written);
            }
            map.toUcs2[byte] = codePoint;
            map.fromUcs2.emplace(codePoint, byte);
            break;
        }
        // Not reached, since the check before the switch throws for these kinds.
        case Amendment::Kind::lead:
        case Amendment::Kind::range:
        case Amendment::Kind::drop:
        case Amendment::Kind::prefer:
            break;
        }
    }
}

} // namespace charmapgen
