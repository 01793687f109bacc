/*
 * Learns how a codeset joins letters and marks by probing the build machine's iconv.
 * glibcCompositions works outward from the single letter bytes: it appends each mark byte, records
 * what comes back as one character, and queues those bytes to be tried with a further mark.
 * glibcWritingsBeyond goes the other way and collects the bytes written for BMP code points the
 * caller does not have yet. The two share no state, and each throws when its own converter does
 * not open.
 */
#include "glibc_compositions.hpp"

#include <algorithm>
#include <deque>
#include <set>
#include <stdexcept>
#include <utility>

#include "system_iconv.hpp"

namespace charmapgen {

namespace {

// The build machine's iconv between `to` and `from`, which must convert.
void requireOpened(const SystemIconv &converter, const std::string &composing) {
    if (!converter.opened()) {
        throw std::runtime_error("the build machine's iconv does not convert " + composing +
                                 ", which composes: its compositions cannot be read");
    }
}

} // namespace

std::vector<Composition> glibcCompositions(const std::string &name, const std::vector<std::uint8_t> &letters,
                                           const std::vector<std::uint8_t> &marks,
                                           const std::vector<std::uint32_t> &readAs) {
    SystemIconv reader("UCS-4LE", name);
    requireOpened(reader, name);
    // Each letter, then each letter with marks glibc reads as one character:
    // its bytes and that character. A character met twice is followed once.
    std::deque<std::pair<std::string, std::uint32_t>> pending;
    // Kept apart because a character read from one byte and the same character reached by
    // composing are different bases, told apart by the flag below.
    std::set<std::uint32_t> followedLetters, followedCompositions;
    for (const std::uint8_t letter : letters) {
        if (followedLetters.insert(readAs[letter]).second) {
            pending.emplace_back(std::string(1, static_cast<char>(letter)), readAs[letter]);
        }
    }
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> composed;
    std::vector<std::uint8_t> output;
    while (!pending.empty()) {
        const auto [bytes, base] = pending.front();
        pending.pop_front();
        const std::uint32_t after = bytes.size() > 1 ? afterCompositionFlag : 0;
        for (const std::uint8_t mark : marks) {
            // One UCS-4 character is four bytes; eight would mean that letter and mark stayed two
            // characters.
            if (reader.convert(bytes + static_cast<char>(mark), output) != SystemIconv::Outcome::converted ||
                output.size() != 4) {
                continue;
            }
            const std::uint32_t character = codePointsOfUcs4(output)[0];
            const auto [entry, added] = composed.emplace(std::pair{base, readAs[mark] | after}, character);
            // Each base is followed once per kind, so a key recurs only when two entries of
            // `marks` read as the same character; they must then agree.
            if (!added && entry->second != character) {
                throw std::runtime_error("the build machine's iconv reads a character and a mark of " + name +
                                         " two ways");
            }
            // The queue is first in, first out, so the shortest bytes of a character are the ones
            // followed. At most a letter and three marks are queued, which bounds the search.
            if (followedCompositions.insert(character).second && bytes.size() < 4) {
                pending.emplace_back(bytes + static_cast<char>(mark), character);
            }
        }
    }
    std::vector<Composition> compositions;
    for (const auto &[pair, character] : composed) {
        compositions.push_back({pair.first, pair.second, character});
    }
    return compositions; // the map's order: by base, then mark
}

std::map<std::uint32_t, std::vector<std::uint8_t>>
glibcWritingsBeyond(const std::string &name, const std::map<std::uint32_t, std::vector<std::uint8_t>> &written) {
    SystemIconv writer(name, "UCS-4LE");
    requireOpened(writer, name);
    std::map<std::uint32_t, std::vector<std::uint8_t>> writings;
    std::vector<std::uint8_t> output;
    for (std::uint32_t codePoint = 0; codePoint <= 0xFFFF; ++codePoint) {
        if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || written.contains(codePoint)) {
            continue;
        }
        // Little-endian UCS-4: U+1EA4 becomes A4 1E 00 00.
        const char input[4] = {static_cast<char>(codePoint & 0xFF), static_cast<char>(codePoint >> 8), 0, 0};
        if (writer.convert(std::string_view(input, 4), output) == SystemIconv::Outcome::converted && !output.empty()) {
            writings.emplace(codePoint, output);
        }
    }
    return writings;
}

} // namespace charmapgen
