#include <atomic>

#include "platform/platform.hpp"

namespace corvid::platform {
namespace {

// One record, so that a listener and its context are always seen together.
struct ListenerRecord {
    ModuleLoadFailureListener listener;
    void *context;
};

// Atomic because loads happen on any thread, even though only a
// single-threaded tool ever installs a listener.
std::atomic<const ListenerRecord *> installedListener{nullptr};
ListenerRecord listenerStorage{};

} // namespace

void setModuleLoadFailureListener(ModuleLoadFailureListener listener, void *context) noexcept {
    if (listener == nullptr) {
        installedListener.store(nullptr, std::memory_order_release);
        return;
    }
    listenerStorage = {listener, context};
    installedListener.store(&listenerStorage, std::memory_order_release);
}

bool moduleLoadFailureListened() noexcept { return installedListener.load(std::memory_order_acquire) != nullptr; }

void reportModuleLoadFailure(const ModuleLoadFailure &failure) noexcept {
    if (const ListenerRecord *record = installedListener.load(std::memory_order_acquire)) {
        record->listener(failure, record->context);
    }
}

} // namespace corvid::platform
