// The benchmark's own locale directory: a fresh temporary tree with the two
// table files it converts through, removed when the run ends.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "table_file_bytes.hpp"

namespace corvid::bench {

using TableFileSpec = tablefile::Fields;

inline std::string tableFileBytes(const TableFileSpec &fields) { return tablefile::bytesOf(fields); }

class TemporaryLocaleTree {
  public:
    TemporaryLocaleTree();
    ~TemporaryLocaleTree();
    TemporaryLocaleTree(const TemporaryLocaleTree &) = delete;
    TemporaryLocaleTree &operator=(const TemporaryLocaleTree &) = delete;

    const std::filesystem::path &root() const { return root_; }
    // The search directory the tables lie in.
    std::filesystem::path searchDirectory() const { return root_ / "locale"; }

    // Writes `bytes` under the search directory, creating folders on the way.
    void write(const std::string &relative, const std::string &bytes) const;

  private:
    std::filesystem::path root_;
};

} // namespace corvid::bench
