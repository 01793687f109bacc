// A seam through which a diagnostic tool can watch what an open tries. The
// library itself never installs an observer; without one, each report costs
// a load and a branch.
#pragma once

#include <string_view>

namespace corvid {

enum class OpenStep {
    conversionName,    // subject: the conversion name
    aliasKey,          // subject: the alias key
    searchDirectory,   // subject: the directory
    lengthRuleRefused, // subject: the directory; the search ends with ENAMETOOLONG
    moduleNotLoaded,   // subject: the module path (both attempts failed)
    moduleNoEntry,     // subject: the module path; no "instantiate"
    moduleRefused,     // subject: the module path; no acceptable core
    moduleFound,       // subject: the module path
    aliasListMissing,  // subject: the list path
    aliasNotListed,    // subject: the alias key
    aliasListed,       // subject: the value
    aliasPathTooLong,  // subject: the value; the search ends with ENAMETOOLONG
    modifierRefused,   // subject: the modifier; the search ends with EINVAL
    initFailed,        // subject: the module path
    tableMissing,      // subject: the table path
    notATable,         // subject: the table path
    tableRefused,      // subject: the table path; ENOMEM or EINVAL ends the search
    tableOpened,       // subject: the table path
    searchExhausted,   // subject: empty
    ucs2NoFallback,    // subject: the name that is a UCS-2 name
    universalFallback, // subject: empty; the chain through UCS-2 is tried
    openSucceeded,     // subject: empty
    openFailed,        // subject: empty
};

class OpenObserver {
public:
    virtual void observe(OpenStep step, std::string_view subject) noexcept = 0;

protected:
    ~OpenObserver() = default;
};

// Process-wide; for single-threaded tools. Null removes the observer.
void setOpenObserver(OpenObserver *observer) noexcept;

namespace detail {
extern OpenObserver *currentOpenObserver;
}

inline void reportOpenStep(OpenStep step, std::string_view subject = {}) noexcept {
    if (detail::currentOpenObserver != nullptr) {
        detail::currentOpenObserver->observe(step, subject);
    }
}

} // namespace corvid
