// The portable bulk kernels. A step looks up eight characters into two
// 64-bit words held in registers, tests them all at once and only then
// stores, so that nothing is written for a block that holds a character
// without a conversion; the only branch per step is that test, which
// random text does not mispredict the way the plain loop's ASCII test and
// per-character stop do.
#include <bit>
#include <cstring>

#include "singlebyte_kernels.hpp"
#include "singlebyte_plain.hpp"

namespace corvid::bundled {
namespace {

constexpr std::size_t blockCharacters = 8;

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
constexpr bool wordsHoldUcs2InOrder = std::endian::native == std::endian::little;

void store8(std::uint8_t *at, std::uint64_t value) noexcept { std::memcpy(at, &value, sizeof value); }

// The table entries of four bytes of `eight` from byte `first` on, as the
// little-endian UCS-2 of four characters.
std::uint64_t fourUnits(const std::uint16_t *table, std::uint64_t eight, unsigned first) noexcept {
    std::uint64_t units = 0;
#pragma GCC unroll 4
    for (unsigned k = 0; k < 4; ++k) {
        units |= std::uint64_t{table[(eight >> (8 * (first + k))) & 0xFF]} << (16 * k);
    }
    return units;
}

// Whether one of four 16-bit lanes is noCharacter (all ones): the usual
// test for a zero lane, on the complement. It has no false alarm.
bool holdsNoCharacter(std::uint64_t units) noexcept {
    constexpr std::uint64_t ones = UINT64_C(0x0001000100010001);
    constexpr std::uint64_t tops = UINT64_C(0x8000800080008000);
    const std::uint64_t inverted = ~units;
    return ((inverted - ones) & ~inverted & tops) != 0;
}

} // namespace

std::size_t decodeNothing(const SingleByteCodeset &, const std::uint8_t *, std::uint8_t *, std::size_t) noexcept {
    return 0;
}

std::size_t encodeNothing(const SingleByteCodeset &, const std::uint8_t *, std::uint8_t *, std::size_t) noexcept {
    return 0;
}

std::size_t decodeBlocks(const SingleByteCodeset &codeset, const std::uint8_t *in, std::uint8_t *out,
                         std::size_t n) noexcept {
    if constexpr (!wordsHoldUcs2InOrder) {
        return 0;
    }
    const std::uint16_t *const table = codeset.toUcs2;
    std::size_t i = 0;
    for (; n - i >= blockCharacters; i += blockCharacters) {
        const std::uint64_t eight = load8(in + i);
        const std::uint64_t first = fourUnits(table, eight, 0);
        const std::uint64_t second = fourUnits(table, eight, 4);
        if (holdsNoCharacter(first) || holdsNoCharacter(second)) {
            break;
        }
        store8(out + 2 * i, first);
        store8(out + 2 * i + 8, second);
    }
    return i;
}

std::size_t encodeBlocks(const SingleByteCodeset &codeset, const std::uint8_t *in, std::uint8_t *out,
                         std::size_t n) noexcept {
    if constexpr (!wordsHoldUcs2InOrder) {
        return 0;
    }
    const std::uint16_t *const pageOf = codeset.pageOfHighByte;
    std::size_t i = 0;
    for (; n - i >= blockCharacters; i += blockCharacters) {
        // A page entry is the byte plus 1, so 0 ("no byte") becomes all
        // ones here and shows above the low eight bits of `seen`.
        std::uint32_t seen = 0;
        std::uint64_t bytes = 0;
#pragma GCC unroll 8
        for (std::size_t k = 0; k < blockCharacters; ++k) {
            const std::uint64_t four = load8(in + 2 * (i + k / 4 * 4));
            const auto unit = static_cast<std::uint16_t>(four >> (16 * (k % 4)));
            const std::uint32_t byte = std::uint32_t{encodePages[pageOf[unit >> 8]][unit & 0xFF]} - 1;
            seen |= byte;
            bytes |= std::uint64_t{byte & 0xFF} << (8 * k);
        }
        if (seen > 0xFF) {
            break;
        }
        store8(out + i, bytes);
    }
    return i;
}

} // namespace corvid::bundled
