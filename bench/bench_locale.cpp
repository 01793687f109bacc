/*
 * Keeps a uniquely named directory for the life of one object: the constructor makes it, write
 * puts files below searchDirectory, and the destructor deletes the whole tree.
 */
#include "bench_locale.hpp"

#include <cstdlib>
#include <fstream>

#include "failure.hpp"

namespace corvid::bench {

TemporaryLocaleTree::TemporaryLocaleTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvid-bench-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern then holds the real name.
    if (mkdtemp(pattern.data()) == nullptr) {
        fail("cannot make a temporary directory from " + pattern);
    }
    root_ = pattern;
}

TemporaryLocaleTree::~TemporaryLocaleTree() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

void TemporaryLocaleTree::write(const std::string &relative, const std::string &bytes) const {
    const std::filesystem::path path = searchDirectory() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        fail("cannot write " + path.string());
    }
}

} // namespace corvid::bench
