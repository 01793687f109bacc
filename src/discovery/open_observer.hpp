// A seam through which a diagnostic tool can watch what an open tries. The
// library itself never installs an observer; without one, each report costs
// a load and a branch.
//
// Every event says what happened, where (which of a directory's four sources)
// and, when the step ends the search, with which error number, so that a
// reader can tell the whole story from the events alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvid {

enum class OpenStep {
    conversionName,    // subject: the conversion name
    aliasKey,          // subject: the alias key
    searchDirectory,   // subject: the directory, empty when it is longer than the open can hold;
                       // length: its length; limit: the longest path the length rule allows
    lengthRuleRefused, // subject: the conversion name; directory, folder: what precedes it;
                       // length, limit: the path's length and the rule's; ends with ENAMETOOLONG
    moduleNotLoaded,   // subject: the module path with the module suffix; detail: the path
                       // without it (both attempts failed)
    moduleNoEntry,     // subject: the module path; no "instantiate"
    moduleRefused,     // subject: the module path; no acceptable core
    moduleFound,       // subject: the module path
    aliasListMissing,  // subject: the list path (behind the directory)
    aliasNotListed,    // subject: the alias key; detail: the list path
    aliasListed,       // subject: the value; detail: the list path
    aliasPathTooLong,  // subject: the value; folder, length, limit as for the length rule;
                       // ends with ENAMETOOLONG
    modifierRefused,   // subject: the modifier; detail: the module path; ends with EINVAL
    initFailed,        // subject: the module path
    tableMissing,      // subject: the table path
    notATable,         // subject: the table path
    tableRefused,      // subject: the table path; reason: a modifier (EINVAL) or no memory (ENOMEM)
    tableOpened,       // subject: the table path
    searchExhausted,   // subject: empty; ends with EINVAL
    ucs2NoFallback,    // subject: the name that is a UCS-2 name
    universalFallback, // subject: empty; the chain through UCS-2 is tried
    chainFirstHalf,    // subject: the source codeset; its open to UCS-2 follows
    chainSecondHalf,   // subject: the target codeset; its open from UCS-2 follows
    openSucceeded,     // subject: the chosen module or table path, empty for the chain
    openFailed,        // subject: empty
};

// Where in a directory the open is when it reports a step.
enum class OpenSource : std::uint8_t {
    none,        // outside the four sources of a directory
    module,      // DIR/iconv/NAME (then with the module suffix)
    moduleAlias, // the module that DIR/iconv/iconv.lst names
    table,       // DIR/iconvTab/NAME
    tableAlias,  // the table that DIR/iconvTab/iconv.lst names
    chain,       // the chain through UCS-2
};

// Why a step refused, where the step alone does not say.
enum class OpenReason : std::uint8_t { none, modifier, outOfMemory };

struct OpenEvent {
    OpenStep step;
    OpenSource source = OpenSource::none;
    std::string_view subject{};
    std::string_view detail{};
    std::string_view directory{}; // the search directory of a length rule
    std::string_view folder{};    // the folder between the directory and the file name
    std::size_t length = 0;
    std::size_t limit = 0;
    std::int32_t endsWith = 0; // the error number the step ends the search with; 0 when it goes on
    OpenReason reason = OpenReason::none;
};

class OpenObserver {
public:
    virtual void observe(const OpenEvent &event) noexcept = 0;

protected:
    ~OpenObserver() = default;
};

// Process-wide; for single-threaded tools. Null removes the observer.
void setOpenObserver(OpenObserver *observer) noexcept;

namespace detail {
extern OpenObserver *currentOpenObserver;
}

inline bool openIsObserved() noexcept { return detail::currentOpenObserver != nullptr; }

inline void reportOpenEvent(const OpenEvent &event) noexcept {
    if (detail::currentOpenObserver != nullptr) {
        detail::currentOpenObserver->observe(event);
    }
}

inline void reportOpenStep(OpenStep step, std::string_view subject = {},
                           OpenSource source = OpenSource::none) noexcept {
    if (detail::currentOpenObserver != nullptr) {
        OpenEvent event{step};
        event.subject = subject;
        event.source = source;
        detail::currentOpenObserver->observe(event);
    }
}

} // namespace corvid
