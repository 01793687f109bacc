// Converter modules: shared libraries that export "instantiate".
#pragma once

#include "corvid/converter.h"

namespace corvid {

// Takes the module path and the value "instantiate" returned; gives a core or null.
using SecondLevelEntryCaller = ConverterCore *(*)(char *path, void *entryValue);

// A usable core from the module at `path`, or null. `path` lies in a buffer
// with room for the module suffix behind its NUL: the second load attempt
// appends it in place.
ConverterCore *findConverterModule(char *path, SecondLevelEntryCaller secondLevelEntry) noexcept;

// Loads the module (by the path, then with the suffix appended) and returns
// what its "instantiate" returns, or null.
void *loadModuleEntry(char *path) noexcept;

// Treats `entryValue` as a ConverterSecondLevelEntry: its result is accepted
// with magic and kind both right.
ConverterCore *callSecondLevelEntry(char *path, void *entryValue) noexcept;

} // namespace corvid
