#include "glibc_compositions.hpp"

#include <iconv.h>

#include <algorithm>
#include <stdexcept>

namespace charmapgen {

std::vector<Composition> glibcCompositions(const std::string &name, const std::vector<std::uint8_t> &letters,
                                           const std::vector<std::uint8_t> &marks,
                                           const std::vector<std::uint32_t> &readAs) {
    const iconv_t handle = ::iconv_open("UCS-4LE", name.c_str());
    if (handle == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error("the build machine's iconv does not convert " + name +
                                 ", which composes: its compositions cannot be read");
    }
    std::vector<Composition> compositions;
    for (const std::uint8_t letter : letters) {
        for (const std::uint8_t mark : marks) {
            char input[2] = {static_cast<char>(letter), static_cast<char>(mark)};
            unsigned char output[16];
            char *in = input;
            char *out = reinterpret_cast<char *>(output);
            std::size_t inLeft = 2, outLeft = sizeof output;
            const bool converted = ::iconv(handle, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) &&
                                   ::iconv(handle, nullptr, nullptr, &out, &outLeft) != static_cast<std::size_t>(-1);
            ::iconv(handle, nullptr, nullptr, nullptr, nullptr);
            if (converted && inLeft == 0 && sizeof output - outLeft == 4) {
                const std::uint32_t composed = output[0] | output[1] << 8 | output[2] << 16 |
                                               static_cast<std::uint32_t>(output[3]) << 24;
                compositions.push_back({readAs[letter], readAs[mark], composed});
            }
        }
    }
    ::iconv_close(handle);
    std::sort(compositions.begin(), compositions.end(), [](const Composition &a, const Composition &b) {
        return a.base != b.base ? a.base < b.base : a.mark < b.mark;
    });
    // Two letter bytes may read as one character: keep each pair once.
    compositions.erase(std::unique(compositions.begin(), compositions.end(),
                                   [](const Composition &a, const Composition &b) {
                                       return a.base == b.base && a.mark == b.mark;
                                   }),
                       compositions.end());
    return compositions;
}

} // namespace charmapgen
