#include "discovery/alias_list_cache.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <new>
#include <optional>
#include <shared_mutex>

#include "discovery/compact_alias_list.hpp"
#include "platform/common/file_faults.hpp"
#include "platform/platform.hpp"

namespace corvid {
namespace {

constexpr std::uint64_t largestKeptList = aliasCacheBytes / 4;

// How close to the moment of reading a file's times may be before the list
// is not kept. File systems stamp times from a coarse clock (a few
// milliseconds), and some keep whole seconds only (FAT even two): there a
// rewrite in the same second leaves every field of the identity as it was.
constexpr std::int64_t tickMargin = 20'000'000;       // 20 ms
constexpr std::int64_t wholeSecondMargin = 2'000'000'000;
constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;

// The record of a list, in the same heap block just in front of it, so that
// a list costs one block whether or not it is kept.
struct CachedList {
    platform::FileIdentity identity;
    AliasList *list;
    std::atomic<long> holders;          // the cache's own reference if kept, and one per HeldAliasList
    std::atomic<std::uint64_t> lastUse; // the fill count when it was last found
};
constexpr std::size_t recordBytes = (sizeof(CachedList) + 15) / 16 * 16;
static_assert(alignof(CachedList) <= 16);

// Readers take the lock shared for the few comparisons of a search; only a
// fill or an eviction takes it alone. Parsing happens outside the lock.
std::shared_mutex cacheLock;
std::array<CachedList *, aliasCacheLists> slots{};
std::uint64_t bytesKept = 0;            // under cacheLock
std::atomic<std::uint64_t> fillCount{0};
std::atomic<std::size_t> listsKept{0};

void destroy(CachedList *entry) noexcept {
    entry->~CachedList();
    platform::release(entry); // the record's block holds the list too
}

void dropReference(CachedList *entry) noexcept {
    if (entry->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        destroy(entry);
    }
}

// Whether the file could have been rewritten, after it was read, without a
// change of its times: its newest time is within a clock tick of the read.
bool mayChangeUnseen(const platform::FileIdentity &identity, std::int64_t readAt) noexcept {
    const std::int64_t newest = std::max(identity.modifiedNs, identity.changedNs);
    const bool wholeSeconds =
        identity.modifiedNs % nanosecondsPerSecond == 0 && identity.changedNs % nanosecondsPerSecond == 0;
    return newest + (wholeSeconds ? wholeSecondMargin : tickMargin) >= readAt;
}

CachedList *findUnderLock(const platform::FileIdentity &identity) noexcept {
    for (CachedList *entry : slots) {
        if (entry != nullptr && entry->identity == identity) {
            return entry;
        }
    }
    return nullptr;
}

// Removes the slot's entry from the cache (holders keep it alive), under
// the exclusive lock.
void evictUnderLock(CachedList *&slot) noexcept {
    bytesKept -= slot->list->blockSize;
    listsKept.fetch_sub(1, std::memory_order_relaxed);
    dropReference(std::exchange(slot, nullptr));
}

// Puts a new entry in, under the exclusive lock: older versions of the same
// file go first, then the least recently used until it fits.
void insertUnderLock(CachedList *entry) noexcept {
    for (CachedList *&slot : slots) {
        if (slot != nullptr && slot->identity.device == entry->identity.device &&
            slot->identity.fileNumber == entry->identity.fileNumber) {
            evictUnderLock(slot);
        }
    }
    const std::uint64_t bytes = entry->list->blockSize;
    for (;;) {
        CachedList **oldest = nullptr;
        CachedList **freeSlot = nullptr;
        for (CachedList *&slot : slots) {
            if (slot == nullptr) {
                freeSlot = freeSlot != nullptr ? freeSlot : &slot;
            } else if (oldest == nullptr ||
                       slot->lastUse.load(std::memory_order_relaxed) < (*oldest)->lastUse.load(std::memory_order_relaxed)) {
                oldest = &slot;
            }
        }
        if (freeSlot != nullptr && bytesKept + bytes <= aliasCacheBytes) {
            *freeSlot = entry;
            bytesKept += bytes;
            listsKept.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        evictUnderLock(*oldest); // a full cache always has one
    }
}


} // namespace

void HeldAliasList::release() noexcept {
    if (holder_ != nullptr) {
        dropReference(static_cast<CachedList *>(holder_));
    } else {
        platform::release(list_);
    }
    list_ = nullptr;
    holder_ = nullptr;
}

HeldAliasList holdAliasList(const char *path) noexcept {
    // A file fault armed by a test must reach the file calls of every load.
    if (!platform::hostKnowsFileIdentity || platform::faults::fileFaultArmedFor(path)) {
        return HeldAliasList(loadAliasListAt(path, nullptr), nullptr);
    }
    const std::optional<platform::FileIdentity> current = platform::fileIdentity(path);
    if (!current) {
        return {}; // missing, or no regular file: no list
    }
    {
        const std::shared_lock readers(cacheLock);
        if (CachedList *entry = findUnderLock(*current)) {
            entry->holders.fetch_add(1, std::memory_order_relaxed);
            // Written only when it changes, so that opens of a warm cache
            // write nothing shared.
            const std::uint64_t now = fillCount.load(std::memory_order_relaxed);
            if (entry->lastUse.load(std::memory_order_relaxed) != now) {
                entry->lastUse.store(now, std::memory_order_relaxed);
            }
            return HeldAliasList(entry->list, entry);
        }
    }

    std::optional<platform::FileIdentity> read;
    // The generated lists load in compact form; a text of any other shape
    // is read the general way.
    const CompactLoad compact = loadCompactAliasListAt(path, &read, recordBytes);
    AliasList *list = compact.otherShape ? loadAliasListAt(path, &read, recordBytes) : compact.list;
    const std::int64_t readAt = platform::fileClockNowNs();
    if (list == nullptr) {
        return {};
    }
    void *const block = reinterpret_cast<unsigned char *>(list) - recordBytes;
    auto *entry = new (block) CachedList{read.value_or(platform::FileIdentity{}), list, {1}, {0}};
    if (!read || mayChangeUnseen(*read, readAt) || list->blockSize > largestKeptList) {
        return HeldAliasList(list, entry); // used once: the hold is its only reference
    }
    {
        const std::unique_lock writer(cacheLock);
        if (CachedList *present = findUnderLock(*read)) {
            // Another thread read the same file meanwhile: use its list.
            present->holders.fetch_add(1, std::memory_order_relaxed);
            dropReference(entry);
            return HeldAliasList(present->list, present);
        }
        entry->holders.store(2, std::memory_order_relaxed);
        entry->lastUse.store(fillCount.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        insertUnderLock(entry);
    }
    return HeldAliasList(list, entry);
}

std::size_t aliasListsCached() noexcept { return listsKept.load(std::memory_order_relaxed); }

long aliasCacheBlocks() noexcept { return static_cast<long>(aliasListsCached()); }

void clearAliasListCache() noexcept {
    const std::unique_lock writer(cacheLock);
    for (CachedList *&slot : slots) {
        if (slot != nullptr) {
            evictUnderLock(slot);
        }
    }
}

} // namespace corvid
