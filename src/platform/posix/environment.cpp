#include <cstdlib>
#include <cstring>

#include "platform/common/environment_copy.hpp"

extern char **environ;

namespace corvid::platform {
namespace {

// Runs when the library is loaded into the process (or, linked statically,
// before main).
__attribute__((constructor)) void copyEnvironmentAtLoad() {
    std::size_t total = 1;
    for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        total += std::strlen(*entry) + 1;
    }
    auto *block = static_cast<char *>(std::malloc(total));
    if (block == nullptr) {
        return; // no copy: LOCPATH is then unset for the library
    }
    char *out = block;
    for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::size_t length = std::strlen(*entry) + 1;
        std::memcpy(out, *entry, length);
        out += length;
    }
    *out = '\0';
    adoptEnvironmentBlock(block);
}

} // namespace
} // namespace corvid::platform
