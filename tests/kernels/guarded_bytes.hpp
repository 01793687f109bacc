// Bytes with an inaccessible page right behind their last byte or right in
// front of their first: a kernel that touches one byte outside them faults,
// even with a masked vector store that AddressSanitizer does not see.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvid::test {

class GuardedBytes {
  public:
    enum class Guard { behind, inFront };

    // Up to one page of bytes. Check usable() first: a host without page
    // protection gives none.
    GuardedBytes(std::size_t size, Guard guard);
    ~GuardedBytes();
    GuardedBytes(const GuardedBytes &) = delete;
    GuardedBytes &operator=(const GuardedBytes &) = delete;

    bool usable() const { return data_ != nullptr; }
    std::uint8_t *data() { return data_; }
    std::size_t size() const { return size_; }

  private:
    void *mapping_ = nullptr;
    std::size_t mappingSize_ = 0;
    std::uint8_t *data_ = nullptr;
    std::size_t size_ = 0;
};

// Runs `call(in, inSize, out, room)` with the input copied into guarded
// bytes and an output room of guarded bytes, both guarded on the same
// side; false when the host gives no guarded bytes.
template <class Call>
bool callAtGuards(const std::vector<std::uint8_t> &input, std::size_t room, GuardedBytes::Guard guard, Call call) {
    GuardedBytes in(input.size(), guard);
    GuardedBytes out(room, guard);
    if (!in.usable() || !out.usable()) {
        return false;
    }
    std::copy(input.begin(), input.end(), in.data());
    call(in.data(), input.size(), out.data(), room);
    return true;
}

} // namespace corvid::test
