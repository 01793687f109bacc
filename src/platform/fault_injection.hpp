// Test seams of the platform layer. The shipped library never arms them; a
// disarmed seam costs one relaxed atomic load per call.
#pragma once

#include <cstddef>

namespace corvid::platform::faults {

// Lets `successfulAllocations` more allocations succeed, then fails the next
// one, once. A negative count disarms the seam.
void failAllocationAfter(long successfulAllocations) noexcept;

// True once the armed failure has been delivered, and the size it refused.
bool allocationFailureDelivered() noexcept;
std::size_t failedAllocationSize() noexcept;

// Allocations made so far through the platform heap, and those not yet released.
long allocationsMade() noexcept;
long allocationsLive() noexcept;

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
