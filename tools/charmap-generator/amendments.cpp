#include "amendments.hpp"

#include <stdexcept>

#include "input_lines.hpp"

namespace charmapgen {
namespace {

unsigned parseNumber(const std::string &text, const std::string &prefix, unsigned limit, bool &ok) {
    ok = text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
    if (!ok) {
        return 0;
    }
    std::size_t used = 0;
    unsigned long value = 0;
    try {
        value = std::stoul(text.substr(prefix.size()), &used, 16);
    } catch (const std::exception &) {
        ok = false;
        return 0;
    }
    ok = used == text.size() - prefix.size() && value <= limit;
    return static_cast<unsigned>(value);
}

} // namespace

std::vector<Amendment> readAmendments(const std::filesystem::path &path) {
    std::vector<Amendment> amendments;
    for (const InputLine &line : readDataLines(path)) {
        if (line.fields.size() != 4) {
            throw std::runtime_error(where(path, line, "expected \"CODESET decode|encode|remap VALUE VALUE\""));
        }
        const std::string &kind = line.fields[1];
        const bool byteFirst = kind == "decode" || kind == "remap";
        if (!byteFirst && kind != "encode") {
            throw std::runtime_error(where(path, line, "unknown amendment \"" + kind + "\""));
        }
        bool byteOk = false;
        bool codeOk = false;
        const std::string &byteText = byteFirst ? line.fields[2] : line.fields[3];
        const std::string &codeText = byteFirst ? line.fields[3] : line.fields[2];
        const unsigned byte = parseNumber(byteText, "0x", 0xFF, byteOk);
        const unsigned codePoint = parseNumber(codeText, "U+", 0xFFFD, codeOk);
        if (!byteOk || !codeOk) {
            throw std::runtime_error(where(path, line, "a byte is written 0xBB and a character U+XXXX"));
        }
        const Amendment::Kind parsed = kind == "decode"   ? Amendment::Kind::decode
                                       : kind == "encode" ? Amendment::Kind::encode
                                                          : Amendment::Kind::remap;
        amendments.push_back({parsed, line.fields[0], static_cast<std::uint8_t>(byte),
                              static_cast<std::uint16_t>(codePoint), line.number});
    }
    return amendments;
}

void applyAmendments(const std::vector<Amendment> &amendments, const std::string &charmapFile, ByteMap &map,
                     const std::filesystem::path &amendmentsPath) {
    for (const Amendment &amendment : amendments) {
        if (amendment.charmapFile != charmapFile) {
            continue;
        }
        auto stale = [&](const std::string &why) {
            throw std::runtime_error(amendmentsPath.string() + ":" + std::to_string(amendment.line) + ": " +
                                     charmapFile + ": " + why + "; the charmap changed, review this line");
        };
        switch (amendment.kind) {
        case Amendment::Kind::decode:
            if (map.toUcs2[amendment.byte]) {
                stale("the charmap defines this byte");
            }
            map.toUcs2[amendment.byte] = amendment.codePoint;
            break;
        case Amendment::Kind::encode:
            if (map.fromUcs2.contains(amendment.codePoint)) {
                stale("the charmap writes this character");
            }
            map.fromUcs2.emplace(amendment.codePoint, amendment.byte);
            break;
        case Amendment::Kind::remap: {
            const std::optional<std::uint16_t> old = map.toUcs2[amendment.byte];
            if (!old || *old == amendment.codePoint || map.fromUcs2.contains(amendment.codePoint)) {
                stale("the byte is undefined, already means this character, or the character has a byte");
            }
            const auto written = map.fromUcs2.find(*old);
            if (written != map.fromUcs2.end() && written->second == amendment.byte) {
                map.fromUcs2.erase(written);
            }
            map.toUcs2[amendment.byte] = amendment.codePoint;
            map.fromUcs2.emplace(amendment.codePoint, amendment.byte);
            break;
        }
        }
    }
}

} // namespace charmapgen
