// The generator's packed writing tables on small maps: whatever the packer
// places, the tag test vouches for no byte but the map's own, for every
// UCS-2 character; and the maps that make placing hard still place what
// they can.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "packed_encoder.hpp"

namespace charmapgen {
namespace {

using Map = std::map<std::uint16_t, std::uint8_t>;

Map asciiPlus(std::initializer_list<std::pair<const std::uint16_t, std::uint8_t>> more) {
    Map map;
    for (unsigned c = 0; c < 0x80; ++c) {
        map[static_cast<std::uint16_t>(c)] = static_cast<std::uint8_t>(c);
    }
    map.insert(more);
    return map;
}

// Every character the tags vouch for gets the map's byte; returns how many
// characters of the map they vouch for.
std::size_t vouchedCharacters(const PackedEncoder &packed, const Map &map, std::vector<std::string> &wrong) {
    std::size_t vouched = 0;
    for (unsigned c = 0; c < 0x10000; ++c) {
        const int byte = packedByte(packed, static_cast<std::uint16_t>(c));
        if (byte < 0) {
            continue;
        }
        const auto found = map.find(static_cast<std::uint16_t>(c));
        if (found == map.end() || found->second != byte) {
            wrong.push_back("U+" + std::to_string(c) + " -> " + std::to_string(byte));
        } else {
            ++vouched;
        }
    }
    return vouched;
}

struct PackingCase {
    const char *name;
    Map map;
    std::size_t directBelow;
    std::size_t leastUnplaced, mostUnplaced;
};

void PrintTo(const PackingCase &row, std::ostream *os) { *os << row.name; }

// 300 characters spread over the whole range, more than there are slots
// (one-way mappings): at most 256 get one, and no tag may vouch for the rest.
Map charactersAllOverTheRange() {
    Map map;
    for (unsigned i = 1; i <= 300; ++i) {
        map[static_cast<std::uint16_t>(i * 40503u + 7u)] = static_cast<std::uint8_t>(i % 256); // one-way mappings
    }
    return map;
}

// 128 characters, the span of seven 16-bit vectors chosen so that every
// key function the packer tries maps them onto all 64 keys, two on each:
// every key is in use, and the packer must give two up for the tags.
Map twoCharactersOnEveryKey() {
    constexpr std::uint16_t basis[] = {0x8242, 0xC70C, 0x8200, 0xBA88, 0x80F8, 0x9F7C, 0x2C03};
    Map map;
    for (unsigned combination = 0; combination < 128; ++combination) {
        std::uint16_t character = 0;
        for (unsigned bit = 0; bit < 7; ++bit) {
            character ^= (combination >> bit & 1) != 0 ? basis[bit] : 0;
        }
        map[character] = static_cast<std::uint8_t>(combination + 1); // U+0000 too, but not as itself
    }
    return map;
}

Map everyByteItself() {
    Map map;
    for (unsigned c = 0; c < 256; ++c) {
        map[static_cast<std::uint16_t>(c)] = static_cast<std::uint8_t>(c);
    }
    return map;
}

const PackingCase packingCases[] = {
    {"AsciiAndPunctuation", asciiPlus({{0x20AC, 0x80}, {0x2013, 0x96}, {0x2014, 0x97}, {0x00E9, 0xE9}}), 0x80, 0, 0},
    // U+201E and U+E01E share a key and a low byte under the first key
    // function, so the packer must move to another.
    {"TwoCharactersThatCollideUnderTheFirstKey", asciiPlus({{0x201E, 0xE3}, {0xE01E, 0xF0}}), 0x80, 0, 0},
    {"IdentityBelow256", everyByteItself(), 256, 0, 0},
    {"NothingDirect", {{0x0041, 0xC1}, {0x0000, 0x40}, {0x00E9, 0x51}}, 0, 0, 0},
    {"DirectUpToTheFirstByteThatDiffers", {{0x0000, 0x00}, {0x0001, 0x01}, {0x0002, 0x07}, {0x0041, 0x41}}, 2, 0, 0},
    {"CharactersAllOverTheRange", charactersAllOverTheRange(), 0, 300 - 256, 300},
    {"TwoCharactersOnEveryKey", twoCharactersOnEveryKey(), 0, 4, 8},
};

class PackedEncoderTest : public ::testing::TestWithParam<PackingCase> {};

TEST_P(PackedEncoderTest, VouchesOnlyForTheMapsBytesAndPlacesWhatItCan) {
    const PackingCase &row = GetParam();
    const PackedEncoder packed = packEncoder(row.map);
    EXPECT_EQ(packed.directBelow, row.directBelow);
    std::vector<std::string> wrong;
    const std::size_t vouched = vouchedCharacters(packed, row.map, wrong);
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
    EXPECT_EQ(vouched + packed.unplaced, row.map.size());
    EXPECT_GE(packed.unplaced, row.leastUnplaced);
    EXPECT_LE(packed.unplaced, row.mostUnplaced);
}

INSTANTIATE_TEST_SUITE_P(Maps, PackedEncoderTest, ::testing::ValuesIn(packingCases),
                         [](const ::testing::TestParamInfo<PackingCase> &row) { return std::string(row.param.name); });

} // namespace
} // namespace charmapgen
