// Helpers for the alias list tests: building lists from literal text and
// reading their records back.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "discovery/alias_list.hpp"

namespace corvid::test {

struct AliasListRelease {
    void operator()(AliasList *list) const noexcept { freeAliasList(&list); }
};
using OwnedAliasList = std::unique_ptr<AliasList, AliasListRelease>;

// Parses `text` from an exact-size heap copy, so that reading past its end
// shows under AddressSanitizer.
OwnedAliasList buildFromText(std::string_view text);

using AliasEntry = std::pair<std::string, std::string>;

// The records in block order, each name and value read up to its NUL.
std::vector<AliasEntry> recordsOf(const AliasList &list);

// The name of entry `index`, where the entry points.
const char *recordStart(const AliasList &list, std::size_t index);

// Whether the records' names ascend in unsigned byte order.
bool namesAscend(const AliasList &list);

} // namespace corvid::test
