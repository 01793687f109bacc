// Reading a whole gzip-compressed file (the charmaps) into memory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace charmapgen {

// The decompressed bytes, or nothing when the file cannot be read or is no
// valid gzip stream (zlib passes plain files through unchanged).
// With `limit`, stops after that many bytes (for a look at the header).
std::optional<std::string> readGzipFile(const std::filesystem::path &path,
                                        std::size_t limit = static_cast<std::size_t>(-1));

} // namespace charmapgen
