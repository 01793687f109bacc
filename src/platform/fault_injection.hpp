// Test seams of the platform layer. The shipped library never arms them; a
// disarmed seam costs one relaxed atomic load per call (the heap's counters
// included: they run only once armed).
#pragma once

#include <cstddef>

namespace corvid::platform::faults {

// Lets `successfulAllocations` more allocations succeed, then fails the next
// one, once. A negative count disarms the seam.
void failAllocationAfter(long successfulAllocations) noexcept;

// True once the armed failure has been delivered, and the size it refused.
bool allocationFailureDelivered() noexcept;
std::size_t failedAllocationSize() noexcept;

// Allocations made through the platform heap, and those made less those
// released, counted from the moment counting began: the first call of
// countAllocations, failAllocationAfter or either of these two. A process
// that needs the absolute figures (no block left behind) calls
// countAllocations before its first open.
long allocationsMade() noexcept;
long allocationsLive() noexcept;
void countAllocations() noexcept;

// Makes the next file operations of one kind fail on paths that contain
// `pathPart`, until disarmed with FileFault::none.
enum class FileFault {
    none,
    openFails,      // InputFile::open gives no file
    shortRead,      // readItem delivers all but the last byte
    readError,      // readItem delivers nothing
    seekFails,      // seekToEnd and seekToStart fail
    positionFails,  // position gives nothing
    sizeQueryFails, // fileSize gives nothing
};
void injectFileFault(FileFault fault, const char *pathPart) noexcept;
// How many operations the armed fault has failed.
long fileFaultsDelivered() noexcept;

// Makes processIsPrivileged answer `privileged` (nothing: ask the host again).
enum class PrivilegeOverride { none, privileged, unprivileged };
void overridePrivilege(PrivilegeOverride value) noexcept;

} // namespace corvid::platform::faults
