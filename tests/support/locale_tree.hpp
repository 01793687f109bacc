// A locale directory tree in a fresh temporary folder, removed afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvid::test {

class LocaleTree {
public:
    LocaleTree();
    ~LocaleTree();
    LocaleTree(const LocaleTree &) = delete;
    LocaleTree &operator=(const LocaleTree &) = delete;

    // The tree's root, in the host's own form (a Windows path under Wine).
    const std::filesystem::path &root() const { return root_; }
    std::string rootText() const { return root_.string(); }

    // A subdirectory (created) that can serve as one search directory.
    std::filesystem::path directory(std::string_view name) const;

    // Writes `bytes` to root/relative, creating the folders on the way.
    std::filesystem::path write(std::string_view relative, std::string_view bytes) const;

private:
    std::filesystem::path root_;
};

// The host's directory separator, for paths written in tests.
inline constexpr char separator = std::filesystem::path::preferred_separator;

// Joins "a", "b", "c" with the host's separator.
std::string joinPath(std::initializer_list<std::string_view> pieces);

} // namespace corvid::test
