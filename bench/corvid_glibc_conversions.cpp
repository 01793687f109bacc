// This library through its four exported functions, glibc's iconv, and memcpy.
#include <cerrno>
#include <cstring>
#include <iconv.h>

#include "conversions.hpp"
#include "corvid/iconv.h"
#include "failure.hpp"

namespace corvid::bench {
namespace {

// The arguments come target first but the label reads in the direction of the conversion:
// pair("UTF-8", "CP1252") gives "CP1252 -> UTF-8".
std::string pair(const std::string &to, const std::string &from) { return from + " -> " + to; }

// Owns one handle from construction to destruction. Copying is deleted because two objects would
// close the same handle.
class CorvidConversion final : public Conversion {
  public:
    CorvidConversion(const std::string &to, const std::string &from)
        : handle_(iconvOpen(to.c_str(), from.c_str())), name_(pair(to, from)) {
        // fail ends the process, so an object that finishes construction holds a valid handle and
        // the other methods need not test it.
        if (handle_ == ICONV_INVALID_HANDLE) {
            fail("iconvOpen " + name_ + " failed with error " + std::to_string(iconvError()));
        }
    }
    ~CorvidConversion() override {
        if (iconvClose(handle_) != 0) {
            fail("iconvClose " + name_ + " failed with error " + std::to_string(iconvError()));
        }
    }
    CorvidConversion(const CorvidConversion &) = delete;
    CorvidConversion &operator=(const CorvidConversion &) = delete;

    std::size_t convert(const std::uint8_t *in, std::size_t n, std::uint8_t *out, std::size_t space) override {
        // iConv takes the input as a char **, so the const has to be cast away; the local pointers
        // also keep the caller's own from being moved.
        char *input = reinterpret_cast<char *>(const_cast<std::uint8_t *>(in));
        char *output = reinterpret_cast<char *>(out);
        // The lengths are passed as 32-bit numbers, so n and space must each be below 4 GiB; a
        // larger value would lose its upper bits.
        auto inLeft = static_cast<std::uint32_t>(n);
        auto outLeft = static_cast<std::uint32_t>(space);
        // Each buffer is a text of its own: a stateful converter (a
        // byte-order mark read and written) starts it afresh.
        iConv(handle_, nullptr, nullptr, nullptr, nullptr);
        const std::int32_t result = iConv(handle_, &input, &inLeft, &output, &outLeft);
        // The input is valid, so all of it must be consumed; the count of
        // substitutions is checked with the output bytes when a case is set up.
        if (result < 0 || inLeft != 0) {
            fail("iConv " + name_ + " returned " + std::to_string(result) + " with " + std::to_string(inLeft) +
                 " bytes left, error " + std::to_string(iconvError()));
        }
        // outLeft starts at the full space and is counted down: with 100 bytes of space and 30
        // left, 70 were written.
        return space - outLeft;
    }

  private:
    IconvHandle handle_;
    std::string name_;
};

// Does the same steps per call as CorvidConversion, a reset and then one conversion, so that the
// two timings cover like work.
class GlibcConversion final : public Conversion {
  public:
    GlibcConversion(const std::string &to, const std::string &from)
        : descriptor_(iconv_open(to.c_str(), from.c_str())), name_(pair(to, from)) {
        // iconv_open reports failure as -1 cast to iconv_t, so a test for null would miss it.
        if (descriptor_ == reinterpret_cast<iconv_t>(-1)) {
            fail("iconv_open " + name_ + ": " + std::strerror(errno));
        }
    }
    ~GlibcConversion() override {
        if (iconv_close(descriptor_) != 0) {
            fail("iconv_close " + name_ + ": " + std::strerror(errno));
        }
    }
    GlibcConversion(const GlibcConversion &) = delete;
    GlibcConversion &operator=(const GlibcConversion &) = delete;

    std::size_t convert(const std::uint8_t *in, std::size_t n, std::uint8_t *out, std::size_t space) override {
        char *input = reinterpret_cast<char *>(const_cast<std::uint8_t *>(in));
        char *output = reinterpret_cast<char *>(out);
        std::size_t inLeft = n;
        std::size_t outLeft = space;
        iconv(descriptor_, nullptr, nullptr, nullptr, nullptr); // a text of its own, as above
        const std::size_t result = iconv(descriptor_, &input, &inLeft, &output, &outLeft);
        // Any result other than -1 counts characters converted irreversibly and is no error, which
        // is why it is not compared with zero.
        if (result == static_cast<std::size_t>(-1) || inLeft != 0) {
            fail("iconv " + name_ + ": " + std::strerror(errno));
        }
        return space - outLeft;
    }

  private:
    iconv_t descriptor_;
    std::string name_;
};

class MemcpyConversion final : public Conversion {
  public:
    std::size_t convert(const std::uint8_t *in, std::size_t n, std::uint8_t *out, std::size_t space) override {
        // memcpy knows nothing of the output's size, so the bound that the converters receive as a
        // parameter has to be tested here.
        if (space < n) {
            fail("memcpy: output too small");
        }
        std::memcpy(out, in, n);
        return n;
    }
};

} // namespace

std::unique_ptr<Conversion> openCorvid(const std::string &to, const std::string &from) {
    return std::make_unique<CorvidConversion>(to, from);
}

std::unique_ptr<Conversion> openGlibc(const std::string &to, const std::string &from) {
    return std::make_unique<GlibcConversion>(to, from);
}

std::unique_ptr<Conversion> openMemcpy() { return std::make_unique<MemcpyConversion>(); }

// The caller owns the returned handle and gives it back once to closeCorvidHandle. It travels as
// void *, so callers need not see the library's own handle type.
void *openCorvidHandle(const char *to, const char *from) {
    const IconvHandle handle = iconvOpen(to, from);
    if (handle == ICONV_INVALID_HANDLE) {
        fail(std::string("iconvOpen ") + from + " -> " + to + " failed with error " + std::to_string(iconvError()));
    }
    return handle;
}

void closeCorvidHandle(void *handle) {
    if (iconvClose(static_cast<IconvHandle>(handle)) != 0) {
        fail("iconvClose failed with error " + std::to_string(iconvError()));
    }
}

// glibc's iconv_t is itself a void *, so the descriptor is returned without a cast;
// closeGlibcHandle must receive it once.
void *openGlibcHandle(const char *to, const char *from) {
    const iconv_t descriptor = iconv_open(to, from);
    if (descriptor == reinterpret_cast<iconv_t>(-1)) {
        fail(std::string("iconv_open ") + from + " -> " + to + ": " + std::strerror(errno));
    }
    return descriptor;
}

void closeGlibcHandle(void *handle) {
    if (iconv_close(static_cast<iconv_t>(handle)) != 0) {
        fail(std::string("iconv_close: ") + std::strerror(errno));
    }
}

// The inner call opens and the outer one closes. A failed open ends the process in fail, so the
// close is not reached with a bad handle.
void openAndCloseCorvid(const char *to, const char *from) { closeCorvidHandle(openCorvidHandle(to, from)); }
void openAndCloseGlibc(const char *to, const char *from) { closeGlibcHandle(openGlibcHandle(to, from)); }
void openAndCloseIcu(const char *to, const char *from) { closeIcuHandles(openIcuHandles(to, from)); }

} // namespace corvid::bench
