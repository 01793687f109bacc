// The UTF-8 fast paths for every host: eight characters a step in plain
// C++, each step's lengths and forms computed without a branch on the kind
// of character, and the step kept only when all eight were plainly valid.
// Worth less than the vector paths, but it spares the per-character loop
// its mispredicted branches where no vector path runs (32-bit Windows).
#include <array>
#include <bit>
#include <cstring>

#include "utf8_kernels.hpp"

namespace corvid::bundled::portable {
namespace {

constexpr int charactersPerStep = 8;

// One of three values by two conditions, with masks: compilers turn the
// equivalent ?: chain into branches, which random text mispredicts.
constexpr std::uint32_t pick(std::uint32_t one, std::uint32_t two, std::uint32_t three, bool twoOrMore,
                             bool isThree) noexcept {
    const std::uint32_t twoMask = 0u - static_cast<std::uint32_t>(twoOrMore);
    const std::uint32_t threeMask = 0u - static_cast<std::uint32_t>(isThree);
    return (one & ~twoMask) | (two & twoMask & ~threeMask) | (three & threeMask);
}

// Sixteen bytes with no top bit set (eight UTF-8 characters, or eight
// UCS-2 characters below U+0080 when `mask` covers their high bytes too).
bool allBelow(const std::uint8_t *at, std::uint64_t mask) noexcept {
    std::uint64_t low;
    std::uint64_t high;
    std::memcpy(&low, at, sizeof low);
    std::memcpy(&high, at + 8, sizeof high);
    return ((low | high) & mask) == 0;
}

constexpr std::uint64_t topBits = UINT64_C(0x8080808080808080);
// 80 FF 80 FF ...: the bits of a UCS-2 character above U+007F, in the
// host's byte order.
constexpr std::uint64_t aboveAsciiUnits =
    std::bit_cast<std::uint64_t>(std::array<std::uint8_t, 8>{0x80, 0xFF, 0x80, 0xFF, 0x80, 0xFF, 0x80, 0xFF});

} // namespace

void decodePortable(ExecArguments &call) noexcept {
    // Eight characters of up to three bytes; reading the third byte of
    // each as if it had one.
    constexpr std::ptrdiff_t inputReach = 3 * charactersPerStep;
    constexpr std::ptrdiff_t outputReach = 2 * 16;
    const std::uint8_t *in = call.in;
    std::uint8_t *out = call.out;
    std::uint8_t *const outEnd = call.out + call.outSpace;
    while (call.inEnd - in >= inputReach && outEnd - out >= outputReach) {
        if (allBelow(in, topBits)) {
            for (int i = 0; i < 16; ++i) {
                out[2 * i] = in[i];
                out[2 * i + 1] = 0;
            }
            in += 16;
            out += 32;
            continue;
        }
        const std::uint8_t *at = in;
        bool refused = false;
        for (int i = 0; i < charactersPerStep; ++i) {
            const std::uint32_t lead = at[0];
            const std::uint32_t second = at[1];
            const std::uint32_t third = at[2];
            const bool twoOrMore = lead >= 0xC0;
            const bool three = lead >= 0xE0;
            const std::uint32_t twoForm = (lead & 0x1F) << 6 | (second & 0x3F);
            const std::uint32_t threeForm = (lead & 0x0F) << 12 | (second & 0x3F) << 6 | (third & 0x3F);
            const std::uint32_t character = pick(lead, twoForm, threeForm, twoOrMore, three);
            // Lead bytes 80..C1 and F0..FF; a missing continuation byte;
            // an overlong three-byte form, or a surrogate.
            refused |= (lead - 0x80 < 0x42) | (lead >= 0xF0) | (twoOrMore & ((second & 0xC0) != 0x80)) |
                       (three & (((third & 0xC0) != 0x80) | (threeForm < 0x800) | ((threeForm & 0xF800) == 0xD800)));
            out[2 * i] = static_cast<std::uint8_t>(character & 0xFF);
            out[2 * i + 1] = static_cast<std::uint8_t>(character >> 8);
            at += 1 + static_cast<int>(twoOrMore) + static_cast<int>(three);
        }
        if (refused) {
            break;
        }
        in = at;
        out += 2 * charactersPerStep;
    }
    advanceCall(call, in, out);
}

void encodePortable(ExecArguments &call) noexcept {
    constexpr std::ptrdiff_t inputReach = 2 * charactersPerStep;
    // Four-byte stores, the last at most 21 bytes in.
    constexpr std::ptrdiff_t outputReach = 3 * (charactersPerStep - 1) + 4;
    const std::uint8_t *in = call.in;
    std::uint8_t *out = call.out;
    std::uint8_t *const outEnd = call.out + call.outSpace;
    while (call.inEnd - in >= inputReach && outEnd - out >= outputReach) {
        if (allBelow(in, aboveAsciiUnits)) {
            for (int i = 0; i < charactersPerStep; ++i) {
                out[i] = in[2 * i];
            }
            in += inputReach;
            out += charactersPerStep;
            continue;
        }
        std::uint8_t *at = out;
        bool refused = false;
        for (int i = 0; i < charactersPerStep; ++i) {
            const std::uint32_t unit = in[2 * i] | static_cast<std::uint32_t>(in[2 * i + 1]) << 8;
            const bool twoOrMore = unit >= 0x80;
            const bool three = unit >= 0x800;
            const std::uint32_t twoForm = 0x80C0 | unit >> 6 | (unit << 8 & 0x3F00);
            const std::uint32_t threeForm = 0x8080E0 | unit >> 12 | (unit << 2 & 0x3F00) | (unit << 16 & 0x3F0000);
            const std::uint32_t form = pick(unit, twoForm, threeForm, twoOrMore, three);
            refused |= (unit & 0xF800) == 0xD800;
            at[0] = static_cast<std::uint8_t>(form & 0xFF);
            at[1] = static_cast<std::uint8_t>(form >> 8 & 0xFF);
            at[2] = static_cast<std::uint8_t>(form >> 16);
            at[3] = 0;
            at += 1 + static_cast<int>(twoOrMore) + static_cast<int>(three);
        }
        if (refused) {
            break;
        }
        in += inputReach;
        out = at;
    }
    advanceCall(call, in, out);
}

} // namespace corvid::bundled::portable
