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
    for (const char *entry = environmentBlock; *entry != '\0'; entry += std::strlen(entry) + 1) {
        const std::string_view text(entry);
        if (text.size() > upperCaseName.size() && text.compare(0, upperCaseName.size(), upperCaseName) == 0 &&
            text[upperCaseName.size()] == '=') {
            return text.substr(upperCaseName.size() + 1);
        }
    }
    return std::nullopt;
}

} // namespace corvid::platform
