#include "discovery/converter_modules.hpp"

#include <cstdint>
#include <cstring>

#include "discovery/open_observer.hpp"
#include "platform/platform.hpp"

namespace corvid {
namespace {

// The value "instantiate" returns is either a core or a function; its
// bytes 2 and 3 are read as a magic before anyone knows which. Reading them
// through memcpy keeps the read free of alignment and aliasing assumptions.
std::uint16_t headerField(const void *object, std::size_t offset) noexcept {
    std::uint16_t value = 0;
    std::memcpy(&value, static_cast<const unsigned char *>(object) + offset, sizeof value);
    return value;
}

bool hasMagic(const void *object) noexcept {
    return headerField(object, offsetof(ConverterHeader, magic)) == CORVID_CONVERTER_MAGIC;
}

bool hasKind(const void *object) noexcept {
    return headerField(object, offsetof(ConverterHeader, kind)) == CORVID_CONVERTER_KIND;
}

} // namespace

ConverterCore *findConverterModule(char *path, SecondLevelEntryCaller secondLevelEntry) noexcept {
    if (path == nullptr) {
        return nullptr;
    }
    void *entryValue = loadModuleEntry(path);
    if (entryValue != nullptr && hasMagic(entryValue)) {
        return static_cast<ConverterCore *>(entryValue); // kind is not examined here
    }
    ConverterCore *core = secondLevelEntry != nullptr ? secondLevelEntry(path, entryValue) : nullptr;
    if (core == nullptr && entryValue != nullptr) {
        reportOpenStep(OpenStep::moduleRefused, path);
    }
    return core;
}

void *loadModuleEntry(char *path) noexcept {
    platform::ModuleHandle module = platform::loadModule(path);
    if (module == nullptr) {
        // The caller's buffer has room for the suffix behind the path's NUL.
        const std::size_t firstLength = std::strlen(path);
        std::memcpy(path + firstLength, platform::moduleSuffix.data(), platform::moduleSuffix.size() + 1);
        module = platform::loadModule(path);
        if (module == nullptr) {
            OpenEvent event{OpenStep::moduleNotLoaded};
            event.subject = path;
            event.detail = std::string_view(path, firstLength);
            reportOpenEvent(event);
            return nullptr;
        }
    }
    const platform::ExportedFunction exported = platform::findExport(module, "instantiate");
    if (exported == nullptr) {
        reportOpenStep(OpenStep::moduleNoEntry, path);
        return nullptr; // the module stays loaded
    }
    void *entryValue = reinterpret_cast<ConverterInstantiateEntry>(exported)();
    if (entryValue == nullptr) {
        reportOpenStep(OpenStep::moduleRefused, path);
    }
    return entryValue;
}

ConverterCore *callSecondLevelEntry(char * /*path*/, void *entryValue) noexcept {
    if (entryValue == nullptr) {
        return nullptr;
    }
    // A data pointer turned into a function pointer: the module said so by
    // returning something that is not a core.
    auto entry = reinterpret_cast<ConverterSecondLevelEntry>(reinterpret_cast<std::uintptr_t>(entryValue));
    ConverterCore *core = entry();
    if (core != nullptr && hasMagic(core) && hasKind(core)) {
        return core;
    }
    return nullptr;
}

} // namespace corvid
