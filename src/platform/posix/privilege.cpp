#if defined(__linux__)
#include <sys/auxv.h>
#else
#include <unistd.h>
#endif

namespace corvid::platform {

// The kernel's own verdict: AT_SECURE is set for setuid, setgid and
// file-capability executables, the cases in which the C library too
// ignores environment variables that choose code to load.
bool hostProcessIsPrivileged() noexcept {
#if defined(__linux__)
    return getauxval(AT_SECURE) != 0;
#else
    return issetugid() != 0;
#endif
}

} // namespace corvid::platform
