/*
 * Copies runs of ASCII between byte strings and UCS-2, and picks the exec operation for a form and
 * direction. The run functions advance the pointers and the remaining room in `call` together and
 * set no error: they stop at the first non-ASCII character or when either side runs short, and the
 * caller's loop takes over from there. The two lookups index tables of template instantiations
 * built at compile time.
 */
#include "multibyte_exec.hpp"

#include <array>
#include <bit>
#include <utility>

namespace corvid::bundled::multibyte {
namespace {

// The top bit of each of eight bytes: a word that ANDs to zero is all ASCII, whatever the byte
// order.
constexpr std::uint64_t highBits = 0x8080808080808080ULL;

// Row 0 encodes and row 1 decodes; columns follow the numeric value of `Form`, so its values must
// run from 0 to formCount - 1.
template <std::size_t... forms>
constexpr auto execTable(std::index_sequence<forms...>) noexcept {
    return std::array<std::array<ConverterExecOperation, unicode::formCount>, 2>{{
        {&encodeFrom<static_cast<Form>(forms)>...},
        {&decodeInto<static_cast<Form>(forms)>...},
    }};
}

template <std::size_t... forms>
constexpr auto iso2022ExecTable(std::index_sequence<forms...>) noexcept {
    return std::array<std::array<ConverterExecOperation, unicode::formCount>, 2>{{
        {&iso2022EncodeFrom<static_cast<Form>(forms)>...},
        {&iso2022DecodeInto<static_cast<Form>(forms)>...},
    }};
}

} // namespace

std::size_t asciiRunToUtf8(ExecArguments &call) noexcept {
    const std::uint8_t *const start = call.in;
    while (call.inEnd - call.in >= 8 && call.outSpace >= 8) {
        std::uint64_t word;
        // memcpy, since the input may be unaligned for a 64-bit load.
        std::memcpy(&word, call.in, 8);
        if ((word & highBits) != 0) {
            break;
        }
        std::memcpy(call.out, &word, 8);
        call.in += 8;
        call.out += 8;
        call.outSpace -= 8;
    }
    // Takes the tail and the ASCII bytes ahead of whatever broke the word loop: for 61 62 C3 it
    // copies two bytes and stops at C3.
    while (call.in < call.inEnd && call.outSpace != 0 && *call.in < 0x80) {
        *call.out++ = *call.in++;
        --call.outSpace;
    }
    return static_cast<std::size_t>(call.in - start);
}

std::size_t asciiRunToUcs2(ExecArguments &call) noexcept {
    const std::uint8_t *const start = call.in;
    while (call.inEnd - call.in >= 8 && call.outSpace >= 16) {
        std::uint64_t word;
        std::memcpy(&word, call.in, 8);
        if ((word & highBits) != 0) {
            break;
        }
        // Low byte first on any host: 0x41 becomes 41 00.
        std::uint8_t wide[16];
        for (std::size_t i = 0; i < 8; ++i) {
            wide[2 * i] = call.in[i];
            wide[2 * i + 1] = 0;
        }
        std::memcpy(call.out, wide, 16);
        call.in += 8;
        call.out += 16;
        call.outSpace -= 16;
    }
    while (call.in < call.inEnd && call.outSpace >= 2 && *call.in < 0x80) {
        call.out[0] = *call.in++;
        call.out[1] = 0;
        call.out += 2;
        call.outSpace -= 2;
    }
    return static_cast<std::size_t>(call.in - start);
}

std::size_t asciiRunFromUcs2(ExecArguments &call) noexcept {
    const std::uint8_t *const start = call.in;
    constexpr std::uint64_t notAscii = 0xFF80FF80FF80FF80ULL; // little-endian units above U+007F
    // The mask fits only little-endian loads; other hosts rely on the bytewise loop below.
    while (std::endian::native == std::endian::little && call.inEnd - call.in >= 16 && call.outSpace >= 8) {
        std::uint64_t low;
        std::uint64_t high;
        std::memcpy(&low, call.in, 8);
        std::memcpy(&high, call.in + 8, 8);
        // One test covers eight units: 0x0041 leaves nothing under 0xFF80, 0x0141 leaves 0x0100.
        if (((low | high) & notAscii) != 0) {
            break;
        }
        for (std::size_t i = 0; i < 8; ++i) {
            call.out[i] = call.in[2 * i];
        }
        call.in += 16;
        call.out += 8;
        call.outSpace -= 8;
    }
    // An odd last byte stays unread for the caller.
    while (call.inEnd - call.in >= 2 && call.outSpace != 0 && call.in[1] == 0 && call.in[0] < 0x80) {
        *call.out++ = call.in[0];
        call.in += 2;
        --call.outSpace;
    }
    return static_cast<std::size_t>(call.in - start) / 2;
}

// `form` is not range-checked, so it must be below formCount.
ConverterExecOperation execFor(Form form, bool decoding) noexcept {
    static constexpr auto table = execTable(std::make_index_sequence<unicode::formCount>{});
    return table[decoding ? 1 : 0][static_cast<std::size_t>(form)];
}

ConverterExecOperation iso2022ExecFor(Form form, bool decoding) noexcept {
    static constexpr auto table = iso2022ExecTable(std::make_index_sequence<unicode::formCount>{});
    return table[decoding ? 1 : 0][static_cast<std::size_t>(form)];
}

} // namespace corvid::bundled::multibyte
