// The benchmark's own locale directory: a fresh temporary tree with the two
// table files it converts through, removed when the run ends.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace corvid::bench {

// The 288 bytes of a table file: type, invalidFlag, invalidMarker,
// substituteFlag, substituteByte, substituteMarker, 26 reserved bytes, then
// the 256-byte map.
struct TableFileSpec {
    char type = 's';
    std::uint8_t invalidFlag = 0;
    std::uint8_t invalidMarker = 0;
    std::uint8_t substituteFlag = 0;
    std::uint8_t substituteByte = 0;
    std::uint8_t substituteMarker = 0;
    std::array<std::uint8_t, 256> map{};
};

std::string tableFileBytes(const TableFileSpec &fields);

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
