#include "glibc_multibyte_maps.hpp"

#include <iconv.h>

#include <cerrno>
#include <optional>
#include <stdexcept>

#include "input_lines.hpp"

namespace charmapgen {
namespace {

constexpr std::uint32_t highestCodePoint = 0x10FFFF;

// One iconv(3) descriptor, used for one short input at a time and reset
// (with the shift it ends in written out) after each.
class GlibcProbe {
public:
    GlibcProbe(const char *to, const char *from) : handle_(::iconv_open(to, from)) {}
    ~GlibcProbe() {
        if (opened()) {
            ::iconv_close(handle_);
        }
    }
    GlibcProbe(const GlibcProbe &) = delete;
    GlibcProbe &operator=(const GlibcProbe &) = delete;

    bool opened() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    enum class Outcome { converted, invalid, incomplete };

    // The whole input converted (and the output in `output`), or why not.
    Outcome convert(const std::uint8_t *input, std::size_t length, std::vector<std::uint8_t> &output) {
        unsigned char buffer[64];
        char *in = reinterpret_cast<char *>(const_cast<std::uint8_t *>(input));
        char *out = reinterpret_cast<char *>(buffer);
        std::size_t inLeft = length, outLeft = sizeof buffer;
        const std::size_t result = ::iconv(handle_, &in, &inLeft, &out, &outLeft);
        const int error = errno;
        const bool flushed = ::iconv(handle_, nullptr, nullptr, &out, &outLeft) != static_cast<std::size_t>(-1);
        ::iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        output.assign(buffer, reinterpret_cast<unsigned char *>(out));
        if (result == static_cast<std::size_t>(-1)) {
            return error == EINVAL ? Outcome::incomplete : Outcome::invalid;
        }
        return flushed && inLeft == 0 ? Outcome::converted : Outcome::invalid;
    }

private:
    iconv_t handle_;
};

std::vector<std::uint32_t> codePointsOf(const std::vector<std::uint8_t> &ucs4) {
    std::vector<std::uint32_t> codePoints;
    for (std::size_t i = 0; i + 4 <= ucs4.size(); i += 4) {
        codePoints.push_back(ucs4[i] | ucs4[i + 1] << 8 | ucs4[i + 2] << 16 | static_cast<std::uint32_t>(ucs4[i + 3]) << 24);
    }
    return codePoints;
}

std::vector<std::uint8_t> ucs4Of(const std::vector<std::uint32_t> &codePoints) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint32_t c : codePoints) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>(c >> shift));
        }
    }
    return bytes;
}

// A sequence written by glibc in the form the tables keep: a single byte,
// a stateless pair, or (shifted) SO first second SI as {SO, first, second}.
std::optional<std::vector<std::uint8_t>> keptForm(std::vector<std::uint8_t> written, bool shifted) {
    if (shifted) {
        if (written.size() == 4 && written[0] == shiftOutByte && written[3] == shiftInByte) {
            written.pop_back();
            return written;
        }
        if (written.size() == 1 && written[0] != shiftOutByte && written[0] != shiftInByte) {
            return written;
        }
        return std::nullopt;
    }
    if (written.size() == 1 || written.size() == 2) {
        return written;
    }
    return std::nullopt;
}

void readSequences(GlibcProbe &decoder, bool shifted, GlibcMultiByteMap &map) {
    std::vector<std::uint8_t> output;
    auto take = [&](std::vector<std::uint8_t> bytes) {
        const std::vector<std::uint32_t> codePoints = codePointsOf(output);
        if (!codePoints.empty() && codePoints.size() <= 2) {
            map.sequences.push_back({std::move(bytes), codePoints});
        }
    };
    for (unsigned first = 0; first < 256; ++first) {
        const std::uint8_t lead = static_cast<std::uint8_t>(first);
        if (shifted && (lead == shiftOutByte || lead == shiftInByte)) {
            continue;
        }
        const GlibcProbe::Outcome alone = decoder.convert(&lead, 1, output);
        if (alone == GlibcProbe::Outcome::converted) {
            take({lead});
        }
        if (shifted) {
            // Between SO and SI every other byte begins a pair.
            for (unsigned second = 0; second < 256; ++second) {
                const std::uint8_t pair[3] = {shiftOutByte, lead, static_cast<std::uint8_t>(second)};
                if (decoder.convert(pair, 3, output) == GlibcProbe::Outcome::converted) {
                    take({pair, pair + 3});
                }
            }
        } else if (alone == GlibcProbe::Outcome::incomplete) {
            const std::size_t before = map.sequences.size();
            for (unsigned second = 0; second < 256; ++second) {
                const std::uint8_t pair[2] = {lead, static_cast<std::uint8_t>(second)};
                if (decoder.convert(pair, 2, output) == GlibcProbe::Outcome::converted) {
                    take({pair, pair + 2});
                }
            }
            if (map.sequences.size() == before) {
                map.waitingLeads.push_back({lead});
            }
        }
    }
}

void readEncodings(GlibcProbe &encoder, bool shifted, GlibcMultiByteMap &map) {
    std::vector<std::uint8_t> output;
    auto probe = [&](const std::vector<std::uint32_t> &codePoints) -> std::optional<std::vector<std::uint8_t>> {
        const std::vector<std::uint8_t> input = ucs4Of(codePoints);
        if (encoder.convert(input.data(), input.size(), output) != GlibcProbe::Outcome::converted) {
            return std::nullopt;
        }
        return keptForm(output, shifted);
    };
    // Every code point of the BMP, and those beyond that some sequence reads as.
    std::vector<std::uint32_t> candidates;
    for (std::uint32_t c = 0; c <= 0xFFFF; ++c) {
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
        if (written && *written == entry.bytes) {
            map.combinations.emplace(std::make_pair(entry.codePoints[0], entry.codePoints[1]), *written);
        }
    }
}

} // namespace

GlibcMultiByteMap multiByteMapFromGlibc(const std::string &name, bool shifted) {
    GlibcMultiByteMap map;
    GlibcProbe decoder("UCS-4LE", name.c_str());
    GlibcProbe encoder(name.c_str(), "UCS-4LE");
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
        if (line.indented || !(line.fields.size() == 1 || shifted)) {
            throw std::runtime_error(where(path, line, "expected a codeset name, and \"shifted\" for an SO/SI codeset"));
        }
        const std::string &name = line.fields[0];
        GlibcMultiByteMap map = multiByteMapFromGlibc(name, shifted);
        if (map.sequences.empty()) {
            notes.push_back("codeset " + name + ": glibc's iconv does not convert it");
        }
        maps.emplace(name, std::move(map));
    }
    return maps;
}

} // namespace charmapgen
