// The test converter modules of this folder (test_module.c, built once per
// variant by CMakeLists.txt) and what their descriptors write.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvid::test {

// The built file of a variant, e.g. "direct_core".
std::filesystem::path testModuleFile(std::string_view variant);

// The host's module suffix (".so", ".dll"), which the loader's second attempt appends.
std::string_view moduleSuffix();

// Copies a variant into directory/iconv/fileName and returns the copy's path.
std::filesystem::path installTestModule(const std::filesystem::path &directory, std::string_view variant,
                                        std::string_view fileName);

// What a variant's exec writes, "label|tocode|fromcode", in the probe's hex.
std::string recordHex(std::string_view label, std::string_view tocode, std::string_view fromcode);

// Whether the module file at `path` is loaded into this process (without loading it).
bool moduleIsLoaded(const std::filesystem::path &path);

// What the loaded module's testModuleInstantiateCalls() says; -1 when it is
// not loaded or has no such export.
int instantiateCalls(const std::filesystem::path &path);

// A fixture's name as a GoogleTest case name (letters and digits only).
std::string testNameOf(std::string_view fixture);

} // namespace corvid::test
