// Heap blocks that an open or a close leaves behind, leaving out the parsed
// alias lists that the library keeps on purpose between opens.
#pragma once

#include "discovery/alias_list_cache.hpp"
#include "platform/fault_injection.hpp"

inline long liveOutsideTheListCache() noexcept {
    return corvid::platform::faults::allocationsLive() - corvid::aliasCacheBlocks();
}
