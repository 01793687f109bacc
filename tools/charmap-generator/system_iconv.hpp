// The build machine's iconv(3), asked about one short input at a time: the
// one home for the generator's questions to glibc (byte maps, multi-byte
// maps, graphic sets and compositions that the system has no charmap of).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace charmapgen {

class SystemIconv {
public:
    SystemIconv(const std::string &to, const std::string &from);
    ~SystemIconv();
    SystemIconv(const SystemIconv &) = delete;
    SystemIconv &operator=(const SystemIconv &) = delete;

    bool opened() const noexcept;

    enum class Outcome { converted, invalid, incomplete };

    // `input` converted in one call and the reset that ends the text (the
    // way back to the initial state written out), then the descriptor put
    // back to its initial state. `output` holds what was written (up to 64
    // bytes); `incomplete` is glibc waiting for more at the input's end.
    Outcome convert(std::string_view input, std::vector<std::uint8_t> &output);

    // The output of a converted input as a string, or empty.
    std::string convertWhole(std::string_view input);

private:
    void *handle_;
};

// UCS-4LE bytes as code points, and back.
std::vector<std::uint32_t> codePointsOfUcs4(const std::vector<std::uint8_t> &ucs4);
std::string ucs4Of(const std::vector<std::uint32_t> &codePoints);

} // namespace charmapgen
