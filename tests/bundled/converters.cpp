#include "converters.hpp"

#include <cerrno>
#include <iconv.h>
#include <algorithm>
#include <vector>

#include "corvid/iconv.h"

namespace corvid::bundled_test {
namespace {

// Inputs and outputs live in heap blocks of exactly their size, so that
// the sanitizers see a converter that reads or writes one byte too far. A
// block of no bytes is still a valid pointer (glibc insists on one).
struct ExactBuffers {
    ExactBuffers(std::string_view input, std::size_t outputSpace)
        : in(new char[input.size()]), out(new char[outputSpace]) {
        std::copy(input.begin(), input.end(), in.get());
    }
    std::unique_ptr<char[]> in;
    std::unique_ptr<char[]> out;
};

class CorvidConverter final : public Converter {
public:
    explicit CorvidConverter(IconvHandle handle) : handle_(handle) {}
    ~CorvidConverter() override { iconvClose(handle_); }

    Step convert(std::string_view input, std::size_t outputSpace) override {
        ExactBuffers buffers(input, outputSpace);
        char *in = buffers.in.get();
        char *out = buffers.out.get();
        auto inLeft = static_cast<std::uint32_t>(input.size());
        auto outLeft = static_cast<std::uint32_t>(outputSpace);
        const std::int32_t result = iConv(handle_, &in, &inLeft, &out, &outLeft);
        Step step;
        if (result == -1) {
            switch (iconvError()) {
            case ICONV_EILSEQ:
                step.stop = Stop::illegal;
                break;
            case ICONV_EINVAL:
                step.stop = Stop::incomplete;
                break;
            case ICONV_E2BIG:
                step.stop = Stop::full;
                break;
            default:
                step.stop = Stop::illegal;
                step.output = "unexpected error " + std::to_string(iconvError());
                return step;
            }
        }
        if (result != -1) {
            // The end of the input, as for glibc below: a converter with a
            // shift state writes what returns it to the initial state.
            std::uint32_t noInput = 0;
            if (iConv(handle_, nullptr, &noInput, &out, &outLeft) == -1) {
                step.stop = Stop::full;
            }
        }
        step.consumed = input.size() - inLeft;
        step.output.assign(buffers.out.get(), out);
        iConv(handle_, nullptr, nullptr, nullptr, nullptr); // back to the initial state
        return step;
    }

private:
    IconvHandle handle_;
};

class GlibcConverter final : public Converter {
public:
    explicit GlibcConverter(iconv_t handle) : handle_(handle) {}
    ~GlibcConverter() override { iconv_close(handle_); }

    Step convert(std::string_view input, std::size_t outputSpace) override {
        ExactBuffers buffers(input, outputSpace);
        char *in = buffers.in.get();
        char *out = buffers.out.get();
        std::size_t inLeft = input.size();
        std::size_t outLeft = outputSpace;
        const std::size_t result = iconv(handle_, &in, &inLeft, &out, &outLeft);
        Step step;
        if (result == static_cast<std::size_t>(-1)) {
            step.stop = errno == EILSEQ ? Stop::illegal : errno == EINVAL ? Stop::incomplete : Stop::full;
        } else {
            // The end of the input: a converter holding a character back
            // for composition writes it now.
            if (iconv(handle_, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) {
                step.stop = Stop::full;
            }
        }
        step.consumed = input.size() - inLeft;
        step.output.assign(buffers.out.get(), out);
        iconv(handle_, nullptr, nullptr, nullptr, nullptr); // back to the initial state
        return step;
    }

private:
    iconv_t handle_;
};

class MapConverter final : public Converter {
public:
    MapConverter(std::shared_ptr<const ReferenceMap> map, bool decoding) : map_(std::move(map)), decoding_(decoding) {}

    Step convert(std::string_view input, std::size_t outputSpace) override {
        Step step;
        const auto *bytes = reinterpret_cast<const unsigned char *>(input.data());
        const std::size_t unitSize = decoding_ ? 1 : 2;
        while (step.consumed + unitSize <= input.size()) {
            const std::size_t needed = decoding_ ? 2 : 1;
            int written = -1;
            if (decoding_) {
                if (const auto character = map_->toUcs2[bytes[step.consumed]]) {
                    written = *character;
                }
            } else {
                written = map_->byteOf[bytes[step.consumed] | bytes[step.consumed + 1] << 8];
            }
            // glibc's order: a byte the codeset leaves undefined, or a
            // surrogate, is refused even where no room is left; a character
            // the codeset lacks only once there is room for it.
            const bool surrogate = !decoding_ && bytes[step.consumed + 1] >= 0xD8 && bytes[step.consumed + 1] <= 0xDF;
            if (written < 0 && (decoding_ || surrogate)) {
                step.stop = Stop::illegal;
                return step;
            }
            if (step.output.size() + needed > outputSpace) {
                step.stop = Stop::full;
                return step;
            }
            if (written < 0) {
                step.stop = Stop::illegal;
                return step;
            }
            step.output += static_cast<char>(written & 0xFF);
            if (decoding_) {
                step.output += static_cast<char>(written >> 8);
            }
            step.consumed += unitSize;
        }
        if (step.consumed != input.size()) {
            step.stop = Stop::incomplete;
        }
        return step;
    }

private:
    std::shared_ptr<const ReferenceMap> map_;
    bool decoding_;
};

} // namespace

const char *stopName(Stop stop) {
    switch (stop) {
    case Stop::none:
        return "converted";
    case Stop::illegal:
        return "EILSEQ";
    case Stop::incomplete:
        return "EINVAL";
    case Stop::full:
        return "E2BIG";
    }
    return "?";
}

std::unique_ptr<Converter> openCorvid(const std::string &to, const std::string &from, int *error) {
    const IconvHandle handle = iconvOpen(to.c_str(), from.c_str());
    if (error != nullptr) {
        *error = handle == ICONV_INVALID_HANDLE ? iconvError() : 0;
    }
    if (handle == ICONV_INVALID_HANDLE) {
        return nullptr;
    }
    return std::make_unique<CorvidConverter>(handle);
}

std::unique_ptr<Converter> openGlibc(const std::string &to, const std::string &from) {
    const iconv_t handle = iconv_open(to.c_str(), from.c_str());
    if (handle == reinterpret_cast<iconv_t>(-1)) {
        return nullptr;
    }
    return std::make_unique<GlibcConverter>(handle);
}

std::unique_ptr<Converter> openReferenceMap(std::shared_ptr<const ReferenceMap> map, bool decoding) {
    return std::make_unique<MapConverter>(std::move(map), decoding);
}

} // namespace corvid::bundled_test
