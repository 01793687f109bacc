#include "glibc_compositions.hpp"

#include <iconv.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>

namespace charmapgen {

namespace {

struct IconvClose {
    void operator()(void *handle) const noexcept { ::iconv_close(static_cast<iconv_t>(handle)); }
};
using IconvHandle = std::unique_ptr<void, IconvClose>;

IconvHandle openIconv(const std::string &to, const std::string &from, const std::string &composing) {
    const iconv_t handle = ::iconv_open(to.c_str(), from.c_str());
    if (handle == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error("the build machine's iconv does not convert " + composing +
                                 ", which composes: its compositions cannot be read");
    }
    return IconvHandle(handle);
}

// The whole of `input` converted in one call and a reset, or nothing when
// glibc refuses any of it.
bool convertWhole(void *handle, std::string input, std::string &output) {
    char buffer[64];
    char *in = input.data();
    char *out = buffer;
    std::size_t inLeft = input.size(), outLeft = sizeof buffer;
    const auto converter = static_cast<iconv_t>(handle);
    const bool converted = ::iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) &&
                           ::iconv(converter, nullptr, nullptr, &out, &outLeft) != static_cast<std::size_t>(-1);
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    output.assign(buffer, sizeof buffer - outLeft);
    return converted && inLeft == 0;
}

} // namespace

std::vector<Composition> glibcCompositions(const std::string &name, const std::vector<std::uint8_t> &letters,
                                           const std::vector<std::uint8_t> &marks,
                                           const std::vector<std::uint32_t> &readAs) {
    const IconvHandle handle = openIconv("UCS-4LE", name, name);
    // Each letter, then each letter with marks glibc reads as one character:
    // its bytes and that character. A character met twice is followed once.
    std::deque<std::pair<std::string, std::uint32_t>> pending;
    std::set<std::uint32_t> followedLetters, followedCompositions;
    for (const std::uint8_t letter : letters) {
        if (followedLetters.insert(readAs[letter]).second) {
            pending.emplace_back(std::string(1, static_cast<char>(letter)), readAs[letter]);
        }
    }
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> composed;
    std::string output;
    while (!pending.empty()) {
        const auto [bytes, base] = pending.front();
        pending.pop_front();
        const std::uint32_t after = bytes.size() > 1 ? afterCompositionFlag : 0;
        for (const std::uint8_t mark : marks) {
            if (!convertWhole(handle.get(), bytes + static_cast<char>(mark), output) || output.size() != 4) {
                continue;
            }
            const auto *o = reinterpret_cast<const unsigned char *>(output.data());
            const std::uint32_t character = o[0] | o[1] << 8 | o[2] << 16 | static_cast<std::uint32_t>(o[3]) << 24;
            const auto [entry, added] = composed.emplace(std::pair{base, readAs[mark] | after}, character);
            if (!added && entry->second != character) {
                throw std::runtime_error("the build machine's iconv reads a character and a mark of " + name +
                                         " two ways");
            }
            if (followedCompositions.insert(character).second && bytes.size() < 4) {
                pending.emplace_back(bytes + static_cast<char>(mark), character);
            }
        }
    }
    std::vector<Composition> compositions;
    for (const auto &[pair, character] : composed) {
        compositions.push_back({pair.first, pair.second, character});
    }
    return compositions; // the map's order: by base, then mark
}

std::map<std::uint32_t, std::vector<std::uint8_t>>
glibcWritingsBeyond(const std::string &name, const std::map<std::uint32_t, std::vector<std::uint8_t>> &written) {
    const IconvHandle handle = openIconv(name, "UCS-4LE", name);
    std::map<std::uint32_t, std::vector<std::uint8_t>> writings;
    std::string output;
    for (std::uint32_t codePoint = 0; codePoint <= 0xFFFF; ++codePoint) {
        if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || written.contains(codePoint)) {
            continue;
        }
        const char input[4] = {static_cast<char>(codePoint & 0xFF), static_cast<char>(codePoint >> 8), 0, 0};
        if (convertWhole(handle.get(), std::string(input, 4), output) && !output.empty()) {
            writings.emplace(codePoint, std::vector<std::uint8_t>(output.begin(), output.end()));
        }
    }
    return writings;
}

} // namespace charmapgen
