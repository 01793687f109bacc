/*
 * Runs a caller's function under one exclusive process-wide lock; a nested call from work would
 * deadlock.
 */
#include <windows.h>

#include "platform/platform.hpp"

namespace corvid::platform {
namespace {
SRWLOCK processLock = SRWLOCK_INIT;
} // namespace

void runSerialised(void (*work)(void *context), void *context) noexcept {
    AcquireSRWLockExclusive(&processLock);
    work(context);
    ReleaseSRWLockExclusive(&processLock);
}

} // namespace corvid::platform
