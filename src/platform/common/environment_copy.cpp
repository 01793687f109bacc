#include "platform/common/environment_copy.hpp"

#include <cstring>

#include "platform/platform.hpp"

namespace corvid::platform {
namespace {

const char *environmentBlock = nullptr;

} // namespace

void adoptEnvironmentBlock(char *block) noexcept {
    for (char *entry = block; *entry != '\0'; entry += std::strlen(entry) + 1) {
        for (char *byte = entry; *byte != '\0' && *byte != '='; ++byte) {
            if (*byte >= 'a' && *byte <= 'z') {
                *byte = static_cast<char>(*byte - 'a' + 'A');
            }
        }
    }
    environmentBlock = block;
}

std::optional<std::string_view> environmentValue(std::string_view upperCaseName) noexcept {
    if (environmentBlock == nullptr) {
        return std::nullopt;
    }
    // Every open asks, and an environment may hold hundreds of entries: an
    // entry is measured once, to step over it, and compared only when its
    // first byte is the name's.
    for (const char *entry = environmentBlock; *entry != '\0'; entry += std::strlen(entry) + 1) {
        if (!upperCaseName.empty() && entry[0] != upperCaseName[0]) {
            continue;
        }
        std::size_t matched = 0;
        while (matched < upperCaseName.size() && entry[matched] != '\0' && entry[matched] == upperCaseName[matched]) {
            ++matched;
        }
        if (matched == upperCaseName.size() && entry[matched] == '=') {
            return std::string_view(entry + matched + 1);
        }
    }
    return std::nullopt;
}

} // namespace corvid::platform
