// The converters the benchmark sets side by side, behind one call: convert
// a whole buffer, checking every return value, and say how many bytes came
// out. memcpy stands in as the floor any conversion pays for touching the
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace corvid::bench {

class Conversion {
  public:
    virtual ~Conversion() = default;
    // Converts all n input bytes into `out` (room for `space` bytes) and
    // returns the number written; stops the benchmark on any failure.
    virtual std::size_t convert(const std::uint8_t *in, std::size_t n, std::uint8_t *out, std::size_t space) = 0;
};

// Names as each library spells them; codesets are given target first, as
// iconv_open takes them.
std::unique_ptr<Conversion> openCorvid(const std::string &to, const std::string &from);
std::unique_ptr<Conversion> openGlibc(const std::string &to, const std::string &from);
std::unique_ptr<Conversion> openMemcpy();

// ICU's pair of converters through its UTF-16 pivot; null when this build
// has no ICU.
std::unique_ptr<Conversion> openIcu(const std::string &to, const std::string &from);
bool haveIcu();
std::string icuVersion();

// One open and one close of a conversion, for the cost of opening: checked,
// and with nothing else around them.
void openAndCloseCorvid(const char *to, const char *from);
void openAndCloseGlibc(const char *to, const char *from);
void openAndCloseIcu(const char *to, const char *from);

// Split in two, for counting the system calls of each half.
void *openCorvidHandle(const char *to, const char *from);
void closeCorvidHandle(void *handle);
void *openGlibcHandle(const char *to, const char *from);
void closeGlibcHandle(void *handle);
void *openIcuHandles(const char *to, const char *from);
void closeIcuHandles(void *handles);

} // namespace corvid::bench
