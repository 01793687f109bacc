/*
 * Runs character conversions through two interchangeable sessions, one on the library's iConv and
 * one on glibc's iconv, so that their results can be compared. A factory opens a conversion and
 * hands back a session that owns the handle; stream then drives either kind through the base
 * class, call by call, and ends with finish. The handle carries conversion state between calls, so
 * the calls for one text must come in order and without another text's in between.
 */
#include "unicode_streams.hpp"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <vector>

#include "corvid/iconv.h"

namespace corvid::bundled_test {
namespace {

// Heap blocks of exactly the input's and the room's size, so that the
// sanitizers see a byte read or written too far; new char[0] is still a
// valid pointer, as glibc insists.
struct Blocks {
    Blocks(std::string_view input, std::size_t room) : in(new char[input.size()]), out(new char[room]) {
        std::copy(input.begin(), input.end(), in.get());
    }
    std::unique_ptr<char[]> in;
    std::unique_ptr<char[]> out;
};

// Owns an open handle and closes it on destruction; the constructor doesn't check it, so
// corvidSession must rule out the invalid one first.
class CorvidSession final : public Session {
public:
    explicit CorvidSession(IconvHandle handle) : handle_(handle) {}
    ~CorvidSession() override { iconvClose(handle_); }

    CallResult call(std::string_view input, std::size_t room) override {
        Blocks blocks(input, room);
        char *in = blocks.in.get();
        char *out = blocks.out.get();
        // The library counts in 32 bits, so input and room must each fit in that.
        auto inLeft = static_cast<std::uint32_t>(input.size());
        auto outLeft = static_cast<std::uint32_t>(room);
        CallResult result;
        if (iConv(handle_, &in, &inLeft, &out, &outLeft) == -1) {
            result.error = iconvError();
        }
        result.consumed = input.size() - inLeft;
        // The call moves `out` past the last byte written, so the range from the block's start to
        // it is the output, on an error too.
        result.output.assign(blocks.out.get(), out);
        return result;
    }

    CallResult finish(std::size_t room) override {
        // At least one byte, so that data() is not null even for a room of 0; outLeft still tells
        // the true room.
        std::vector<char> block(std::max<std::size_t>(room, 1));
        char *out = block.data();
        auto outLeft = static_cast<std::uint32_t>(room);
        std::uint32_t noInput = 0;
        CallResult result;
        if (iConv(handle_, nullptr, &noInput, &out, &outLeft) == -1) {
            result.error = iconvError();
        }
        result.output.assign(block.data(), out);
        iConv(handle_, nullptr, nullptr, nullptr, nullptr);
        return result;
    }

private:
    IconvHandle handle_;
};

int libraryError(int error) {
    // Puts errno into the library's numbering so that both sessions' errors compare equal; any
    // other value comes back negated, as EBADF (9 on Linux) gives -9.
    return error == EILSEQ ? ICONV_EILSEQ : error == EINVAL ? ICONV_EINVAL : error == E2BIG ? ICONV_E2BIG : -error;
}

class GlibcSession final : public Session {
public:
    explicit GlibcSession(iconv_t handle) : handle_(handle) {}
    ~GlibcSession() override { iconv_close(handle_); }

    CallResult call(std::string_view input, std::size_t room) override {
        Blocks blocks(input, room);
        char *in = blocks.in.get();
        char *out = blocks.out.get();
        std::size_t inLeft = input.size();
        std::size_t outLeft = room;
        CallResult result;
        // Only -1 means failure: other values count irreversible conversions.
        if (iconv(handle_, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
            result.error = libraryError(errno);
        }
        result.consumed = input.size() - inLeft;
        result.output.assign(blocks.out.get(), out);
        return result;
    }

    CallResult finish(std::size_t room) override {
        std::vector<char> block(std::max<std::size_t>(room, 1));
        char *out = block.data();
        std::size_t outLeft = room;
        CallResult result;
        if (iconv(handle_, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) {
            result.error = libraryError(errno);
        }
        result.output.assign(block.data(), out);
        // With no output buffer iconv only resets, so the handle returns to its initial state even
        // if the call above ran out of room.
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        return result;
    }

private:
    iconv_t handle_;
};

} // namespace

std::unique_ptr<Session> corvidSession(const std::string &to, const std::string &from) {
    IconvHandle handle = iconvOpen(to.c_str(), from.c_str());
    return handle == ICONV_INVALID_HANDLE ? nullptr : std::make_unique<CorvidSession>(handle);
}

std::unique_ptr<Session> glibcSession(const std::string &to, const std::string &from) {
    iconv_t handle = iconv_open(to.c_str(), from.c_str());
    // iconv_open reports failure as -1 cast to the handle type, not as null.
    return handle == reinterpret_cast<iconv_t>(-1) ? nullptr : std::make_unique<GlibcSession>(handle);
}

std::string describe(const StreamResult &result) {
    std::string text = std::to_string(result.output.size()) + " bytes out";
    if (result.stop != 0) {
        text += ", error " + std::to_string(result.stop) + " at " + std::to_string(result.stopPosition);
    }
    return text;
}

// `pieceSize`, `room` and `unitSize` must be at least 1: the first moves the loop on, the second
// is doubled to grow, the third divides.
StreamResult stream(Session &session, std::string_view text, std::size_t pieceSize, std::size_t room,
                    std::size_t unitSize) {
    StreamResult result;
    std::size_t start = 0; // of the input not yet consumed
    std::size_t fed = 0;   // end of the pieces given so far
    while (fed < text.size()) {
        fed = std::min(text.size(), fed + pieceSize);
        std::size_t callRoom = room;
        for (;;) {
            // Offers everything from the first unconsumed byte. With 61 C3 A9 in pieces of 2, a
            // UTF-8 decoder takes 61 and leaves C3 (EINVAL), so the next call gets C3 A9.
            const CallResult call = session.call(text.substr(start, fed - start), callRoom);
            result.output += call.output;
            result.halfCharacter = result.halfCharacter || call.output.size() % unitSize != 0;
            start += call.consumed;
            if (call.error == ICONV_E2BIG) {
                const bool progress = call.consumed != 0 || !call.output.empty();
                // A room of 1 that can't hold a two-byte unit becomes 2; once a call gets on, the
                // next starts from 1 again.
                callRoom = progress ? room : 2 * callRoom;
                continue;
            }
            if (call.error == ICONV_EINVAL || call.error == 0) {
                break;
            }
            result.stop = call.error;
            result.stopPosition = start;
            // The output is dropped; the call is for its reset, so the session can take another
            // text.
            session.finish(64);
            return result;
        }
    }
    const CallResult end = session.finish(64);
    result.output += end.output;
    // Bytes still waiting for a next piece when none is left: 61 C3 alone ends with start 1 of 2,
    // hence EINVAL at 1.
    if (start != text.size()) {
        result.stop = ICONV_EINVAL;
        result.stopPosition = start;
    }
    return result;
}

} // namespace corvid::bundled_test
