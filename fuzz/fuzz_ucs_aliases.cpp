// The UCS-2 alias scan over any text, against a plain model of its rules:
// tokens are runs of bytes 0x21..0x7E, "#" where a token would begin starts
// a comment to the next line feed, the first NUL ends the text, and a name
// matches a token it begins with.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "discovery/ucs2_names.hpp"
#include "fuzz_check.hpp"

namespace {

bool graphic(unsigned char byte) { return byte >= 0x21 && byte <= 0x7E; }

bool modelLists(std::string_view text, std::string_view name, bool upperCase) {
    text = text.substr(0, text.find('\0'));
    std::string folded(name);
    if (upperCase) {
        for (char &byte : folded) {
            byte = (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - 32) : byte;
        }
    }
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte == '#') {
            const std::size_t end = text.find('\n', at);
            at = end == std::string_view::npos ? text.size() : end;
        } else if (graphic(byte)) {
            std::size_t end = at;
            while (end < text.size() && graphic(static_cast<unsigned char>(text[end]))) {
                ++end;
            }
            if (std::string_view(folded).substr(0, end - at) == text.substr(at, end - at) &&
                folded.size() >= end - at) {
                return true;
            }
            at = end;
        } else {
            ++at;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t nameLength = data[0] % 24 < size - 1 ? data[0] % 24 : size - 1;
    const std::string name(reinterpret_cast<const char *>(data + 1), nameLength);
    const std::string text(reinterpret_cast<const char *>(data + 1 + nameLength), size - 1 - nameLength);
    for (const bool upperCase : {false, true}) {
        const bool scanned = corvid::aliasTextListsName(
            text.c_str(), name, upperCase ? corvid::NameCase::upperCased : corvid::NameCase::asGiven);
        fuzzCheck(scanned == modelLists(text, name, upperCase), "scan agrees with the model");
    }
    return 0;
}
