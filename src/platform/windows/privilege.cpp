namespace corvid::platform {

// Windows has no setuid executables: a process's environment is its user's own.
bool hostProcessIsPrivileged() noexcept { return false; }

} // namespace corvid::platform
