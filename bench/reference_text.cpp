/*
 * Uses glibc's iconv as the source of truth for the benchmark's input and expected output. Single
 * bytes are converted one at a time to learn a mapping or an alphabet, random text is drawn from
 * such an alphabet, and whole texts are converted in one call. Unexpected results stop the run
 * through fail, so callers receive complete data or nothing.
 */
#include "reference_text.hpp"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <random>

#include "failure.hpp"

namespace corvid::bench {

std::vector<std::uint8_t> ByteMapping::acceptedBytes() const {
    std::vector<std::uint8_t> bytes;
    for (int b = 0; b < 256; ++b) {
        if (!refused[b]) {
            bytes.push_back(static_cast<std::uint8_t>(b));
        }
    }
    return bytes;
}

// Refused bytes are passed over because their map entry is still 0, which would make output 0 look
// produced. The values come back in ascending order, and the list is empty if all 256 are in use.
std::vector<std::uint8_t> ByteMapping::unusedOutputs() const {
    std::array<bool, 256> produced{};
    for (int b = 0; b < 256; ++b) {
        if (!refused[b]) {
            produced[map[b]] = true;
        }
    }
    std::vector<std::uint8_t> unused;
    for (int value = 0; value < 256; ++value) {
        if (!produced[value]) {
            unused.push_back(static_cast<std::uint8_t>(value));
        }
    }
    return unused;
}

ByteMapping byteMappingFromGlibc(const char *to, const char *from) {
    const iconv_t descriptor = iconv_open(to, from);
    if (descriptor == reinterpret_cast<iconv_t>(-1)) {
        fail(std::string("iconv_open ") + from + " -> " + to + ": " + std::strerror(errno));
    }
    ByteMapping mapping;
    for (int b = 0; b < 256; ++b) {
        char input = static_cast<char>(b);
        char output[8];
        char *in = &input;
        char *out = output;
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof output;
        // Returns the descriptor to its initial state, so that no byte is affected by the one
        // before it, even after an error.
        iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
        const std::size_t result = iconv(descriptor, &in, &inLeft, &out, &outLeft);
        // EILSEQ marks a byte without a conversion. The next branch asks for a result of 0, which
        // shuts out irreversible conversions, and for exactly one output byte, since a map entry
        // can hold no more.
        if (result == static_cast<std::size_t>(-1) && errno == EILSEQ) {
            mapping.refused[b] = true;
        } else if (result == 0 && inLeft == 0 && sizeof output - outLeft == 1) {
            mapping.map[b] = static_cast<std::uint8_t>(output[0]);
        } else {
            fail(std::string("glibc converts byte ") + std::to_string(b) + " of " + from +
                 " into something other than one byte");
        }
    }
    iconv_close(descriptor);
    return mapping;
}

std::vector<std::uint8_t> bytesGlibcAccepts(const char *to, const char *from) {
    const iconv_t descriptor = iconv_open(to, from);
    if (descriptor == reinterpret_cast<iconv_t>(-1)) {
        fail(std::string("iconv_open ") + from + " -> " + to + ": " + std::strerror(errno));
    }
    std::vector<std::uint8_t> accepted;
    for (int b = 0; b < 256; ++b) {
        char input = static_cast<char>(b);
        char output[16];
        char *in = &input;
        char *out = output;
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof output;
        iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
        // Unlike byteMappingFromGlibc, this accepts irreversible conversions and output of several
        // bytes. A byte that only begins a longer character makes iconv return -1 and is left out.
        if (iconv(descriptor, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0) {
            accepted.push_back(static_cast<std::uint8_t>(b));
        }
    }
    iconv_close(descriptor);
    return accepted;
}

std::vector<std::uint8_t> randomText(const std::vector<std::uint8_t> &alphabet, std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    // The alphabet must not be empty: size() - 1 would wrap around to a huge index.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::vector<std::uint8_t> text(n);
    for (std::uint8_t &byte : text) {
        byte = alphabet[pick(random)];
    }
    return text;
}

std::vector<std::uint8_t> convertWithGlibc(const char *to, const char *from, const std::vector<std::uint8_t> &input,
                                           std::size_t space) {
    const iconv_t descriptor = iconv_open(to, from);
    if (descriptor == reinterpret_cast<iconv_t>(-1)) {
        fail(std::string("iconv_open ") + from + " -> " + to + ": " + std::strerror(errno));
    }
    std::vector<std::uint8_t> output(space);
    // iconv takes a non-const pointer but only reads the input, so the cast does not expose it to
    // changes.
    char *in = reinterpret_cast<char *>(const_cast<std::uint8_t *>(input.data()));
    char *out = reinterpret_cast<char *>(output.data());
    std::size_t inLeft = input.size();
    std::size_t outLeft = space;
    // `space` has to hold the whole result, as a full output buffer also makes iconv return -1 and
    // ends the run.
    if (iconv(descriptor, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) {
        fail(std::string("glibc cannot convert the reference text from ") + from + " to " + to);
    }
    iconv_close(descriptor);
    output.resize(space - outLeft);
    return output;
}

std::vector<std::uint8_t> utf8Prefix(const std::vector<std::uint8_t> &utf8, std::size_t limit) {
    // `end` indexes the first byte left out. For 61 C3 A9 and a limit of 2 that is A9, a
    // continuation byte, so end drops to 1 and only 61 is kept. A limit at or past the size keeps
    // everything.
    std::size_t end = std::min(limit, utf8.size());
    // Back off over continuation bytes (10xxxxxx) to the start of a character.
    while (end > 0 && end < utf8.size() && (utf8[end] & 0xC0) == 0x80) {
        --end;
    }
    return {utf8.begin(), utf8.begin() + static_cast<std::ptrdiff_t>(end)};
}

} // namespace corvid::bench
