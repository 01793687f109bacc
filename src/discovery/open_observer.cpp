/*
 * Keeps one unowned observer pointer, which the inline report functions test first.
 */
#include "discovery/open_observer.hpp"

namespace corvid {

namespace detail {
OpenObserver *currentOpenObserver = nullptr;
}

void setOpenObserver(OpenObserver *observer) noexcept { detail::currentOpenObserver = observer; }

} // namespace corvid
