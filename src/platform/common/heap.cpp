#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "platform/fault_injection.hpp"
#include "platform/platform.hpp"

namespace corvid::platform {
namespace {

// Which seams are armed, in one word, so that a heap with none armed (the
// shipped library's) costs one relaxed load per allocation and per release:
// the counters below are shared by every thread, and updating them on every
// call would make each allocation two contended atomic additions.
constexpr unsigned failureArmed = 1;
constexpr unsigned countingArmed = 2;
std::atomic<unsigned> armedSeams{0};

std::atomic<long> allocationsUntilFailure{-1};
std::atomic<bool> failureDelivered{false};
std::atomic<std::size_t> failedSize{0};
std::atomic<long> madeCount{0};
std::atomic<long> liveCount{0};

// Counting starts with the first question about the counters (or the first
// armed failure) and never stops, so every difference between two answers
// covers all that happened in between.
void armCounting() noexcept {
    if ((armedSeams.load(std::memory_order_relaxed) & countingArmed) == 0) {
        armedSeams.fetch_or(countingArmed, std::memory_order_relaxed);
    }
}

// No machine has this much memory: a request beyond it (the size of a
// "file" that is really a directory, say) is refused here rather than
// passed to malloc, whose sanitizer builds abort on such requests instead
// of returning null.
constexpr std::size_t largestBlock = sizeof(void *) >= 8 ? (std::size_t{1} << 40) : SIZE_MAX / 2;

bool armedFailureDue(std::size_t bytes) noexcept {
    if (allocationsUntilFailure.load(std::memory_order_relaxed) < 0) {
        return false;
    }
    if (allocationsUntilFailure.fetch_sub(1, std::memory_order_relaxed) == 0) {
        failedSize.store(bytes, std::memory_order_relaxed);
        failureDelivered.store(true, std::memory_order_relaxed);
        return true;
    }
    return false;
}

} // namespace

void *allocate(std::size_t bytes) noexcept {
    const unsigned armed = armedSeams.load(std::memory_order_relaxed);
    if (((armed & failureArmed) != 0 && armedFailureDue(bytes)) || bytes > largestBlock) {
        return nullptr;
    }
    // malloc(0) may answer null; ask for one byte so that null means failure.
    void *block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block != nullptr && (armed & countingArmed) != 0) {
        madeCount.fetch_add(1, std::memory_order_relaxed);
        liveCount.fetch_add(1, std::memory_order_relaxed);
    }
    return block;
}

void *shrink(void *block, std::size_t bytes) noexcept {
    void *smaller = std::realloc(block, bytes == 0 ? 1 : bytes);
    return smaller != nullptr ? smaller : block;
}

void release(void *block) noexcept {
    if (block != nullptr) {
        if ((armedSeams.load(std::memory_order_relaxed) & countingArmed) != 0) {
            liveCount.fetch_sub(1, std::memory_order_relaxed);
        }
        std::free(block);
    }
}

namespace faults {

void failAllocationAfter(long successfulAllocations) noexcept {
    failureDelivered.store(false, std::memory_order_relaxed);
    allocationsUntilFailure.store(successfulAllocations < 0 ? -1 : successfulAllocations,
                                  std::memory_order_relaxed);
    // The failure's seam stays armed once armed: a disarmed count is negative,
    // which armedFailureDue answers from its own load.
    armedSeams.fetch_or(failureArmed | countingArmed, std::memory_order_relaxed);
}

bool allocationFailureDelivered() noexcept { return failureDelivered.load(std::memory_order_relaxed); }
std::size_t failedAllocationSize() noexcept { return failedSize.load(std::memory_order_relaxed); }

long allocationsMade() noexcept {
    armCounting();
    return madeCount.load(std::memory_order_relaxed);
}

long allocationsLive() noexcept {
    armCounting();
    return liveCount.load(std::memory_order_relaxed);
}

void countAllocations() noexcept { armCounting(); }

} // namespace faults
} // namespace corvid::platform
