#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "platform/common/environment_copy.hpp"

namespace corvid::platform {
namespace {

// A static object's constructor runs when the DLL is attached to the process
// (or, linked statically, before main): that is when the copy is taken.
struct EnvironmentCopyAtLoad {
    EnvironmentCopyAtLoad() noexcept {
        char *strings = GetEnvironmentStringsA();
        if (strings == nullptr) {
            return;
        }
        const char *end = strings;
        while (*end != '\0') {
            end += std::strlen(end) + 1;
        }
        const std::size_t total = static_cast<std::size_t>(end - strings) + 1;
        auto *block = static_cast<char *>(std::malloc(total));
        if (block != nullptr) {
            std::memcpy(block, strings, total);
            adoptEnvironmentBlock(block);
        }
        FreeEnvironmentStringsA(strings);
    }
};

const EnvironmentCopyAtLoad environmentCopyAtLoad;

} // namespace
} // namespace corvid::platform
