/*
 * Keeps one armed fault at a time; it stays armed, and can be delivered repeatedly, until the next
 * injectFileFault replaces it and restarts the count.
 */
#include "platform/common/file_faults.hpp"

#include <atomic>
#include <cstring>

namespace corvid::platform::faults {
namespace {

// Written by a test before the operations it watches; read by every file call.
std::atomic<FileFault> armedFault{FileFault::none};
char armedPathPart[512];
std::atomic<long> deliveredCount{0};

} // namespace

void injectFileFault(FileFault fault, const char *pathPart) noexcept {
    armedFault.store(FileFault::none, std::memory_order_relaxed);
    // The last byte is never written and stays zero, so a longer part is cut at 511 characters and
    // still terminated.
    std::strncpy(armedPathPart, pathPart != nullptr ? pathPart : "", sizeof armedPathPart - 1);
    deliveredCount.store(0, std::memory_order_relaxed);
    // Stored last, with release, so a thread whose acquire load sees this fault also sees its path
    // part and the zeroed count.
    armedFault.store(fault, std::memory_order_release);
}

long fileFaultsDelivered() noexcept { return deliveredCount.load(std::memory_order_relaxed); }

bool fileFaultArmedFor(const char *path) noexcept {
    return armedFault.load(std::memory_order_acquire) != FileFault::none && std::strstr(path, armedPathPart) != nullptr;
}

bool deliverFileFault(FileFault fault, bool fileMatched) noexcept {
    if (!fileMatched || armedFault.load(std::memory_order_acquire) != fault) {
        return false;
    }
    deliveredCount.fetch_add(1, std::memory_order_relaxed);
    return true;
}

} // namespace corvid::platform::faults
