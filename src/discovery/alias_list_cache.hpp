// Parsed alias lists kept between opens, keyed by the identity of the file
// they were read from, so that an open parses a list only when it changed.
//
// Every acquisition asks for the file's identity by its path (one stat):
// device, file number, size, and modification and status-change times in
// nanoseconds. A list is served from the cache only when all of them match
// the file that was read, so a list edited, replaced, removed, made
// unreadable or created is seen by the next open, as if every open read it.
// A file whose times are not older than the moment it was read (give or
// take the file system's clock tick) could still change without a visible
// trace in the same tick; such a list is used once and not kept.
//
// The cache holds at most `aliasCacheLists` lists and `aliasCacheBytes`
// bytes of them, dropping the least recently used first; a list larger than
// a quarter of the bytes is used once and not kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "discovery/alias_list.hpp"

namespace corvid {

inline constexpr std::size_t aliasCacheLists = 16;
inline constexpr std::uint64_t aliasCacheBytes = std::uint64_t{16} << 20;

// A list held for one use: shared with the cache, or the caller's own.
class HeldAliasList {
public:
    HeldAliasList() noexcept = default;
    HeldAliasList(HeldAliasList &&other) noexcept
        : list_(std::exchange(other.list_, nullptr)), holder_(std::exchange(other.holder_, nullptr)) {}
    HeldAliasList &operator=(HeldAliasList &&other) noexcept {
        if (this != &other) {
            release();
            list_ = std::exchange(other.list_, nullptr);
            holder_ = std::exchange(other.holder_, nullptr);
        }
        return *this;
    }
    HeldAliasList(const HeldAliasList &) = delete;
    HeldAliasList &operator=(const HeldAliasList &) = delete;
    ~HeldAliasList() { release(); }

    explicit operator bool() const noexcept { return list_ != nullptr; }
    const AliasList *list() const noexcept { return list_; }

private:
    friend HeldAliasList holdAliasList(const char *path) noexcept;
    HeldAliasList(AliasList *list, void *holder) noexcept : list_(list), holder_(holder) {}
    void release() noexcept;

    AliasList *list_ = nullptr;
    void *holder_ = nullptr; // the cache's record, or null when the list is the caller's own
};

// The list at `path` (NUL-terminated) as it stands now, or an empty hold
// when no list can be loaded from there.
HeldAliasList holdAliasList(const char *path) noexcept;

// For tests: how many lists the cache keeps, and the heap blocks they take.
std::size_t aliasListsCached() noexcept;
long aliasCacheBlocks() noexcept;
// Drops every list the cache keeps (lists still held stay valid).
void clearAliasListCache() noexcept;

} // namespace corvid
