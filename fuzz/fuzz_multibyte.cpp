// The multi-byte module's conversions, each codeset to and from UCS-2,
// UTF-8 and UTF-16LE, on any bytes, called in pieces of any size with any
// output room: the output and the stop agree with one call on the whole
// input, and with a plain model that takes one character at a time
// through the same tables (no ASCII run, no buffer handling). Whether the
// tables agree with glibc is tests/bundled's question.
//
// Input: a byte choosing the codeset, one the direction and form, one the
// piece size, one the output room, then the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "corvid/iconv.h"
#include "fuzz_check.hpp"
#include "multibyte_exec.hpp"
#include "multibyte_longest.hpp"

namespace {

using corvid::bundled::multibyte::Form;
using corvid::bundled::multibyte::LongestMatchCodeset;
using corvid::bundled::multibyte::LongestMatchEntry;
using corvid::bundled::multibyte::MultiByteCodeset;
using corvid::bundled::multibyte::MultiByteDescriptor;
using Bytes = std::vector<std::uint8_t>;

constexpr Form forms[] = {Form::ucs2, Form::utf8, Form::utf16le};

struct Outcome {
    Bytes output;
    int stop = 0; // 0, ICONV_EILSEQ or ICONV_EINVAL
    std::size_t stopAt = 0;
};

// ---- the plain model --------------------------------------------------------

void writeUnicode(Form form, std::uint32_t c, Bytes &out) {
    if (form == Form::utf8) {
        if (c < 0x80) {
            out.push_back(static_cast<std::uint8_t>(c));
        } else if (c < 0x800) {
            out.insert(out.end(), {static_cast<std::uint8_t>(0xC0 | c >> 6), static_cast<std::uint8_t>(0x80 | (c & 0x3F))});
        } else if (c < 0x10000) {
            out.insert(out.end(), {static_cast<std::uint8_t>(0xE0 | c >> 12), static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)),
                                   static_cast<std::uint8_t>(0x80 | (c & 0x3F))});
        } else {
            out.insert(out.end(), {static_cast<std::uint8_t>(0xF0 | c >> 18), static_cast<std::uint8_t>(0x80 | (c >> 12 & 0x3F)),
                                   static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)), static_cast<std::uint8_t>(0x80 | (c & 0x3F))});
        }
    } else if (c < 0x10000) {
        out.insert(out.end(), {static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>(c >> 8)});
    } else {
        const std::uint32_t high = 0xD800 + ((c - 0x10000) >> 10);
        const std::uint32_t low = 0xDC00 + ((c - 0x10000) & 0x3FF);
        out.insert(out.end(), {static_cast<std::uint8_t>(high & 0xFF), static_cast<std::uint8_t>(high >> 8),
                               static_cast<std::uint8_t>(low & 0xFF), static_cast<std::uint8_t>(low >> 8)});
    }
}

// One character of a Unicode form: its length (0: refused, EINVAL in
// `cut` when the input ends inside it).
std::size_t readUnicode(Form form, const Bytes &in, std::size_t at, std::uint32_t &c, bool &cut) {
    const std::size_t left = in.size() - at;
    cut = false;
    if (form == Form::utf8) {
        const std::uint8_t lead = in[at];
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : lead < 0xFC ? 5 : lead < 0xFE ? 6 : 0;
        if (length == 0) {
            return 0;
        }
        for (std::size_t i = 1; i < std::min(length, left); ++i) {
            if ((in[at + i] & 0xC0) != 0x80) {
                return 0;
            }
        }
        if (length > left) {
            cut = true;
            return 0;
        }
        if (length > 4) {
            return 0;
        }
        c = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (std::size_t i = 1; i < length; ++i) {
            c = c << 6 | (in[at + i] & 0x3F);
        }
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        return c < smallest[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF ? 0 : length;
    }
    if (left < 2) {
        cut = true;
        return 0;
    }
    c = static_cast<std::uint32_t>(in[at] | in[at + 1] << 8);
    if (c >= 0xDC00 && c <= 0xDFFF) {
        return 0;
    }
    if (c < 0xD800 || c > 0xDBFF) {
        return 2;
    }
    if (form == Form::ucs2) {
        return 0;
    }
    if (left < 4) {
        cut = true;
        return 0;
    }
    const std::uint32_t low = static_cast<std::uint32_t>(in[at + 2] | in[at + 3] << 8);
    if (low < 0xDC00 || low > 0xDFFF) {
        return 0;
    }
    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    return 4;
}

// With `callSize`, the input is read as calls of that many bytes each see
// it: a composing codeset reads a letter and its mark together only within
// one call.
Outcome model(const MultiByteCodeset &codeset, Form form, bool decoding, const Bytes &in, std::size_t callSize = 0) {
    Outcome outcome;
    std::size_t at = 0;
    while (at < in.size()) {
        if (decoding) {
            const std::size_t callEnd = callSize == 0 ? in.size() : std::min(in.size(), (at / callSize + 1) * callSize);
            const auto sequence = corvid::bundled::multibyte::decodeSequence(codeset, in.data() + at, callEnd - at);
            bool refused = sequence.error != 0;
            for (std::size_t i = 0; i < sequence.characterCount && !refused; ++i) {
                refused = form == Form::ucs2 && sequence.characters[i] > 0xFFFF;
            }
            if (refused) {
                outcome.stop = sequence.error == CORVID_EINVAL ? ICONV_EINVAL : ICONV_EILSEQ;
                outcome.stopAt = at;
                return outcome;
            }
            for (std::size_t i = 0; i < sequence.characterCount; ++i) {
                writeUnicode(form, sequence.characters[i], outcome.output);
            }
            at += sequence.length;
        } else {
            std::uint32_t c = 0;
            bool cut = false;
            const std::size_t length = readUnicode(form, in, at, c, cut);
            std::uint8_t bytes[4];
            const std::size_t written = length == 0 ? 0 : corvid::bundled::multibyte::encodeCharacter(codeset, c, bytes);
            if (written == 0) {
                outcome.stop = cut ? ICONV_EINVAL : ICONV_EILSEQ;
                outcome.stopAt = at;
                return outcome;
            }
            outcome.output.insert(outcome.output.end(), bytes, bytes + written);
            at += length;
        }
    }
    return outcome;
}

// A longest-match codeset (TSCII) in one call: the longest sequence of
// bytes, or run of characters, at each place.
Outcome longestModel(const LongestMatchCodeset &codeset, Form form, bool decoding, const Bytes &in) {
    Outcome outcome;
    std::size_t at = 0;
    while (at < in.size()) {
        if (decoding) {
            const auto read = corvid::bundled::multibyte::readLongest(codeset, in.data() + at, in.size() - at);
            if (read.error != 0) {
                outcome.stop = read.error == CORVID_EINVAL ? ICONV_EINVAL : ICONV_EILSEQ;
                outcome.stopAt = at;
                return outcome;
            }
            for (std::size_t i = 0; i < read.entry->characterCount; ++i) {
                writeUnicode(form, read.entry->characters[i], outcome.output);
            }
            at += read.entry->byteCount;
            continue;
        }
        std::uint32_t characters[4];
        std::size_t ends[4];
        std::size_t count = 0;
        bool cut = false;
        for (std::size_t next = at; count < 4 && next < in.size(); ++count) {
            const std::size_t length = readUnicode(form, in, next, characters[count], cut);
            if (length == 0) {
                break;
            }
            next += length;
            ends[count] = next;
        }
        const bool firstCut = count == 0 && cut; // else the first character is refused
        if (count > 0 && cut && corvid::bundled::multibyte::mayGoOnInCharacters(codeset, characters, count)) {
            // The character cut off may lengthen the run: the run waits, held
            // (and written by the reset at the end) where the form allows.
            const LongestMatchEntry *run = corvid::bundled::multibyte::writtenEntry(codeset, characters, count);
            const bool held = form != Form::ucs2 && count < 4 && run != nullptr;
            if (held) {
                outcome.output.insert(outcome.output.end(), run->bytes, run->bytes + run->byteCount);
            }
            outcome.stop = ICONV_EINVAL;
            outcome.stopAt = held ? ends[count - 1] : at;
            return outcome;
        }
        const LongestMatchEntry *entry = nullptr;
        for (; count > 0 && entry == nullptr; --count) {
            entry = corvid::bundled::multibyte::writtenEntry(codeset, characters, count);
        }
        if (entry == nullptr) {
            outcome.stop = firstCut ? ICONV_EINVAL : ICONV_EILSEQ;
            outcome.stopAt = at;
            return outcome;
        }
        outcome.output.insert(outcome.output.end(), entry->bytes, entry->bytes + entry->byteCount);
        at = ends[count];
    }
    return outcome;
}

// ---- the module's exec, in pieces -----------------------------------------

Outcome drive(const MultiByteCodeset *codeset, Form form, bool decoding, const Bytes &text, std::size_t pieceSize,
              std::size_t room, const LongestMatchCodeset *longest = nullptr) {
    MultiByteDescriptor descriptor{};
    descriptor.codeset = codeset;
    descriptor.longestMatch = longest;
    const ConverterExecOperation exec = longest != nullptr ? corvid::bundled::multibyte::longestExecFor(form, decoding)
                                                           : corvid::bundled::multibyte::execFor(form, decoding);
    Outcome outcome;
    std::size_t start = 0;
    std::size_t fed = 0;
    while (fed < text.size()) {
        fed = std::min(text.size(), fed + pieceSize);
        std::size_t callRoom = room;
        for (;;) {
            // Exactly sized blocks, for the sanitizers.
            std::vector<char> piece(text.begin() + static_cast<std::ptrdiff_t>(start), text.begin() + static_cast<std::ptrdiff_t>(fed));
            std::vector<char> out(callRoom);
            char *in = piece.data();
            char *outPointer = out.data();
            auto inLeft = static_cast<std::uint32_t>(piece.size());
            auto outLeft = static_cast<std::uint32_t>(callRoom);
            const std::int32_t result = piece.empty() ? 0 : exec(&descriptor.base, &in, &inLeft, &outPointer, &outLeft);
            const int error = result == -1 ? descriptor.base.header.error : 0;
            const std::size_t consumed = piece.size() - inLeft;
            const std::size_t written = callRoom - outLeft;
            outcome.output.insert(outcome.output.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written));
            start += consumed;
            if (error == CORVID_E2BIG) {
                fuzzCheck(callRoom < 8 || consumed + written > 0, "E2BIG with room for any character");
                callRoom = consumed + written > 0 ? room : 2 * callRoom;
                continue;
            }
            if (error == CORVID_EINVAL || error == 0) {
                break;
            }
            fuzzCheck(error == CORVID_EILSEQ, "only EILSEQ, EINVAL or E2BIG");
            outcome.stop = ICONV_EILSEQ;
            outcome.stopAt = start;
            return outcome;
        }
    }
    if (longest != nullptr) {
        // The end of the text: a reset writes the input held for a longer sequence.
        std::vector<char> out(64);
        char *outPointer = out.data();
        auto outLeft = static_cast<std::uint32_t>(out.size());
        fuzzCheck(exec(&descriptor.base, nullptr, nullptr, &outPointer, &outLeft) == 0, "a reset writes the held input");
        outcome.output.insert(outcome.output.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(out.size() - outLeft));
    }
    if (start != text.size()) {
        outcome.stop = ICONV_EINVAL;
        outcome.stopAt = start;
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::size_t tableCount = corvid::bundled::multibyte::multiByteCodesetCount;
    const std::size_t longestCount = corvid::bundled::multibyte::longestMatchCodesetCount;
    if (size < 4 || tableCount + longestCount == 0) {
        return 0;
    }
    const Form form = forms[data[1] % 3];
    const bool decoding = (data[1] / 3) % 2 == 0;
    const std::size_t pieceSize = 1 + data[2] % 16;
    const std::size_t room = 1 + data[3] % 16;
    const Bytes text(data + 4, data + size);
    if (data[0] % (tableCount + longestCount) >= tableCount) {
        // Longest-match: the end of a call's input that may begin a longer
        // sequence waits for the next call, except with UCS-2 on the other
        // side (the chain's form), where a call matches within what it
        // holds. A byte's characters reach the output together (16 bytes
        // hold any).
        const LongestMatchCodeset &longest =
            corvid::bundled::multibyte::longestMatchCodesets[data[0] % (tableCount + longestCount) - tableCount];
        const Outcome whole = drive(nullptr, form, decoding, text, text.size() + 1, 16 * text.size() + 64, &longest);
        const Outcome pieces = drive(nullptr, form, decoding, text, pieceSize, std::max<std::size_t>(room, 16), &longest);
        if (form != Form::ucs2) {
            fuzzCheck(whole.stop == pieces.stop && whole.stopAt == pieces.stopAt, "pieces stop where one call stops");
            fuzzCheck(whole.output == pieces.output, "pieces write what one call writes");
        }
        const Outcome plain = longestModel(longest, form, decoding, text);
        fuzzCheck(whole.stop == plain.stop && whole.stopAt == plain.stopAt && whole.output == plain.output,
                  "one call agrees with the plain model");
        return 0;
    }
    const MultiByteCodeset &codeset = corvid::bundled::multibyte::multiByteCodesets[data[0] % (tableCount + longestCount)];

    const Outcome whole = drive(&codeset, form, decoding, text, text.size() + 1, 8 * text.size() + 64);
    const Outcome pieces = drive(&codeset, form, decoding, text, pieceSize, room);
    fuzzCheck(whole.stop == pieces.stop && whole.stopAt == pieces.stopAt, "pieces stop where one call stops");
    if (decoding && codeset.compositionCount != 0) {
        // TCVN5712-1: a letter last in a call is read alone (a codeset
        // without sequences of several bytes, so each call takes all it is fed).
        fuzzCheck(pieces.output == model(codeset, form, decoding, text, pieceSize).output,
                  "pieces write what the calls' inputs read as");
    } else {
        fuzzCheck(whole.output == pieces.output, "pieces write what one call writes");
    }
    const Outcome plain = model(codeset, form, decoding, text);
    fuzzCheck(whole.stop == plain.stop && whole.stopAt == plain.stopAt && whole.output == plain.output,
              "one call agrees with the plain model");
    return 0;
}
