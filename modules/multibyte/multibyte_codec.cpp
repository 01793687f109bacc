/*
 * Finds a codeset's tables by a linear, case-sensitive search, so callers must pass the canonical
 * name exactly as listed.
 */
#include "multibyte_codec.hpp"

#include <cstring>

namespace corvid::bundled::multibyte {

const MultiByteCodeset *findMultiByteCodeset(const char *canonical) noexcept {
    for (std::size_t i = 0; i < multiByteCodesetCount; ++i) {
        if (std::strcmp(multiByteCodesets[i].canonical, canonical) == 0) {
            return &multiByteCodesets[i];
        }
    }
    return nullptr;
}

} // namespace corvid::bundled::multibyte
