/*
 * Copies built module variants into test directories, predicts the text their descriptors write,
 * and asks the running process about modules it may have loaded. A test installs a variant, has it
 * loaded, then passes the returned path to the queries. These look the module up without loading
 * it, so a query cannot itself make a module appear loaded.
 */
#include "modules/test_modules.hpp"

#include <cctype>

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
// GetModuleHandleA, like LoadLibraryA, appends ".dll" to a file name without
// an extension unless the name ends in "."; test modules often have none.
HMODULE loadedModule(const std::filesystem::path &path) {
    std::string name = path.string();
    if (!path.has_extension()) {
        name += '.';
    }
    return GetModuleHandleA(name.c_str());
}

InstantiateCounter counterOf(const std::filesystem::path &path) {
    HMODULE module = loadedModule(path);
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
    // Overwriting lets a test put another variant under a name already in use; without this option
    // an existing target makes copy_file throw.
    std::filesystem::copy_file(testModuleFile(variant), target, std::filesystem::copy_options::overwrite_existing);
    return target;
}

std::string recordHex(std::string_view label, std::string_view tocode, std::string_view fromcode) {
    // Label "a" with tocode "b" and an empty fromcode gives "a|b|", hex 617c627c: an empty name
    // keeps its bar.
    return toHex(std::string(label) + "|" + std::string(tocode) + "|" + std::string(fromcode));
}

bool moduleIsLoaded(const std::filesystem::path &path) {
#if defined(_WIN32)
    return loadedModule(path) != nullptr;
#else
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    return module != nullptr;
#endif
}

int instantiateCalls(const std::filesystem::path &path) {
    const InstantiateCounter counter = counterOf(path);
    // -1 stays apart from 0, which a loaded module reports while its entry has not run yet.
    return counter == nullptr ? -1 : counter();
}

std::string testNameOf(std::string_view fixture) {
    std::string name;
    for (const char byte : fixture) {
        // The cast matters where char is signed: isalnum is undefined for negative values other
        // than EOF. Both "a-1" and "a1" become "a1", so fixtures that differ just in punctuation
        // get the same name.
        if (std::isalnum(static_cast<unsigned char>(byte))) {
            name += byte;
        }
    }
    return name;
}

} // namespace corvid::test
