// Byte buffers for the kernel tests: exactly n bytes that end where their
// heap block ends, starting at a chosen offset from a 64-byte boundary, so
// that AddressSanitizer reports a kernel that reads or writes one byte past
// the end, and every alignment of a vector load can be reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace corvid::test {

class AlignedBytes {
  public:
    static constexpr std::size_t boundary = 64;

    AlignedBytes(std::size_t size, std::size_t alignment)
        : block_(static_cast<std::uint8_t *>(::operator new (alignment + size, std::align_val_t{boundary}))),
          data_(block_ + alignment), size_(size) {}
    ~AlignedBytes() { ::operator delete (block_, std::align_val_t{boundary}); }
    AlignedBytes(const AlignedBytes &) = delete;
    AlignedBytes &operator=(const AlignedBytes &) = delete;

    std::uint8_t *data() { return data_; }
    const std::uint8_t *data() const { return data_; }
    std::size_t size() const { return size_; }
    std::uint8_t &operator[](std::size_t i) { return data_[i]; }
    std::uint8_t operator[](std::size_t i) const { return data_[i]; }

  private:
    std::uint8_t *block_;
    std::uint8_t *data_;
    std::size_t size_;
};

} // namespace corvid::test
