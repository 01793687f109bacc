/*
 * Gives a test a scratch directory of its own. The constructor claims a folder that did not exist
 * before, the writing methods place their relative names under that root and create missing
 * folders, and the destructor deletes the whole tree.
 */
#include "support/locale_tree.hpp"

#include <atomic>
#include <fstream>
#include <random>
#include <stdexcept>

namespace corvid::test {

LocaleTree::LocaleTree() {
    static std::atomic<unsigned> counter{0};
    std::random_device entropy;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = base / ("corvid-test-" + std::to_string(entropy()) + "-" + std::to_string(++counter));
        // create_directory returns false without throwing when the folder already exists, so a
        // name collision just moves on to the next candidate.
        if (std::filesystem::create_directory(candidate)) {
            root_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary locale tree");
}

LocaleTree::~LocaleTree() {
    // With the error_code overload, a file that cannot be deleted does not throw out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::filesystem::path LocaleTree::directory(std::string_view name) const {
    const auto path = root_ / std::filesystem::path(name);
    std::filesystem::create_directories(path);
    return path;
}

std::filesystem::path LocaleTree::write(std::string_view relative, std::string_view bytes) const {
    const auto path = root_ / std::filesystem::path(relative);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path;
}

std::string joinPath(std::initializer_list<std::string_view> pieces) {
    std::string joined;
    for (const auto piece : pieces) {
        // Leading empty pieces add no separator, but later ones do: "a", "", "b" gives two
        // separators in a row.
        if (!joined.empty()) {
            joined += separator;
        }
        joined += piece;
    }
    return joined;
}

} // namespace corvid::test
