/*
 * Runs a caller's function under one process-wide mutex. The mutex is not recursive, so work must
 * not call runSerialised.
 */
#include <pthread.h>

#include "platform/platform.hpp"

namespace corvid::platform {
namespace {
pthread_mutex_t processLock = PTHREAD_MUTEX_INITIALIZER;
} // namespace

void runSerialised(void (*work)(void *context), void *context) noexcept {
    pthread_mutex_lock(&processLock);
    work(context);
    pthread_mutex_unlock(&processLock);
}

} // namespace corvid::platform
