// The Unicode oracle's callers: a conversion driven as an application
// drives one, in pieces of input and with a given output room, through the
// library or through glibc's iconv(3), and what came of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace corvid::bundled_test {

// One conversion call's raw outcome.
struct CallResult {
    int error = 0; // 0, or EILSEQ / EINVAL / E2BIG as the library numbers them
    std::size_t consumed = 0;
    std::string output;
};

class Session {
public:
    virtual ~Session() = default;
    // One call on `input` with exactly `room` bytes of output space, both
    // in heap blocks of exactly that size.
    virtual CallResult call(std::string_view input, std::size_t room) = 0;
    // The end of the text: what returns the target to its initial state,
    // into `room` bytes; then back to the initial state on both sides.
    virtual CallResult finish(std::size_t room) = 0;
};

std::unique_ptr<Session> corvidSession(const std::string &to, const std::string &from);
std::unique_ptr<Session> glibcSession(const std::string &to, const std::string &from);

// What a whole text came to: the output, and where it stopped (EILSEQ at
// a byte, or EINVAL for input left over at the end), if it did.
struct StreamResult {
    std::string output;
    int stop = 0;
    std::size_t stopPosition = 0;
    bool halfCharacter = false; // some call's output ended inside a character (see wholeUnits)
    bool operator==(const StreamResult &other) const {
        return output == other.output && stop == other.stop && stopPosition == other.stopPosition;
    }
};

std::string describe(const StreamResult &result);

// Feeds `text` in pieces of `pieceSize` bytes (the last one shorter), each
// call with `room` bytes of output; a call that can make no progress gets
// twice the room until it does, as a caller grows its buffer. Input a call
// leaves (E2BIG, EINVAL) goes into the next call with the next piece. The
// output of each call must be a whole number of `unitSize`-byte units.
StreamResult stream(Session &session, std::string_view text, std::size_t pieceSize, std::size_t room,
                    std::size_t unitSize = 1);

} // namespace corvid::bundled_test
