/*
 * Packs a codeset's character-to-byte map into two small arrays and looks characters up in them.
 * packEncoder sets aside the leading run of characters equal to their bytes, groups the rest by
 * key, and tries key functions and group orders until every character has a slot or the attempts
 * run out, keeping the fullest packing. pack must run before freeTwoKeys, because the tags written
 * at the end depend on two keys being free. packedByte is the reading side: it repeats the same
 * key and slot arithmetic, so a change to one must be matched in the other.
 */
#include "packed_encoder.hpp"

#include <algorithm>
#include <bitset>
#include <optional>
#include <random>
#include <vector>

namespace charmapgen {
namespace {

constexpr unsigned keyCount = 64;
constexpr unsigned slotCount = 256;
using SlotSet = std::bitset<slotCount>;

// key(u) = ((u >> low) ^ (u >> high)) & 63. Characters that share a key
// share a displacement, so two of them with the same low byte want the
// same slot; such pairs differ, in the high byte, by one of the four
// values the key maps to 0. Two bits of the high byte that tell those
// four apart (tagBits) finish the tag; the other six carry the key.
struct KeyFunction {
    unsigned low = 0;
    unsigned high = 0;
    std::uint8_t tagBits = 0;       // of the high byte
    std::array<unsigned, 6> keyBits{}; // where bit j of a key goes in the high byte
};

unsigned keyUnder(const KeyFunction &function, std::uint16_t character) {
    return ((character >> function.low) ^ (character >> function.high)) & (keyCount - 1);
}

// Finer groups (a small `low`) pack better; the rest are there for the
// codesets whose characters collide under the first.
std::vector<KeyFunction> keyFunctions() {
    std::vector<KeyFunction> functions;
    for (unsigned low = 4; low <= 6; ++low) {
        for (unsigned high = low + 1; high <= 15; ++high) {
            KeyFunction function{low, high, 0, {}};
            std::vector<unsigned> keyless; // high bytes whose key is 0
            for (unsigned highByte = 0; highByte < 256; ++highByte) {
                if (keyUnder(function, static_cast<std::uint16_t>(highByte << 8)) == 0) {
                    keyless.push_back(highByte);
                }
            }
            if (keyless.size() != 4) {
                continue;
            }
            for (unsigned first = 0; first < 8 && function.tagBits == 0; ++first) {
                for (unsigned second = first + 1; second < 8 && function.tagBits == 0; ++second) {
                    const unsigned bits = 1u << first | 1u << second;
                    std::bitset<4> seen;
                    for (const unsigned highByte : keyless) {
                        const unsigned projected = highByte & bits;
                        // Squeezes the two chosen bits into an index from 0 to 3; the pair is
                        // usable only if the four high bytes hit all four indexes.
                        seen.set((projected >> first & 1) | (projected >> second & 1) << 1);
                    }
                    if (seen.all()) {
                        function.tagBits = static_cast<std::uint8_t>(bits);
                    }
                }
            }
            if (function.tagBits == 0) {
                continue;
            }
            unsigned next = 0;
            for (unsigned bit = 0; bit < 8; ++bit) {
                if ((function.tagBits >> bit & 1) == 0) {
                    function.keyBits[next++] = bit;
                }
            }
            functions.push_back(function);
        }
    }
    return functions;
}

// Scatters the six key bits around tagBits, so key and tag bits never overlap within a tag byte.
// Distinct keys therefore give distinct results.
std::uint8_t spreadKey(const KeyFunction &function, unsigned key) {
    unsigned spread = 0;
    for (unsigned j = 0; j < 6; ++j) {
        spread |= (key >> j & 1) << function.keyBits[j];
    }
    return static_cast<std::uint8_t>(spread);
}

// A bitset shift drops what passes the end, so the opposite shift brings it back: slot 250 moved
// by 10 comes out at slot 4.
SlotSet rotated(const SlotSet &slots, unsigned by) {
    return by == 0 ? slots : slots << by | slots >> (slotCount - by);
}

struct Packing {
    std::array<std::uint8_t, keyCount> displacement{};
    std::array<std::optional<std::uint16_t>, slotCount> owner{};
    std::size_t placed = 0;
};

using Groups = std::array<std::vector<std::uint16_t>, keyCount>; // characters by key, ascending

// Largest groups first, each at the displacement that places most of it.
Packing pack(const Groups &groups, const std::vector<unsigned> &order) {
    Packing packing;
    SlotSet used;
    for (const unsigned key : order) {
        SlotSet wanted;
        for (const std::uint16_t character : groups[key]) {
            wanted.set(character & 0xFF);
        }
        std::size_t bestCount = 0;
        unsigned best = 0;
        for (unsigned displacement = 0; displacement < slotCount; ++displacement) {
            const std::size_t count = (rotated(wanted, displacement) & ~used).count();
            if (count > bestCount) {
                bestCount = count;
                best = displacement;
                // No displacement can beat this count, since it already covers each distinct low
                // byte of the group.
                if (count == wanted.count()) {
                    break;
                }
            }
        }
        packing.displacement[key] = static_cast<std::uint8_t>(best);
        for (const std::uint16_t character : groups[key]) {
            const unsigned slot = (character + best) & 0xFF;
            // Skips a character whose slot an earlier group holds, or one that shares its low byte
            // with a smaller character of its own group. It is then simply not counted as placed.
            if (!used[slot]) {
                used.set(slot);
                packing.owner[slot] = character;
                ++packing.placed;
            }
        }
    }
    return packing;
}

// Trial 0 takes the groups by size; later trials shake that order a little.
std::vector<unsigned> groupOrder(const Groups &groups, unsigned trial) {
    std::vector<std::pair<std::size_t, unsigned>> ranked; // (weight, key)
    std::mt19937 random(trial);
    for (unsigned key = 0; key < keyCount; ++key) {
        if (!groups[key].empty()) {
            const std::size_t shake = trial == 0 ? 0 : random() % 16;
            ranked.emplace_back(4 * groups[key].size() + shake, key);
        }
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<unsigned> order;
    for (const auto &entry : ranked) {
        order.push_back(entry.second);
    }
    return order;
}

// The tag needs two keys that no placed character has: one marks a free
// slot, the other every key without characters. Groups go back to the
// pages, the smallest first, until two keys are free.
void freeTwoKeys(const KeyFunction &function, Packing &packing) {
    for (;;) {
        std::array<std::size_t, keyCount> placedByKey{};
        for (const auto &owner : packing.owner) {
            if (owner) {
                ++placedByKey[keyUnder(function, *owner)];
            }
        }
        const auto freeKeys = std::count(placedByKey.begin(), placedByKey.end(), std::size_t{0});
        if (freeKeys >= 2) {
            return;
        }
        unsigned smallest = 0;
        for (unsigned key = 0; key < keyCount; ++key) {
            // The search starts at key 0 even if that key is empty, so the first test lets a key
            // with characters replace it.
            if (placedByKey[key] != 0 && (placedByKey[smallest] == 0 || placedByKey[key] < placedByKey[smallest])) {
                smallest = key;
            }
        }
        for (auto &owner : packing.owner) {
            if (owner && keyUnder(function, *owner) == smallest) {
                owner.reset();
                --packing.placed;
            }
        }
    }
}

constexpr unsigned trialsPerFunction = 8;

} // namespace

PackedEncoder packEncoder(const std::map<std::uint16_t, std::uint8_t> &fromUcs2) {
    PackedEncoder packed;
    // Stops at the first character that is missing or has a different byte. A map that is the
    // identity through 0x7F and lacks 0x80 gives 128; a full identity gives 256 and leaves nothing
    // to place.
    unsigned direct = 0;
    while (direct < 256) {
        const auto found = fromUcs2.find(static_cast<std::uint16_t>(direct));
        if (found == fromUcs2.end() || found->second != direct) {
            break;
        }
        ++direct;
    }
    packed.directBelow = static_cast<std::uint16_t>(direct);
    const std::size_t toPlace = static_cast<std::size_t>(
        std::count_if(fromUcs2.begin(), fromUcs2.end(), [&](const auto &entry) { return entry.first >= direct; }));

    std::optional<KeyFunction> bestFunction;
    Packing best;
    for (const KeyFunction &function : keyFunctions()) {
        Groups groups;
        for (const auto &[character, byte] : fromUcs2) {
            if (character >= direct) {
                groups[keyUnder(function, character)].push_back(character);
            }
        }
        for (unsigned trial = 0; trial < trialsPerFunction; ++trial) {
            Packing packing = pack(groups, groupOrder(groups, trial));
            freeTwoKeys(function, packing);
            // The first attempt is always taken, even if it places nothing, so bestFunction is set
            // once the loop has run.
            if (!bestFunction || packing.placed > best.placed) {
                bestFunction = function;
                best = packing;
            }
            if (best.placed == toPlace) {
                break;
            }
        }
        if (best.placed == toPlace) {
            break;
        }
    }

    const KeyFunction &function = *bestFunction;
    std::array<bool, keyCount> live{};
    for (const auto &owner : best.owner) {
        if (owner) {
            live[keyUnder(function, *owner)] = true;
        }
    }
    std::vector<unsigned> freeKeys;
    for (unsigned key = 0; key < keyCount; ++key) {
        if (!live[key]) {
            freeKeys.push_back(key);
        }
    }
    // Two different free keys are needed. A free slot must not match a key without characters, and
    // neither may match a live key or an owned slot; tagBits cannot hide the difference, as they
    // lie outside the key bits.
    const std::uint8_t freeSlotTag = spreadKey(function, freeKeys[0]);
    const std::uint8_t keylessTag = spreadKey(function, freeKeys[1]);
    for (unsigned key = 0; key < keyCount; ++key) {
        const std::uint8_t tag = live[key] ? spreadKey(function, key) : keylessTag;
        // High byte the tag, low byte the displacement. The displacement of a key without live
        // characters does not matter, since its tag matches no slot.
        packed.keys[key] = static_cast<std::uint16_t>(tag << 8 | (live[key] ? best.displacement[key] : 0));
    }
    for (unsigned slot = 0; slot < slotCount; ++slot) {
        const std::optional<std::uint16_t> &owner = best.owner[slot];
        if (!owner) {
            packed.slots[slot] = static_cast<std::uint16_t>(freeSlotTag << 8);
            continue;
        }
        const unsigned tag = spreadKey(function, keyUnder(function, *owner)) | ((*owner >> 8) & function.tagBits);
        packed.slots[slot] = static_cast<std::uint16_t>(tag << 8 | fromUcs2.at(*owner));
    }
    packed.tagBits = static_cast<std::uint16_t>(function.tagBits << 8);
    packed.keyShifts = {static_cast<std::uint8_t>(function.low), static_cast<std::uint8_t>(function.high)};
    packed.unplaced = toPlace - best.placed;
    return packed;
}

unsigned packedKey(const PackedEncoder &packed, std::uint16_t character) {
    return ((character >> packed.keyShifts[0]) ^ (character >> packed.keyShifts[1])) & (keyCount - 1);
}

// With shifts 4 and 8, 0x0416 has key 5; if that key's entry is 0x05F0, the sum's low byte picks
// slot 0x06. A slot tagged 0x05 cancels the key's tag and yields its byte. 0x4416 reaches the same
// key and slot, but its masked high byte leaves 0x40, so the result is -1.
int packedByte(const PackedEncoder &packed, std::uint16_t character) {
    if (character < packed.directBelow) {
        return character;
    }
    const std::uint16_t key = packed.keys[packedKey(packed, character)];
    const std::uint16_t slot = packed.slots[(character + key) & 0xFF];
    if (((key ^ slot ^ (character & packed.tagBits)) & 0xFF00) != 0) {
        return -1;
    }
    return slot & 0xFF;
}

} // namespace charmapgen
