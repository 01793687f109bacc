#include "modules/test_modules.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "support/table_bytes.hpp"

namespace corvid::test {
namespace {

using InstantiateCounter = int (*)();

#if defined(_WIN32)
InstantiateCounter counterOf(const std::filesystem::path &path) {
    HMODULE module = GetModuleHandleA(path.string().c_str());
    return module == nullptr ? nullptr
                             : reinterpret_cast<InstantiateCounter>(GetProcAddress(module, "testModuleInstantiateCalls"));
}
#else
InstantiateCounter counterOf(const std::filesystem::path &path) {
    // RTLD_NOLOAD finds a loaded module without loading it; the reference
    // it adds is harmless, since test modules are never unloaded.
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    return module == nullptr ? nullptr : reinterpret_cast<InstantiateCounter>(dlsym(module, "testModuleInstantiateCalls"));
}
#endif

} // namespace

std::filesystem::path testModuleFile(std::string_view variant) {
    return std::filesystem::path(CORVID_TEST_MODULE_DIR) / (std::string(variant) + CORVID_TEST_MODULE_SUFFIX);
}

std::string_view moduleSuffix() { return CORVID_TEST_MODULE_SUFFIX; }

std::filesystem::path installTestModule(const std::filesystem::path &directory, std::string_view variant,
                                        std::string_view fileName) {
    const auto target = directory / "iconv" / std::filesystem::path(fileName);
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(testModuleFile(variant), target, std::filesystem::copy_options::overwrite_existing);
    return target;
}

std::string recordHex(std::string_view label, std::string_view tocode, std::string_view fromcode) {
    return toHex(std::string(label) + "|" + std::string(tocode) + "|" + std::string(fromcode));
}

bool moduleIsLoaded(const std::filesystem::path &path) {
#if defined(_WIN32)
    return GetModuleHandleA(path.string().c_str()) != nullptr;
#else
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    return module != nullptr;
#endif
}

int instantiateCalls(const std::filesystem::path &path) {
    const InstantiateCounter counter = counterOf(path);
    return counter == nullptr ? -1 : counter();
}

} // namespace corvid::test
