/*
 * Builds the two directions of a double-byte codeset by trying inputs on the build machine's
 * iconv. readSequences tries every single byte and the possible pairs and fills `sequences` and
 * `waitingLeads`. readEncodings must run after it, because it takes the code points beyond the BMP
 * and the two-character combinations from those sequences. multiByteMapFromGlibc runs both for one
 * codeset, and multiByteMapsFromGlibc does so for each line of a list file.
 */
#include "glibc_multibyte_maps.hpp"

#include <optional>
#include <stdexcept>

#include "input_lines.hpp"
#include "system_iconv.hpp"

namespace charmapgen {
namespace {

constexpr std::uint32_t highestCodePoint = 0x10FFFF;

// A sequence written by glibc in the form the tables keep: a single byte,
// a stateless pair, or (shifted) SO first second SI as {SO, first, second}.
std::optional<std::vector<std::uint8_t>> keptForm(std::vector<std::uint8_t> written, bool shifted) {
    if (shifted) {
        // The closing SI is dropped so that the result has the same form as the sequences read:
        // {0E, 42, C1, 0F} becomes {0E, 42, C1}.
        if (written.size() == 4 && written[0] == shiftOutByte && written[3] == shiftInByte) {
            written.pop_back();
            return written;
        }
        if (written.size() == 1 && written[0] != shiftOutByte && written[0] != shiftInByte) {
            return written;
        }
        // Anything else, such as several characters between SO and SI, has no place in the tables
        // and counts as not written.
        return std::nullopt;
    }
    if (written.size() == 1 || written.size() == 2) {
        return written;
    }
    return std::nullopt;
}

void readSequences(SystemIconv &decoder, bool shifted, GlibcMultiByteMap &map) {
    std::vector<std::uint8_t> output;
    // Uses whatever the last convert call left in `output`, so it must be called straight after a
    // successful one. Results of more than two code points are passed over.
    auto take = [&](std::vector<std::uint8_t> bytes) {
        const std::vector<std::uint32_t> codePoints = codePointsOfUcs4(output);
        if (!codePoints.empty() && codePoints.size() <= 2) {
            map.sequences.push_back({std::move(bytes), codePoints});
        }
    };
    for (unsigned first = 0; first < 256; ++first) {
        const std::uint8_t lead = static_cast<std::uint8_t>(first);
        // These two bytes only switch the state and stand for no character of their own.
        if (shifted && (lead == shiftOutByte || lead == shiftInByte)) {
            continue;
        }
        const SystemIconv::Outcome alone = decoder.convert(std::string_view(reinterpret_cast<const char *>(&lead), 1), output);
        if (alone == SystemIconv::Outcome::converted) {
            take({lead});
        }
        // A shifted codeset gives a byte separate meanings inside and outside SO, so pairs are
        // tried even when the byte also converts alone. A stateless codeset needs the second byte
        // only when the first is reported incomplete.
        if (shifted) {
            // Between SO and SI every other byte begins a pair.
            for (unsigned second = 0; second < 256; ++second) {
                const std::uint8_t pair[3] = {shiftOutByte, lead, static_cast<std::uint8_t>(second)};
                if (decoder.convert(std::string_view(reinterpret_cast<const char *>(pair), 3), output) == SystemIconv::Outcome::converted) {
                    take({pair, pair + 3});
                }
            }
        } else if (alone == SystemIconv::Outcome::incomplete) {
            // Comparing the count afterwards shows whether any second byte added a sequence for
            // this lead.
            const std::size_t before = map.sequences.size();
            for (unsigned second = 0; second < 256; ++second) {
                const std::uint8_t pair[2] = {lead, static_cast<std::uint8_t>(second)};
                if (decoder.convert(std::string_view(reinterpret_cast<const char *>(pair), 2), output) == SystemIconv::Outcome::converted) {
                    take({pair, pair + 2});
                }
            }
            if (map.sequences.size() == before) {
                map.waitingLeads.push_back({lead});
            }
        }
    }
}

void readEncodings(SystemIconv &encoder, bool shifted, GlibcMultiByteMap &map) {
    std::vector<std::uint8_t> output;
    // Gives the kept form of what is written for one or two code points, or nothing when the
    // conversion fails or its result does not fit that form.
    auto probe = [&](const std::vector<std::uint32_t> &codePoints) -> std::optional<std::vector<std::uint8_t>> {
        if (encoder.convert(ucs4Of(codePoints), output) != SystemIconv::Outcome::converted) {
            return std::nullopt;
        }
        return keptForm(output, shifted);
    };
    // Every code point of the BMP, and those beyond that some sequence reads as.
    std::vector<std::uint32_t> candidates;
    for (std::uint32_t c = 0; c <= 0xFFFF; ++c) {
        // Surrogates are not characters and cannot be converted by themselves.
        if (c < 0xD800 || c > 0xDFFF) {
            candidates.push_back(c);
        }
    }
    for (const CharmapEntry &entry : map.sequences) {
        for (const std::uint32_t c : entry.codePoints) {
            if (c > 0xFFFF && c <= highestCodePoint) {
                candidates.push_back(c);
            }
        }
    }
    for (const std::uint32_t c : candidates) {
        // A code point beyond the BMP is listed once for every sequence that reads as it, so it
        // can come up again after it has been stored.
        if (map.encodings.contains(c)) {
            continue;
        }
        if (const auto written = probe({c})) {
            map.encodings.emplace(c, *written);
        }
    }
    for (const CharmapEntry &entry : map.sequences) {
        if (entry.codePoints.size() != 2) {
            continue;
        }
        const auto written = probe(entry.codePoints);
        // The pair of code points counts as a combination only if it is written as the very
        // sequence it was read from. Two characters written separately, or as another sequence, do
        // not qualify.
        if (written && *written == entry.bytes) {
            map.combinations.emplace(std::make_pair(entry.codePoints[0], entry.codePoints[1]), *written);
        }
    }
}

} // namespace

GlibcMultiByteMap multiByteMapFromGlibc(const std::string &name, bool shifted) {
    GlibcMultiByteMap map;
    SystemIconv decoder("UCS-4LE", name);
    SystemIconv encoder(name, "UCS-4LE");
    // Both directions are needed; if either converter is not available the map stays empty, which
    // the caller below reports.
    if (decoder.opened() && encoder.opened()) {
        readSequences(decoder, shifted, map);
        readEncodings(encoder, shifted, map);
    }
    return map;
}

std::map<std::string, GlibcMultiByteMap> multiByteMapsFromGlibc(const std::filesystem::path &path,
                                                                 std::vector<std::string> &notes) {
    std::map<std::string, GlibcMultiByteMap> maps;
    for (const InputLine &line : readDataLines(path)) {
        const bool shifted = line.fields.size() == 2 && line.fields[1] == "shifted";
        // Accepts "NAME" or "NAME shifted" starting in the first column; any other second word is
        // an error rather than being ignored.
        if (line.indented || !(line.fields.size() == 1 || shifted)) {
            throw std::runtime_error(where(path, line, "expected a codeset name, and \"shifted\" for an SO/SI codeset"));
        }
        const std::string &name = line.fields[0];
        GlibcMultiByteMap map = multiByteMapFromGlibc(name, shifted);
        if (map.sequences.empty()) {
            notes.push_back("codeset " + name + ": glibc's iconv does not convert it");
        }
        // Stored even when empty, so a listed name can be found whether or not it converts. If a
        // name is listed twice the first map stays.
        maps.emplace(name, std::move(map));
    }
    return maps;
}

} // namespace charmapgen
