/*
 * Builds alias lists from literal text and reads their records back as strings. The checks go
 * through the list's own accessors, so they see the records in the order a search does.
 */
#include "alias_list_fixtures.hpp"

#include <cstring>

namespace corvid::test {

OwnedAliasList buildFromText(std::string_view text) {
    const auto copy = std::make_unique<unsigned char[]>(text.size());
    std::memcpy(copy.get(), text.data(), text.size());
    return OwnedAliasList(buildAliasList(copy.get(), text.size()));
}

const char *recordStart(const AliasList &list, std::size_t index) {
    return aliasNameAt(&list, static_cast<std::uint32_t>(index));
}

std::vector<AliasEntry> recordsOf(const AliasList &list) {
    std::vector<AliasEntry> entries;
    for (std::size_t i = 0; i < list.recordCount; ++i) {
        const auto index = static_cast<std::uint32_t>(i);
        entries.emplace_back(std::string(aliasNameAt(&list, index)), std::string(aliasValueAt(&list, index)));
    }
    return entries;
}

bool namesAscend(const AliasList &list) {
    for (std::size_t i = 1; i < list.recordCount; ++i) {
        // strcmp compares bytes as unsigned, so high bytes sort last; equal neighbours pass, since
        // a list may hold one name twice.
        if (std::strcmp(recordStart(list, i - 1), recordStart(list, i)) > 0) {
            return false;
        }
    }
    return true;
}

} // namespace corvid::test
