// The portable fast paths of the direct conversions: ASCII eight bytes at
// a time where the codeset keeps ASCII, and every other character through
// the per-codeset tables, one store of four bytes for its UTF-8 form.
#include "singlebyte_direct.hpp"
#include "singlebyte_kernels.hpp"
#include "singlebyte_plain.hpp"

namespace corvid::bundled {
namespace {

// ASCII, eight bytes at a time while both sides have room for eight.
void copyAsciiBlocks(ExecArguments &call) noexcept {
    while (call.inEnd - call.in >= 8 && call.outSpace >= 8 && (load8(call.in) & asciiBytes) == 0) {
        std::memcpy(call.out, call.in, 8);
        call.in += 8;
        call.out += 8;
        call.outSpace -= 8;
    }
}

} // namespace

// One byte through the table, or false where the plain step must decide.
bool expandOne(const DirectTables &tables, ExecArguments &call) noexcept {
    const std::uint32_t form = tables.utf8Of[*call.in];
    const std::size_t length = form >> utf8LengthShift;
    if (length == 0 || call.outSpace < length) {
        return false;
    }
    call.out[0] = static_cast<std::uint8_t>(form);
    if (length > 1) {
        call.out[1] = static_cast<std::uint8_t>(form >> 8);
        if (length > 2) {
            call.out[2] = static_cast<std::uint8_t>(form >> 16);
        }
    }
    call.in += 1;
    call.out += length;
    call.outSpace -= length;
    return true;
}

// One character of one, two or three bytes narrowed through the pages, or
// false where the plain step must decide.
bool narrowOne(const DirectTables &tables, ExecArguments &call) noexcept {
    const std::uint8_t *in = call.in;
    const std::size_t available = static_cast<std::size_t>(call.inEnd - in);
    std::uint32_t character = 0;
    std::size_t length = 0;
    if (in[0] < 0x80) {
        character = in[0];
        length = 1;
    } else if (in[0] >= 0xC2 && in[0] < 0xE0 && available >= 2 && isContinuation(in[1])) {
        character = (in[0] & 0x1Fu) << 6 | (in[1] & 0x3Fu);
        length = 2;
    } else if (in[0] >= 0xE0 && in[0] < 0xF0 && available >= 3 && isContinuation(in[1]) && isContinuation(in[2])) {
        character = (in[0] & 0x0Fu) << 12 | (in[1] & 0x3Fu) << 6 | (in[2] & 0x3Fu);
        length = 3;
        if (character < 0x800 || isSurrogate(character)) {
            return false;
        }
    } else {
        return false;
    }
    if (call.outSpace == 0) {
        return false;
    }
    const int byte = byteFor(*tables.codeset, static_cast<std::uint16_t>(character));
    if (byte < 0) {
        return false;
    }
    *call.out++ = static_cast<std::uint8_t>(byte);
    --call.outSpace;
    call.in += length;
    return true;
}

void toUtf8Blocks(const DirectTables &tables, ExecArguments &call) noexcept {
    const bool keepsAscii = tables.codeset->asciiCompatible;
    while (call.in < call.inEnd) {
        if (keepsAscii) {
            copyAsciiBlocks(call);
            if (call.in == call.inEnd) {
                return;
            }
        }
        if (!expandOne(tables, call)) {
            return;
        }
    }
}

void fromUtf8Blocks(const DirectTables &tables, ExecArguments &call) noexcept {
    const bool keepsAscii = tables.codeset->asciiCompatible;
    while (call.in < call.inEnd) {
        if (keepsAscii) {
            copyAsciiBlocks(call);
            if (call.in == call.inEnd) {
                return;
            }
        }
        if (!narrowOne(tables, call)) {
            return;
        }
    }
}

} // namespace corvid::bundled
