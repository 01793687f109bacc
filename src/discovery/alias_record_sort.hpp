// Sorting an alias list's records by name, for the halving search.
#pragma once

#include <cstddef>

#include "discovery/alias_list.hpp"

namespace corvid {

// Puts the records in ascending name order: bytes compared as unsigned, a
// name before the longer names that begin with it; equal names in no fixed
// order. A list that is already in order costs one pass and no memory.
// Otherwise the sort needs 16 bytes per record and one record of scratch:
// in `spare`, memory of `spareBytes` bytes that the caller no longer needs,
// when that is large enough and aligned as heap blocks are, or else in a
// heap block it borrows while it runs. When that block cannot be had it
// sorts in place, more slowly, so it never fails.
void sortAliasRecords(AliasList *list, void *spare = nullptr, std::size_t spareBytes = 0) noexcept;

} // namespace corvid
