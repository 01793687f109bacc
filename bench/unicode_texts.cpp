/*
 * Builds the benchmark's input texts in memory, either by repeating a fixed paragraph or from a
 * seeded generator, so that equal arguments give equal texts. The UTF-8 builders add whole
 * characters until the size is reached and may overshoot it; unitPrefix does the exact cutting.
 */
#include "unicode_texts.hpp"

#include <random>
#include <string_view>

namespace corvid::bench {
namespace {

// Some literals are split after an escape because a hex escape takes in every hex digit that
// follows: "\xA9" "e" must not be read as one escape.
constexpr std::string_view prose =
    "The committee met on Tuesday to review the budget for the coming year; after a long "
    "discussion, the members agreed to postpone the decision until the next meeting.\n"
    "Le comit\xC3\xA9 s'est r\xC3\xA9uni mardi pour examiner le budget de l'ann\xC3\xA9" "e \xC3\xA0 venir ; "
    "apr\xC3\xA8s une longue discussion, les membres ont d\xC3\xA9" "cid\xC3\xA9 de reporter la d\xC3\xA9" "cision.\n"
    "Der Ausschuss trat am Dienstag zusammen, um den Haushalt f\xC3\xBCr das kommende Jahr zu "
    "pr\xC3\xBC" "fen; nach langer Diskussion vertagten die Mitglieder die Entscheidung.\n"
    "El comit\xC3\xA9 se reuni\xC3\xB3 el martes para revisar el presupuesto del a\xC3\xB1o pr\xC3\xB3ximo; "
    "tras una larga discusi\xC3\xB3n, los miembros aplazaron la decisi\xC3\xB3n.\n";

// Handles at most three bytes, so c must not exceed 0xFFFF. U+00E9 becomes C3 A9.
void appendUtf8(std::vector<std::uint8_t> &text, std::uint32_t c) {
    if (c < 0x80) {
        text.push_back(static_cast<std::uint8_t>(c));
    } else if (c < 0x800) {
        text.push_back(static_cast<std::uint8_t>(0xC0 | c >> 6));
        text.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
    } else {
        text.push_back(static_cast<std::uint8_t>(0xE0 | c >> 12));
        text.push_back(static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)));
        text.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
    }
}

} // namespace

std::vector<std::uint8_t> proseUtf8(std::size_t n) {
    std::vector<std::uint8_t> text;
    while (text.size() < n) {
        text.insert(text.end(), prose.begin(), prose.end());
    }
    return text;
}

std::vector<std::uint8_t> randomBmpUtf8(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    // Leaves out zero and shortens the range by the 0x800 surrogates, so each remaining character
    // is equally likely.
    std::uniform_int_distribution<std::uint32_t> bmp(1, 0xFFFF - 0x800);
    std::vector<std::uint8_t> text;
    while (text.size() < n) {
        std::uint32_t c = bmp(random);
        // Closes the gap: 0xD800 becomes 0xE000, and the largest draw, 0xF7FF, becomes 0xFFFF.
        if (c >= 0xD800) {
            c += 0x800; // past the surrogates
        }
        appendUtf8(text, c);
    }
    return text;
}

std::vector<std::uint8_t> asciiText(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> printable(0x20, 0x7E);
    std::vector<std::uint8_t> text(n);
    for (std::uint8_t &byte : text) {
        byte = static_cast<std::uint8_t>(printable(random));
    }
    return text;
}

std::vector<std::uint8_t> unitPrefix(const std::vector<std::uint8_t> &text, std::size_t limit, std::size_t unitSize) {
    // The division rounds down: limit 10 with units of 4 keeps 8 bytes. unitSize must not be zero.
    const std::size_t size = (limit < text.size() ? limit : text.size()) / unitSize * unitSize;
    return {text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size)};
}

} // namespace corvid::bench
