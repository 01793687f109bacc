// The unicode module's conversions, between any two of its forms, on any
// bytes, called in pieces of any size with any output room: the output and
// the stop agree with one call on the whole input, and, where neither side
// is a UTF-7 form, with a plain model of the forms' rules written apart from the
// module. No call's output ends inside a unit of a fixed-width target.
//
// Input: a byte choosing the source form, one the target, one the piece
// size, one the output room, then the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "corvid/iconv.h"
#include "fuzz_check.hpp"
#include "unicode_exec.hpp"

namespace {

using corvid::bundled::unicode::Form;
using corvid::bundled::unicode::formCount;
using Bytes = std::vector<std::uint8_t>;

// Common result of the model and of the driven module, so the two can be compared field by field.
// The output written before a stop is kept, and a conversion that takes the whole input leaves
// both stop and stopAt at 0.
struct Outcome {
    Bytes output;
    int stop = 0; // 0, ICONV_EILSEQ or ICONV_EINVAL
    // Byte offset in the source where the unconverted character or tail begins.
    std::size_t stopAt = 0;
};

// ---- the plain model ----------------------------------------------------------

struct ModelDecoded {
    // Grows in step with starts, so index i in both is the same character.
    std::vector<std::uint32_t> characters;
    std::vector<std::size_t> starts; // of each character's bytes
    int stop = 0;
    std::size_t stopAt = 0;
};

// Callers here pass false for markSaysBig, so the marked forms count as little-endian unless
// modelDecode finds a big-endian mark. Plain ucs2 is little-endian by the default branch, while
// plain ucs4 is big-endian.
bool bigEndian(Form form, bool markSaysBig) {
    switch (form) {
    case Form::utf16be: case Form::utf32be: case Form::ucs2be: case Form::ucs4: case Form::ucs4be: return true;
    case Form::utf16: case Form::utf32: case Form::ucs2Marked: return markSaysBig;
    default: return false;
    }
}

// The default covers the UTF-32 and UCS-4 forms. A size of 1 also tells drive that there is no
// unit boundary to check.
std::size_t unitSize(Form form) {
    switch (form) {
    case Form::utf8: case Form::utf7: case Form::utf7Imap: return 1;
    case Form::utf16: case Form::utf16le: case Form::utf16be: case Form::ucs2: case Form::ucs2be: case Form::ucs2Marked:
        return 2;
    default: return 4;
    }
}

// Takes the most significant byte first, whichever end it lies at: little-endian 34 12 reads in[at
// + 1], then in[at], giving 0x1234. The caller must have made sure that size bytes remain at that
// offset.
std::uint32_t readUnit(const Bytes &in, std::size_t at, std::size_t size, bool big) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint32_t byte = in[at + (big ? i : size - 1 - i)];
        value = value << 8 | byte;
    }
    return value;
}

bool surrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Read with a byte-order mark at the start, and written with one.
bool marked(Form form) { return form == Form::utf16 || form == Form::utf32 || form == Form::ucs2Marked; }

bool utf7Form(Form form) { return form == Form::utf7 || form == Form::utf7Imap; }

// Returns the characters decoded before a stop along with the stop itself, since modelConvert
// still has to encode them. EINVAL stands for input that ends inside a character, EILSEQ for bytes
// that more input cannot mend.
ModelDecoded modelDecode(Form form, const Bytes &in) {
    ModelDecoded result;
    std::size_t at = 0;
    // Captures the offset by reference, so it has to be called before the offset moves past the
    // failing character.
    auto stop = [&](int error) {
        result.stop = error;
        result.stopAt = at;
        return result;
    };
    const std::size_t size = unitSize(form);
    bool big = bigEndian(form, false);
    if (marked(form) && in.size() >= size) {
        // The bytes FE FF read as 0xFEFF big-endian, FF FE only little-endian. Either mark is
        // skipped, and only here: a later 0xFEFF is an ordinary character. Without a mark the
        // first unit is text and the order stays little-endian.
        if (readUnit(in, 0, size, true) == 0xFEFF) {
            big = true;
            at = size;
        } else if (readUnit(in, 0, size, false) == 0xFEFF) {
            at = size;
        }
    } else if (marked(form) && !in.empty()) {
        // Too short for a mark or a character, so the text is incomplete at offset 0. Empty input
        // is excluded and ends with stop 0.
        return stop(ICONV_EINVAL);
    }
    while (at < in.size()) {
        const std::size_t left = in.size() - at;
        std::uint32_t c = 0;
        std::size_t length = size;
        if (form == Form::utf8) {
            const std::uint8_t lead = in[at];
            // Length 0 marks bytes that cannot lead: continuation bytes, C0, C1, FE and FF. Leads
            // of five and six bytes keep their length so that a cut one is reported as incomplete:
            // F8 alone gives EINVAL, F8 with four bytes after it gives EILSEQ.
            length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : lead < 0xFC ? 5 : lead < 0xFE ? 6 : 0;
            if (length == 0) {
                return stop(ICONV_EILSEQ);
            }
            if (length > left) {
                // A wrong byte among those present outranks the missing ones: E2 41 is EILSEQ, E2
                // 82 is EINVAL.
                for (std::size_t i = 1; i < left; ++i) {
                    if ((in[at + i] & 0xC0) != 0x80) {
                        return stop(ICONV_EILSEQ);
                    }
                }
                return stop(ICONV_EINVAL);
            }
            if (length > 4) {
                return stop(ICONV_EILSEQ);
            }
            // The mask keeps the lead's payload bits. For E2 82 AC it is 0xFF >> 4 = 0x0F, so c
            // goes 0x2, 0x82, 0x20AC.
            c = length == 1 ? lead : lead & (0xFF >> (length + 1));
            for (std::size_t i = 1; i < length; ++i) {
                if ((in[at + i] & 0xC0) != 0x80) {
                    return stop(ICONV_EILSEQ);
                }
                c = c << 6 | (in[at + i] & 0x3F);
            }
            // Smallest character for each length, to refuse overlong forms: E0 80 80 decodes to 0,
            // below 0x800. The upper limit catches F4 90 80 80, which is 0x110000.
            const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
            if (c < smallest[length] || surrogate(c) || c > 0x10FFFF) {
                return stop(ICONV_EILSEQ);
            }
        } else {
            if (left < size) {
                return stop(ICONV_EINVAL);
            }
            c = readUnit(in, at, size, big);
            // In the other fixed-width forms a high surrogate falls through to the refusal below,
            // as a lone low surrogate does in UTF-16.
            const bool pairs = form == Form::utf16 || form == Form::utf16le || form == Form::utf16be;
            if (pairs && c >= 0xD800 && c <= 0xDBFF) {
                // The low half may still come, so a high surrogate at the end of the input is
                // incomplete and not yet wrong.
                if (left < 4) {
                    return stop(ICONV_EINVAL);
                }
                const std::uint32_t low = readUnit(in, at + 2, 2, big);
                if (low < 0xDC00 || low > 0xDFFF) {
                    return stop(ICONV_EILSEQ);
                }
                // D83D DE00 gives 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
                c = 0x10000 + (c - 0xD800) * 0x400 + (low - 0xDC00);
                length = 4;
            } else if (surrogate(c) || c > 0x10FFFF) {
                return stop(ICONV_EILSEQ);
            }
        }
        result.characters.push_back(c);
        result.starts.push_back(at);
        at += length;
    }
    return result;
}

// Appends one character, or returns false where the form has none for it.
bool modelEncode(Form form, std::uint32_t c, Bytes &out, bool first) {
    if (form == Form::utf8) {
        if (c < 0x80) {
            out.push_back(static_cast<std::uint8_t>(c));
        } else if (c < 0x800) {
            out.insert(out.end(), {static_cast<std::uint8_t>(0xC0 | c >> 6), static_cast<std::uint8_t>(0x80 | (c & 0x3F))});
        } else if (c < 0x10000) {
            out.insert(out.end(), {static_cast<std::uint8_t>(0xE0 | c >> 12), static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)),
                                   static_cast<std::uint8_t>(0x80 | (c & 0x3F))});
        } else {
            // 0x1F600 becomes F0 9F 98 80. Four bytes suffice because modelDecode lets nothing
            // above 0x10FFFF through.
            out.insert(out.end(), {static_cast<std::uint8_t>(0xF0 | c >> 18), static_cast<std::uint8_t>(0x80 | (c >> 12 & 0x3F)),
                                   static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)), static_cast<std::uint8_t>(0x80 | (c & 0x3F))});
        }
        return true;
    }
    const std::size_t size = unitSize(form);
    const bool big = bigEndian(form, false);
    auto put = [&](std::uint32_t unit) {
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t shift = 8 * (big ? size - 1 - i : i);
            out.push_back(static_cast<std::uint8_t>(unit >> shift));
        }
    };
    // Has to come before the mark is written: a refused first character must leave the output
    // empty.
    if ((form == Form::ucs2 || form == Form::ucs2be || form == Form::ucs2Marked) && c > 0xFFFF) {
        return false;
    }
    // The mark goes out with the first character, so a text that yields no character yields no
    // mark either.
    if (first && marked(form)) {
        put(0xFEFF);
    }
    // Only the UTF-16 forms get here with such a character, UCS-2 having refused it above. 0x1F600
    // leaves 0xF600, split into 0xD800 + 0x3D and 0xDC00 + 0x200.
    if (size == 2 && c > 0xFFFF) {
        put(0xD800 + ((c - 0x10000) >> 10));
        put(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        put(c);
    }
    return true;
}

// A character the target lacks wins over the decoder's own stop, because it lies earlier in the
// text.
Outcome modelConvert(Form from, Form to, const Bytes &in) {
    const ModelDecoded decoded = modelDecode(from, in);
    Outcome outcome;
    for (std::size_t i = 0; i < decoded.characters.size(); ++i) {
        if (!modelEncode(to, decoded.characters[i], outcome.output, i == 0)) {
            outcome.stop = ICONV_EILSEQ;
            outcome.stopAt = decoded.starts[i];
            return outcome;
        }
    }
    outcome.stop = decoded.stop;
    outcome.stopAt = decoded.stopAt;
    return outcome;
}

// ---- the module ------------------------------------------------------------------

class Conversion {
public:
    Conversion(Form from, Form to) {
        descriptor_.base.header.exec = corvid::bundled::unicode::execFor(from, to);
        // The fast paths the process's choice gives (CORVID_KERNEL picks another).
        corvid::bundled::unicode::startDescriptor(descriptor_, from, to,
                                                  corvid::bundled::unicode::chosenUnicodeKernels().kernels);
    }
    // One call; the input and output in blocks of exactly their size.
    int call(const Bytes &input, std::size_t &consumed, Bytes &output, std::size_t room) {
        // Separate blocks without slack mean that an access past either end leaves its allocation,
        // where a memory checker can see it.
        std::vector<char> in(input.begin(), input.end());
        std::vector<char> out(room);
        char *inPointer = in.data();
        char *outPointer = out.data();
        auto inLeft = static_cast<std::uint32_t>(in.size());
        auto outLeft = static_cast<std::uint32_t>(room);
        ConversionDescriptor *cd = &descriptor_.base;
        const std::int32_t result = cd->header.exec(cd, &inPointer, &inLeft, &outPointer, &outLeft);
        fuzzCheck(inLeft <= in.size() && outLeft <= room, "the counts only go down");
        consumed = in.size() - inLeft;
        // Output is kept on failure too, since a call may convert some characters before it stops.
        output.insert(output.end(), out.data(), outPointer);
        // Fails only for -1 with a zero error code; a code still set after a successful call is
        // accepted.
        fuzzCheck((result == -1) == (cd->header.error != 0 && result == -1), "an error comes with -1");
        return result == -1 ? cd->header.error : 0;
    }
    // Null input pointers are the iconv way to ask for a reset, which lets a stateful target write
    // its closing bytes.
    void finish(Bytes &output) {
        std::vector<char> out(64);
        char *outPointer = out.data();
        std::uint32_t outLeft = 64;
        ConversionDescriptor *cd = &descriptor_.base;
        fuzzCheck(cd->header.exec(cd, nullptr, nullptr, &outPointer, &outLeft) == 0, "a reset with room succeeds");
        output.insert(output.end(), out.data(), outPointer);
    }

private:
    corvid::bundled::unicode::UnicodeDescriptor descriptor_{};
};

// The whole input in pieces of `pieceSize` with `room` bytes of output a
// call, growing the room of a call that can make no progress.
Outcome drive(Form from, Form to, const Bytes &text, std::size_t pieceSize, std::size_t room) {
    // One conversion serves the whole text, so its state carries over from piece to piece.
    Conversion conversion(from, to);
    Outcome outcome;
    // start is the first byte not yet consumed and fed the end of what has been offered; each call
    // gets the bytes between them, so an unconsumed tail is offered again with the next piece.
    std::size_t start = 0;
    std::size_t fed = 0;
    const std::size_t unit = unitSize(to);
    while (fed < text.size()) {
        fed = std::min(text.size(), fed + pieceSize);
        std::size_t callRoom = room;
        for (;;) {
            const Bytes piece(text.begin() + static_cast<std::ptrdiff_t>(start), text.begin() + static_cast<std::ptrdiff_t>(fed));
            std::size_t consumed = 0;
            const std::size_t before = outcome.output.size();
            const int error = conversion.call(piece, consumed, outcome.output, callRoom);
            const std::size_t written = outcome.output.size() - before;
            fuzzCheck(unit == 1 || written % unit == 0, "no half unit in the output");
            start += consumed;
            if (error == ICONV_E2BIG) {
                // Also keeps the loop finite: room doubles only while a call makes no progress,
                // and once it reaches this bound such a call fails the check.
                fuzzCheck(callRoom < 4 * corvid::bundled::unicode::longestEncoding || consumed + written > 0,
                          "E2BIG with room for any character");
                // Progress brings back the small room, so that later characters meet a tight
                // buffer too.
                callRoom = consumed + written > 0 ? room : 2 * callRoom;
                continue;
            }
            // EINVAL is not final here, as the next piece may complete the character. What remains
            // after the last piece is judged below.
            if (error == ICONV_EINVAL || error == 0) {
                break;
            }
            fuzzCheck(error == ICONV_EILSEQ, "only EILSEQ, EINVAL or E2BIG");
            outcome.stop = error;
            outcome.stopAt = start;
            conversion.finish(outcome.output); // as an application ends a text it gives up on
            return outcome;
        }
    }
    conversion.finish(outcome.output);
    if (start != text.size()) {
        outcome.stop = ICONV_EINVAL;
        outcome.stopAt = start;
    }
    return outcome;
}

bool same(const Outcome &a, const Outcome &b) { return a.output == b.output && a.stop == b.stop && a.stopAt == b.stopAt; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    const auto from = static_cast<Form>(data[0] % formCount);
    const auto to = static_cast<Form>(data[1] % formCount);
    // At least 1, since a piece size of 0 would never advance fed.
    const std::size_t pieceSize = 1 + data[2] % 16;
    const std::size_t room = 1 + data[3] % 16;
    const Bytes text(data + 4, data + size);

    // A piece longer than the text makes the feeding loop run at most once, even for empty text.
    const Outcome whole = drive(from, to, text, text.size() + 1, 16 * text.size() + 64);
    const Outcome pieces = drive(from, to, text, pieceSize, room);
    fuzzCheck(whole.stop == pieces.stop && whole.stopAt == pieces.stopAt, "pieces stop where one call stops");
    if (!utf7Form(to)) {
        fuzzCheck(whole.output == pieces.output, "pieces write what one call writes");
    } else {
        // UTF-7 closes its run at the end of each call that took all its
        // input: read back, the pieces' output is the same text.
        const Outcome back = drive(to, Form::utf32le, pieces.output, pieces.output.size() + 1, 16 * pieces.output.size() + 64);
        const Outcome wholeBack = drive(to, Form::utf32le, whole.output, whole.output.size() + 1, 16 * whole.output.size() + 64);
        // The output must decode without a stop as well as match.
        fuzzCheck(back.stop == 0 && wholeBack.stop == 0 && back.output == wholeBack.output, "UTF-7 reads back the same");
    }
    // The model has no UTF-7 rules. Checking the whole run is enough, because the pieces were
    // already held equal to it.
    if (!utf7Form(from) && !utf7Form(to)) {
        fuzzCheck(same(whole, modelConvert(from, to, text)), "one call agrees with the plain model");
    }
    return 0;
}
