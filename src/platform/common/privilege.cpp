/*
 * Answers whether the process runs with raised privileges: an override stored through the test
 * seam wins, and without one each call asks the host's check afresh.
 */
#include <atomic>

#include "platform/fault_injection.hpp"
#include "platform/platform.hpp"

namespace corvid::platform {

bool hostProcessIsPrivileged() noexcept;

namespace {
// Relaxed order is enough, since the value stands alone and publishes no other data.
std::atomic<faults::PrivilegeOverride> privilegeOverride{faults::PrivilegeOverride::none};
} // namespace

bool processIsPrivileged() noexcept {
    switch (privilegeOverride.load(std::memory_order_relaxed)) {
    case faults::PrivilegeOverride::privileged:
        return true;
    case faults::PrivilegeOverride::unprivileged:
        return false;
    case faults::PrivilegeOverride::none:
        break;
    }
    return hostProcessIsPrivileged();
}

void faults::overridePrivilege(PrivilegeOverride value) noexcept {
    privilegeOverride.store(value, std::memory_order_relaxed);
}

} // namespace corvid::platform
