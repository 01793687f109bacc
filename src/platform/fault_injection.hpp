// Test seams of the platform layer. The shipped library never arms them; a
// disarmed seam costs one relaxed atomic load per call.
#pragma once

namespace corvid::platform::faults {

// Lets `successfulAllocations` more allocations succeed, then fails the next
// one, once. A negative count disarms the seam.
void failAllocationAfter(long successfulAllocations) noexcept;

// True once the armed failure has been delivered.
bool allocationFailureDelivered() noexcept;

// Allocations made so far through the platform heap, and those not yet released.
long allocationsMade() noexcept;
long allocationsLive() noexcept;

// Makes processIsPrivileged answer `privileged` (nothing: ask the host again).
enum class PrivilegeOverride { none, privileged, unprivileged };
void overridePrivilege(PrivilegeOverride value) noexcept;

} // namespace corvid::platform::faults
