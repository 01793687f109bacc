// Placeholder until the parser lands: every list is missing.
#include "discovery/alias_list.hpp"

namespace corvid {

int loadAliasList(const char *, std::uint32_t, const char *, AliasList **) noexcept { return aliasNotLoaded; }

int lookupAlias(const char *, const char **value, const AliasList *list) noexcept {
    *value = nullptr;
    return list == nullptr ? aliasNoList : aliasNotFound;
}

void freeAliasList(AliasList **list) noexcept { *list = nullptr; }

AliasList *buildAliasList(const unsigned char *, std::uint64_t) noexcept { return nullptr; }

} // namespace corvid
