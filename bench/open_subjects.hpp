// The opens whose cost the benchmark measures: this library's table in the
// first search directory, a module found through an alias list, a chain
// through UCS-2, and glibc's and ICU's opens of the same conversions.
#pragma once

#include <span>
#include <string_view>

namespace corvid::bench {

struct OpenSubject {
    const char *key;   // on the command line of the probe processes
    const char *label; // in the report
    void *(*open)();
    void (*close)(void *);
    bool needsBundledLocale;
    bool needsIcu;
};

std::span<const OpenSubject> openSubjects();
const OpenSubject *findOpenSubject(std::string_view key);

} // namespace corvid::bench
