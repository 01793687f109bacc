// The multi-byte module's conversions, each codeset (and ISO-2022-JP-3)
// to and from UCS-2, UTF-8 and UTF-16LE, on any bytes, called in pieces of
// any size with any output room, the text ended by the reset: the output
// and the stop agree with one call on the whole input, and with a plain
// model that takes one character at a time through the same tables (no
// ASCII run, no buffer handling). Whether the tables agree with glibc is
// tests/bundled's question. Writers that join a base and its mark are held
// against one call for every output room; cut into pieces, from a form
// that holds a base between calls, they still write what one call writes.
// ISO-2022-JP-3, whose every call ends in ASCII, writes in pieces what
// reads back as one call's text.
//
// The SO/SI codesets: written in pieces, each call that takes all its
// input ends shifted in, so the pieces' output is checked to read back as
// the whole's (and to end shifted in) rather than to match it byte for
// byte; where the whole text writes a kana and its sound mark as one pair,
// pieces cut between them need not agree.
//
// The stateful ISO-2022 forms (a first byte from 0xF0 on): read in pieces,
// as in one call; written in pieces or in one call, each reads back to the
// text up to the same stop, every call's output complete by itself.
//
// Input: a byte choosing the codeset, one the direction and form, one the
// piece size, one the output room, then the text.
#include <algorithm>
#include <iterator>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "corvid/iconv.h"
#include "fuzz_check.hpp"
#include "multibyte_combining_exec.hpp"
#include "multibyte_exec.hpp"
#include "multibyte_iso2022jp3_exec.hpp"
#include "multibyte_shifted_exec.hpp"
#include "multibyte_longest.hpp"

namespace {

using corvid::bundled::multibyte::Form;
using corvid::bundled::multibyte::LongestMatchCodeset;
using corvid::bundled::multibyte::LongestMatchEntry;
using corvid::bundled::multibyte::MultiByteCodeset;
using corvid::bundled::multibyte::MultiByteDescriptor;
namespace mb = corvid::bundled::multibyte;

// A codeset of the tables, or ISO-2022-JP-3 over those of EUC-JISX0213 and EUC-JP.
struct Target {
    const MultiByteCodeset *codeset = nullptr;
    const MultiByteCodeset *jisX0208 = nullptr; // ISO-2022-JP-3 only
    bool combines = false;                      // it has sequences of two code points
    const mb::LongestMatchCodeset *longest = nullptr; // a longest-match codeset (TSCII) instead
};
using Bytes = std::vector<std::uint8_t>;

// Indexed by the second input byte modulo 3, so the order decides what a saved input means.
constexpr Form forms[] = {Form::ucs2, Form::utf8, Form::utf16le};

struct Outcome {
    Bytes output;
    int stop = 0; // 0, ICONV_EILSEQ or ICONV_EINVAL
    std::size_t stopAt = 0;
    bool combined = false; // the model wrote two characters as one pair
};

namespace multibyte = corvid::bundled::multibyte;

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
        // UCS-2 and UTF-16LE share this branch, low byte first. For UCS-2 the model refuses
        // characters above 0xFFFF before calling, so the pair below is written for UTF-16LE only.
        out.insert(out.end(), {static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>(c >> 8)});
    } else {
        // U+1F600 leaves 0xF600 after the subtraction, giving D83D and DE00.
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
        // Continuation bytes and the leads C0 and C1 are refused at once. Leads of five and six
        // bytes still get a length, so that a cut one is reported as incomplete and only a whole
        // one as refused.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : lead < 0xFC ? 5 : lead < 0xFE ? 6 : 0;
        if (length == 0) {
            return 0;
        }
        // The bytes present are checked before the length, so a wrong continuation byte is a
        // refusal even when the input also ends early.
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
        // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for two, three or four bytes.
        // E2 82 AC gives 2, then 0x82, then 0x20AC.
        c = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (std::size_t i = 1; i < length; ++i) {
            c = c << 6 | (in[at + i] & 0x3F);
        }
        // Indexed by length, to refuse overlong forms: E0 80 80 decodes to 0, below the 0x800 that
        // three bytes must reach.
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
    // In UCS-2 a high surrogate is refused straight away, without waiting for the two bytes that
    // UTF-16LE needs to judge the pair.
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

// The SO/SI codesets, one character at a time.
Outcome shiftedModel(const MultiByteCodeset &codeset, Form form, bool decoding, const Bytes &in) {
    Outcome outcome;
    std::size_t at = 0;
    bool doubleByte = false;
    while (at < in.size()) {
        if (decoding) {
            const auto step = multibyte::decodeShifted(codeset, doubleByte, in.data() + at, in.size() - at);
            bool refused = step.error != 0;
            for (std::size_t i = 0; i < step.characterCount && !refused; ++i) {
                refused = form == Form::ucs2 && step.characters[i] > 0xFFFF;
            }
            if (refused) {
                outcome.stop = step.error == CORVID_EINVAL ? ICONV_EINVAL : ICONV_EILSEQ;
                outcome.stopAt = at;
                return outcome;
            }
            for (std::size_t i = 0; i < step.characterCount; ++i) {
                writeUnicode(form, step.characters[i], outcome.output);
            }
            doubleByte = step.doubleByte;
            at += step.length;
            continue;
        }
        std::uint32_t c = 0;
        bool cut = false;
        std::size_t length = readUnicode(form, in, at, c, cut);
        if (length != 0 && at + length < in.size() && multibyte::writesCombinations(codeset)) {
            std::uint32_t next = 0;
            bool nextCut = false;
            if (const std::size_t nextLength = readUnicode(form, in, at + length, next, nextCut)) {
                if (const std::uint32_t combined = multibyte::combinedWriting(codeset, c, next)) {
                    c = combined;
                    length += nextLength;
                    outcome.combined = true;
                }
            }
        }
        std::uint8_t bytes[4];
        const std::size_t written = length == 0 ? 0 : multibyte::encodeShifted(codeset, doubleByte, c, bytes);
        if (written == 0) {
            outcome.stop = cut ? ICONV_EINVAL : ICONV_EILSEQ;
            outcome.stopAt = at;
            if (cut && doubleByte) {
                outcome.output.push_back(multibyte::shiftInByte); // the reset that ends the text
            }
            return outcome;
        }
        outcome.output.insert(outcome.output.end(), bytes, bytes + written);
        at += length;
    }
    if (!decoding && doubleByte) {
        outcome.output.push_back(multibyte::shiftInByte); // the call took all its input
    }
    return outcome;
}

// A shifted codeset's bytes as the characters they read as, and whether
// they end shifted in.
std::vector<std::uint32_t> shiftedReading(const MultiByteCodeset &codeset, const Bytes &bytes, bool &endsShiftedIn) {
    std::vector<std::uint32_t> characters;
    bool doubleByte = false;
    for (std::size_t at = 0; at < bytes.size();) {
        const auto step = multibyte::decodeShifted(codeset, doubleByte, bytes.data() + at, bytes.size() - at);
        fuzzCheck(step.error == 0, "the codeset's own output reads back");
        if (step.error != 0) {
            break;
        }
        characters.insert(characters.end(), step.characters, step.characters + step.characterCount);
        doubleByte = step.doubleByte;
        at += step.length;
    }
    endsShiftedIn = !doubleByte;
    return characters;
}

// With `callSize`, the input is read as calls of that many bytes each see
// it: a composing codeset reads a letter and its mark together only within
// one call.
Outcome model(const MultiByteCodeset &codeset, Form form, bool decoding, const Bytes &in, std::size_t callSize = 0) {
    if (multibyte::isShiftedCodeset(codeset)) {
        return shiftedModel(codeset, form, decoding, in);
    }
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
            std::size_t length = readUnicode(form, in, at, c, cut);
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

// `text` fed to `exec` in pieces of `pieceSize` bytes, each call with `room`
// bytes of output (doubled while a call can take nothing), as a caller
// would; `longestStep` is the room that always fits one step. Stops at the
// first EILSEQ, or where a cut-off end is left.
Outcome feedInPieces(ConverterExecOperation exec, MultiByteDescriptor &descriptor, const Bytes &text, std::size_t pieceSize,
                     std::size_t room, std::size_t longestStep) {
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
            fuzzCheck(written <= callRoom && consumed <= piece.size(), "inside the buffers");
            outcome.output.insert(outcome.output.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written));
            start += consumed;
            if (error == CORVID_E2BIG) {
                fuzzCheck(callRoom < longestStep || consumed + written > 0, "E2BIG with room for any character");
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
    if (start != text.size()) {
        outcome.stop = ICONV_EINVAL;
        outcome.stopAt = start;
    }
    return outcome;
}

Outcome drive(const Target &target, Form form, bool decoding, const Bytes &text, std::size_t pieceSize,
              std::size_t room) {
    mb::CombiningDescriptor combining{};
    mb::Jp3Descriptor jp3{};
    const bool isJp3 = target.jisX0208 != nullptr;
    MultiByteDescriptor &descriptor = isJp3 ? jp3.common : combining.common;
    descriptor.codeset = target.codeset;
    descriptor.longestMatch = target.longest;
    jp3.tables = {target.jisX0208, target.codeset};
    const ConverterExecOperation exec = target.longest != nullptr                ? mb::longestExecFor(form, decoding)
                                        : isJp3                                   ? mb::jp3ExecFor(form, decoding)
                                        : mb::isShiftedCodeset(*target.codeset) ? mb::shiftedExecFor(form, decoding)
                                        : target.combines && !decoding          ? mb::combiningEncodeFor(form)
                                                                                : mb::execFor(form, decoding);
    Outcome outcome = feedInPieces(exec, descriptor, text, pieceSize, room, isJp3 ? 9u : 8u);
    if (outcome.stop == ICONV_EILSEQ) {
        return outcome;
    }
    // The end of the text: a held base, the way back to ASCII.
    std::vector<char> out(64);
    char *outPointer = out.data();
    auto outLeft = static_cast<std::uint32_t>(out.size());
    fuzzCheck(exec(&descriptor.base, nullptr, nullptr, &outPointer, &outLeft) == 0, "the reset has room");
    outcome.output.insert(outcome.output.end(), out.data(), outPointer);
    return outcome;
}

// ---- the ISO-2022 forms ---------------------------------------------------------

using corvid::bundled::multibyte::Iso2022;

struct Stateful {
    Iso2022 kind;
    const char *tables; // the EUC codeset the descriptor names
};

constexpr Stateful statefulForms[] = {{Iso2022::jp, "EUC-JP"}, {Iso2022::kr, "EUC-KR"}, {Iso2022::jp2, "EUC-JP"},
                                      {Iso2022::cn, "EUC-TW"}, {Iso2022::cnExt, "EUC-TW"}};

// The longest character with the way back to the initial state after it.
constexpr std::size_t longestStatefulStep = 9;

Outcome driveStateful(const Stateful &stateful, Form form, bool decoding, const Bytes &text, std::size_t pieceSize,
                      std::size_t room) {
    MultiByteDescriptor descriptor{};
    descriptor.codeset = corvid::bundled::multibyte::findMultiByteCodeset(stateful.tables);
    descriptor.iso2022 = stateful.kind;
    const ConverterExecOperation exec = corvid::bundled::multibyte::iso2022ExecFor(form, decoding);
    return feedInPieces(exec, descriptor, text, pieceSize, room, longestStatefulStep);
}

std::vector<std::uint32_t> codePointsOf(Form form, const Bytes &in, std::size_t end) {
    std::vector<std::uint32_t> codePoints;
    Bytes text(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(end));
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t c = 0;
        bool cut = false;
        const std::size_t length = readUnicode(form, text, at, c, cut);
        fuzzCheck(length != 0, "the text before the stop is well formed");
        codePoints.push_back(c);
        at += length;
    }
    return codePoints;
}

// Written text read back, by the module in one call: the characters up to the stop.
// (A text holding ESC, SO or SI is written as it is, as glibc writes it,
// and need not read back; nor DEL in ISO-2022-CN, which glibc writes and
// does not read.)
void checkReadsBack(const Stateful &stateful, Form form, const Bytes &text, const Outcome &written) {
    const std::vector<std::uint32_t> expected = codePointsOf(form, text, written.stop == 0 ? text.size() : written.stopAt);
    const bool chinese = stateful.kind == Iso2022::cn;
    if (std::any_of(expected.begin(), expected.end(),
                    [&](std::uint32_t c) { return c == 0x1B || c == 0x0E || c == 0x0F || (c == 0x7F && chinese); })) {
        return;
    }
    const Outcome read = driveStateful(stateful, form, true, written.output, written.output.size() + 1, 8 * written.output.size() + 64);
    fuzzCheck(read.stop == 0, "what the module writes reads back");
    const std::vector<std::uint32_t> back = codePointsOf(form, read.output, read.output.size());
    fuzzCheck(expected.size() == back.size(), "as many characters read back as written");
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // glibc writes the tilde in JIS X 0212 as 0x2237, which reads as U+FF5E.
        const bool tilde = stateful.kind == Iso2022::jp2 && expected[i] == '~' && back[i] == 0xFF5E;
        fuzzCheck(expected[i] == back[i] || tilde, "the characters read back");
    }
}

void fuzzStateful(const std::uint8_t *data, std::size_t size) {
    const Stateful &stateful = statefulForms[data[0] % std::size(statefulForms)];
    const Form form = forms[data[1] % 3];
    const bool decoding = (data[1] / 3) % 2 == 0;
    const std::size_t pieceSize = 1 + data[2] % 16;
    const std::size_t room = longestStatefulStep + data[3] % 16;
    const Bytes text(data + 4, data + size);
    const Outcome whole = driveStateful(stateful, form, decoding, text, text.size() + 1, 8 * text.size() + 64);
    const Outcome pieces = driveStateful(stateful, form, decoding, text, pieceSize, room);
    fuzzCheck(whole.stop == pieces.stop && whole.stopAt == pieces.stopAt, "pieces stop where one call stops");
    if (decoding) {
        fuzzCheck(whole.output == pieces.output, "pieces read what one call reads");
        return;
    }
    checkReadsBack(stateful, form, text, whole);
    checkReadsBack(stateful, form, text, pieces);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::size_t tableCount = mb::multiByteCodesetCount;
    const std::size_t longestCount = mb::longestMatchCodesetCount;
    if (size < 4 || tableCount + longestCount == 0) {
        return 0;
    }
    if (data[0] >= 0xF0) {
        fuzzStateful(data, size);
        return 0;
    }
    Target target;
    const std::size_t choice = data[0] % (tableCount + longestCount + 1);
    if (choice == tableCount + longestCount) {
        target.codeset = mb::findMultiByteCodeset("EUC-JISX0213");
        target.jisX0208 = mb::findMultiByteCodeset("EUC-JP");
        if (target.codeset == nullptr || target.jisX0208 == nullptr) {
            return 0;
        }
    } else if (choice >= tableCount) {
        target.longest = &mb::longestMatchCodesets[choice - tableCount];
    } else {
        target.codeset = &mb::multiByteCodesets[choice];
    }
    // (The SO/SI codesets write their pairs of two code points themselves.)
    target.combines = target.codeset != nullptr && !mb::isShiftedCodeset(*target.codeset) &&
                      !mb::combinedSequencesOf(*target.codeset).empty();
    const bool isJp3 = target.jisX0208 != nullptr;
    const Form form = forms[data[1] % 3];
    const bool decoding = (data[1] / 3) % 2 == 0;
    const std::size_t pieceSize = 1 + data[2] % 16;
    const std::size_t room = 1 + data[3] % 16;
    const Bytes text(data + 4, data + size);
    if (target.longest != nullptr) {
        // Longest-match: the end of a call's input that may begin a longer
        // sequence waits for the next call, except with UCS-2 on the other
        // side (the chain's form), where a call matches within what it
        // holds. A byte's characters reach the output together (16 bytes
        // hold any).
        const Outcome whole = drive(target, form, decoding, text, text.size() + 1, 16 * text.size() + 64);
        const Outcome pieces = drive(target, form, decoding, text, pieceSize, std::max<std::size_t>(room, 16));
        if (form != Form::ucs2) {
            fuzzCheck(whole.stop == pieces.stop && whole.stopAt == pieces.stopAt, "pieces stop where one call stops");
            fuzzCheck(whole.output == pieces.output, "pieces write what one call writes");
        }
        const Outcome plain = longestModel(*target.longest, form, decoding, text);
        fuzzCheck(whole.stop == plain.stop && whole.stopAt == plain.stopAt && whole.output == plain.output,
                  "one call agrees with the plain model");
        return 0;
    }

    const Outcome whole = drive(target, form, decoding, text, text.size() + 1, 8 * text.size() + 64);
    const Outcome roomOnly = drive(target, form, decoding, text, text.size() + 1, room);
    fuzzCheck(whole.stop == roomOnly.stop && whole.stopAt == roomOnly.stopAt && whole.output == roomOnly.output,
              "any output room writes what one call writes");
    const Outcome pieces = drive(target, form, decoding, text, pieceSize, room);
    const bool joinsAcrossCalls = !target.combines || decoding || mb::holdsBase(form);
    if (!decoding && mb::isShiftedCodeset(*target.codeset)) {
        // Each call that takes all its input ends shifted in: the pieces'
        // output reads back as the whole's rather than matching it.
        bool wholeEnds = false;
        bool piecesEnd = false;
        const auto wholeText = shiftedReading(*target.codeset, whole.output, wholeEnds);
        const auto piecesText = shiftedReading(*target.codeset, pieces.output, piecesEnd);
        fuzzCheck(piecesEnd || pieces.stop != 0, "pieces that take all their input end shifted in");
        if (!model(*target.codeset, form, decoding, text).combined) {
            fuzzCheck(whole.stop == pieces.stop && whole.stopAt == pieces.stopAt, "pieces stop where one call stops");
            fuzzCheck(wholeText == piecesText, "pieces read back as what one call writes");
        }
    } else if (!isJp3 && joinsAcrossCalls) {
        fuzzCheck(whole.stop == pieces.stop && whole.stopAt == pieces.stopAt, "pieces stop where one call stops");
        if (decoding && target.codeset->compositionCount != 0) {
            // TCVN5712-1: a letter last in a call is read alone (a codeset
            // without sequences of several bytes, so each call takes all it is fed).
            fuzzCheck(pieces.output == model(*target.codeset, form, decoding, text, pieceSize).output,
                      "pieces write what the calls' inputs read as");
        } else {
            fuzzCheck(whole.output == pieces.output, "pieces write what one call writes");
        }
    } else if (isJp3 && decoding) {
        fuzzCheck(whole.stop == pieces.stop && whole.stopAt == pieces.stopAt && whole.output == pieces.output,
                  "pieces read what one call reads");
    } else if (isJp3 && whole.stop == 0 && pieces.stop == 0 && std::find(text.begin(), text.end(), 0x1B) == text.end()) {
        // (ESC in the text is written as it is, and may read back as part of an escape.)
        const Outcome wholeText = drive(target, Form::utf8, true, whole.output, whole.output.size() + 1, 8 * whole.output.size() + 64);
        const Outcome piecesText =
            drive(target, Form::utf8, true, pieces.output, pieces.output.size() + 1, 8 * pieces.output.size() + 64);
        fuzzCheck(wholeText.stop == 0 && piecesText.stop == 0 && wholeText.output == piecesText.output,
                  "pieces write what reads back as one call's text");
    }
    if (!isJp3 && !(target.combines && !decoding)) {
        const Outcome plain = model(*target.codeset, form, decoding, text);
        fuzzCheck(whole.stop == plain.stop && whole.stopAt == plain.stopAt && whole.output == plain.output,
                  "one call agrees with the plain model");
    }
    return 0;
}
