// The multi-byte family's fast path against its per-character loop, built
// from the module's own objects: the direct tables against the trie and
// blocks they are taken from, then every codeset both ways through every
// form the fast path reads and writes, the same call made on the codeset
// and on a copy without direct tables or ASCII copying (the loop alone):
// whole texts, every cut, a defect at every position, every output room.
// Each call has input and output in blocks of exactly their size, so the
// sanitizer builds see a read or write past either.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kernels/kernel_setting.hpp"
#include "multibyte_exec.hpp"

namespace {

using corvid::bundled::multibyte::DecodedSequence;
using corvid::bundled::multibyte::decodeSequence;
using corvid::bundled::multibyte::encodeCharacter;
using corvid::bundled::multibyte::execFor;
using corvid::bundled::multibyte::Form;
using corvid::bundled::multibyte::multiByteCodesetCount;
using corvid::bundled::multibyte::multiByteCodesets;
using corvid::bundled::multibyte::MultiByteCodeset;
using corvid::bundled::multibyte::MultiByteDescriptor;
using Bytes = std::vector<std::uint8_t>;

// Each form here is tested both ways: directions() turns the five into ten cases, and the tests
// cross those with every codeset and fast path. A form added here is therefore covered by all the
// comparison tests, provided putUnicode() can write it.
constexpr Form directForms[] = {Form::utf8, Form::utf16le, Form::utf16be, Form::ucs2, Form::ucs2be};

// What one conversion call leaves behind. The defaulted comparison takes in all four members, so a
// fast path that writes the right bytes but stops at another input position, or with another
// error, still counts as different.
struct Outcome {
    std::int32_t result = 0;
    std::int32_t error = 0;
    std::size_t consumed = 0;
    Bytes output;
    bool operator==(const Outcome &) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails. It gives the size of
// the output and not its bytes, so two outcomes that print alike differ in byte values.
void PrintTo(const Outcome &outcome, std::ostream *out) {
    *out << "result " << outcome.result << " error " << outcome.error << " after " << outcome.consumed << " bytes, "
         << outcome.output.size() << " bytes out";
}

using corvid::bundled::multibyte::MultiByteKernels;

// Passed to run() for the reference side of each comparison, together with the codeset from
// loopOnly(). It lives at namespace scope, so the pointer that run() stores in its descriptor
// stays valid.
const MultiByteKernels plainLoop{};

// Every fast path this CPU runs ("plain" is the loop they are held against).
std::vector<corvid::kernels::KernelEntry<MultiByteKernels>> fastPaths() {
    // Entries without a direct kernel are left out, since comparing the loop with itself shows
    // nothing. If no entry had one, the list would be empty and the tests that walk it would
    // compare nothing.
    std::vector<corvid::kernels::KernelEntry<MultiByteKernels>> list;
    for (const auto &entry : corvid::bundled::multibyte::multiByteKernelsThatRun()) {
        if (entry.kernels.direct) {
            list.push_back(entry);
        }
    }
    return list;
}

// Makes one call through a descriptor built for it alone, so no state passes from one run to the
// next. The descriptor holds only pointers to the codeset and the kernels, so both must outlive
// the call.
Outcome run(const MultiByteCodeset &codeset, Form form, bool decoding, const Bytes &input, std::size_t room,
            const MultiByteKernels &kernels) {
    MultiByteDescriptor descriptor{};
    descriptor.codeset = &codeset;
    descriptor.kernels = &kernels;
    const ConverterExecOperation exec = execFor(form, decoding);
    // The call takes pointers to mutable char, so the input is copied and the caller's text can
    // serve again. With empty input or a room of 0, data() may be null, and the call then gets
    // that pointer with a count of 0.
    std::vector<char> in(input.begin(), input.end());
    std::vector<char> out(room);
    char *inPointer = in.data();
    char *outPointer = out.data();
    auto inLeft = static_cast<std::uint32_t>(in.size());
    auto outLeft = static_cast<std::uint32_t>(room);
    Outcome outcome;
    outcome.result = exec(&descriptor.base, &inPointer, &inLeft, &outPointer, &outLeft);
    // The error field is read only after a result of -1. Any other result is recorded with error
    // 0, so whatever the field holds then cannot make two outcomes differ.
    outcome.error = outcome.result == -1 ? descriptor.base.header.error : 0;
    outcome.consumed = in.size() - inLeft;
    // Only bytes the call reports as written are kept: a room of 10 with 4 left gives 6 bytes.
    // What a kernel stores beyond that count, but inside the room, takes no part in the
    // comparison.
    outcome.output.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(room - outLeft));
    return outcome;
}

// The same codeset with the fast path and the ASCII copy turned off.
MultiByteCodeset loopOnly(const MultiByteCodeset &codeset) {
    // All other fields stay equal to the original's, so both sides convert by the same data.
    // Callers keep the copy in a local variable, because run() points at it.
    MultiByteCodeset plain = codeset;
    plain.direct = nullptr;
    plain.asciiCompatible = false;
    return plain;
}

// Appends one code point in the given form without checking it. In the UCS-2 forms a character
// beyond U+FFFF comes out as two surrogate units, just as in UTF-16, so such text can contain
// units that are not characters there.
void putUnicode(Form form, std::uint32_t c, Bytes &out) {
    if (form == Form::utf8) {
        if (c < 0x80) {
            out.push_back(static_cast<std::uint8_t>(c));
        } else if (c < 0x800) {
            // The shift binds tighter than the OR, so the lead byte takes the bits above the low
            // six. U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, which is C3 A9.
            out.insert(out.end(), {static_cast<std::uint8_t>(0xC0 | c >> 6), static_cast<std::uint8_t>(0x80 | (c & 0x3F))});
        } else if (c < 0x10000) {
            // Four, six and six bits: U+4E2D gives E4 B8 AD.
            out.insert(out.end(), {static_cast<std::uint8_t>(0xE0 | c >> 12), static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)),
                                   static_cast<std::uint8_t>(0x80 | (c & 0x3F))});
        } else {
            // Three, six, six and six bits: U+20000 gives F0 A0 80 80.
            out.insert(out.end(), {static_cast<std::uint8_t>(0xF0 | c >> 18), static_cast<std::uint8_t>(0x80 | (c >> 12 & 0x3F)),
                                   static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)), static_cast<std::uint8_t>(0x80 | (c & 0x3F))});
        }
        return;
    }
    const bool big = form == Form::utf16be || form == Form::ucs2be;
    // Writes one 16-bit unit in the form's byte order: 0x4E2D becomes 4E 2D when big-endian and 2D
    // 4E otherwise. The value must fit in 16 bits, as the casts drop anything above.
    auto unit = [&](std::uint32_t u) {
        out.push_back(static_cast<std::uint8_t>(big ? u >> 8 : u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(big ? u & 0xFF : u >> 8));
    };
    if (c < 0x10000) {
        unit(c);
    } else {
        // The offset from U+10000 is split into ten high and ten low bits. U+20000 has offset
        // 0x10000, which gives the units D840 and DC00.
        unit(0xD800 + ((c - 0x10000) >> 10));
        unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
}

// A codeset's sequences and characters, to draw texts from.
struct Repertoire {
    std::vector<Bytes> sequences;        // every one- and two-byte sequence it reads, and some longer ones
    std::vector<std::uint32_t> written;  // code points it writes
    std::vector<std::uint32_t> refused;  // code points of the BMP it does not
    std::vector<std::uint8_t> asciiSelf; // bytes below 0x80 that read as that code point
    std::vector<std::uint8_t> asciiOther; // and those that read as another (SHIFT_JIS 0x5C: U+00A5)
};

// Asks the codeset's own routines instead of a list: decoding finds the one- and two-byte
// sequences, then encoding each code point sorts it into written or refused. The texts built from
// the result thus follow the codeset's data when that changes.
Repertoire repertoireOf(const MultiByteCodeset &codeset) {
    Repertoire repertoire;
    for (unsigned first = 0; first < 256; ++first) {
        const std::uint8_t one[1] = {static_cast<std::uint8_t>(first)};
        if (const DecodedSequence sequence = decodeSequence(codeset, one, 1); sequence.error == 0) {
            repertoire.sequences.push_back({one[0]});
            if (first < 0x80) {
                (sequence.characters[0] == first ? repertoire.asciiSelf : repertoire.asciiOther).push_back(one[0]);
            }
            // A byte that reads alone is not tried as a lead, so pairs are listed only under bytes
            // that do not read by themselves.
            continue;
        }
        for (unsigned second = 0; second < 256; ++second) {
            const std::uint8_t two[2] = {static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second)};
            // Only the error is asked for, so a pair that reads as several characters, or as one
            // beyond U+FFFF, is listed too. Texts then also hold pairs that the direct tables do
            // not cover.
            if (decodeSequence(codeset, two, 2).error == 0) {
                repertoire.sequences.push_back({two[0], two[1]});
            }
        }
    }
    // encodeCharacter() is not told how much room it has, so this array must hold the longest
    // sequence that any codeset writes.
    std::uint8_t bytes[4];
    // The range covers the BMP and the two planes after it. U+0000 and the surrogates end up in
    // neither list, so a refused code point is one that could be a character but has no encoding
    // in this codeset.
    for (std::uint32_t c = 1; c < 0x30000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        const std::size_t length = encodeCharacter(codeset, c, bytes);
        if (length != 0) {
            repertoire.written.push_back(c);
            if (length > 2 && repertoire.sequences.size() % 7 == 0) {
                repertoire.sequences.emplace_back(bytes, bytes + length);
            }
        } else if (c < 0x10000) {
            repertoire.refused.push_back(c);
        }
    }
    return repertoire;
}

// Built on first use and then shared by the tests, because each codeset takes nearly 200,000
// encoding calls. Entry i belongs to multiByteCodesets[i], and the tests index both with the same
// number.
const std::vector<Repertoire> &repertoires() {
    static const std::vector<Repertoire> all = [] {
        std::vector<Repertoire> list;
        for (std::size_t i = 0; i < multiByteCodesetCount; ++i) {
            list.push_back(repertoireOf(multiByteCodesets[i]));
        }
        return list;
    }();
    return all;
}

// Running text: words of characters drawn from the repertoire, mostly of
// two bytes, between ASCII spaces, with now and then a long ASCII run.
template <typename Pick>
void prose(std::mt19937 &random, std::size_t words, Pick pick) {
    // The callback gets either an ASCII character with true, or 0 with false to ask for a
    // character of its own choice. It draws from the same generator as this loop, so one more or
    // one fewer draw in either changes all the text that follows.
    for (std::size_t word = 0; word < words; ++word) {
        if (random() % 8 == 0) {
            // The count is drawn once, in the initializer, and gives runs of 10 to 99 letters.
            // Drawing it in the condition would change the limit at each step.
            for (std::size_t i = 0, n = 10 + random() % 90; i < n; ++i) {
                pick(static_cast<std::uint32_t>('a' + random() % 26), true);
            }
        }
        for (std::size_t i = 0, n = 1 + random() % 6; i < n; ++i) {
            pick(0, false);
        }
        pick(' ', true);
    }
}

// The same seed and repertoire give the same text on every platform, since the standard fixes the
// output of mt19937 and only remainders are taken from it. The list of sequences must not be
// empty, as its size is a divisor.
Bytes codesetText(const Repertoire &repertoire, std::size_t words, unsigned seed) {
    std::mt19937 random(seed);
    Bytes text;
    prose(random, words, [&](std::uint32_t ascii, bool isAscii) {
        // ASCII runs in the codeset's bytes, now and then one that reads otherwise.
        if (isAscii && !repertoire.asciiOther.empty() && random() % 16 == 0) {
            text.push_back(repertoire.asciiOther[random() % repertoire.asciiOther.size()]);
            return;
        }
        // An ASCII character that the codeset does not read as itself falls through to a random
        // sequence, so a codeset without ASCII still gets text it can read.
        if (isAscii && std::find(repertoire.asciiSelf.begin(), repertoire.asciiSelf.end(), ascii) != repertoire.asciiSelf.end()) {
            text.push_back(static_cast<std::uint8_t>(ascii));
            return;
        }
        const Bytes &sequence = repertoire.sequences[random() % repertoire.sequences.size()];
        text.insert(text.end(), sequence.begin(), sequence.end());
    });
    return text;
}

// ASCII characters go in whether or not the codeset can write them, while the others come from the
// written list, which must not be empty. Encoding may therefore stop at a space or a letter in a
// codeset without ASCII.
Bytes unicodeText(Form form, const Repertoire &repertoire, std::size_t words, unsigned seed) {
    std::mt19937 random(seed);
    Bytes text;
    prose(random, words, [&](std::uint32_t ascii, bool isAscii) {
        putUnicode(form, isAscii ? ascii : repertoire.written[random() % repertoire.written.size()], text);
    });
    return text;
}

struct Direction {
    Form form;
    bool decoding;
};

std::vector<Direction> directions() {
    std::vector<Direction> list;
    for (const Form form : directForms) {
        list.push_back({form, true});
        list.push_back({form, false});
    }
    return list;
}

// Each fast path, each way through each form.
std::vector<std::pair<corvid::kernels::KernelEntry<MultiByteKernels>, Direction>> fastPathsAndDirections() {
    // The entries are held by value. A range-for over the returned list keeps it alive until the
    // loop ends, so run() may point at fast.kernels inside the body.
    std::vector<std::pair<corvid::kernels::KernelEntry<MultiByteKernels>, Direction>> list;
    for (const auto &fast : fastPaths()) {
        for (const Direction direction : directions()) {
            list.emplace_back(fast, direction);
        }
    }
    return list;
}

std::string nameOf(const MultiByteCodeset &codeset, Direction direction) {
    // The form's numeric value is the index, so formNames must stay in the order of the Form
    // enumeration.
    const std::string form(corvid::bundled::unicode::formNames[static_cast<std::size_t>(direction.form)]);
    return direction.decoding ? std::string(codeset.canonical) + " -> " + form : form + " -> " + codeset.canonical;
}

// Room that grows with the input, with a fixed part so that empty input has some too: 10 bytes of
// input get 56.
std::size_t ampleRoom(const Bytes &input) { return 4 * input.size() + 16; }

TEST(MultiByteDirectTables, ReadAsTheTrieReads) {
    for (std::size_t i = 0; i < multiByteCodesetCount; ++i) {
        const MultiByteCodeset &codeset = multiByteCodesets[i];
        if (codeset.direct == nullptr) {
            // Only a composing codeset, which reads a letter with the mark after it, has none.
            EXPECT_NE(codeset.compositionCount, 0u) << codeset.canonical;
            continue;
        }
        const auto &direct = *codeset.direct;
        // These two counts make the check work both ways. Each held pair is compared with what the
        // trie reads, and equal totals then show that no plain pair is absent from the table.
        std::size_t pairsHeld = 0;
        std::size_t pairsRead = 0;
        for (unsigned first = 0; first < 256; ++first) {
            const std::uint32_t lead = direct.leads[first];
            for (unsigned second = 0; second < 256; ++second) {
                const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second)};
                const DecodedSequence sequence = decodeSequence(codeset, bytes, 2);
                const bool plainPair = sequence.error == 0 && sequence.length == 2 && sequence.characterCount == 1 &&
                                       sequence.characters[0] <= 0xFFFF;
                pairsRead += plainPair ? 1 : 0;
                // With the flag set, the low 16 bits are the character and the second byte has no
                // influence, so one look is enough and the inner loop ends. Without it, the value
                // is the position in pairs where this lead's trails begin.
                if ((lead & corvid::bundled::multibyte::directSingle) != 0) {
                    EXPECT_TRUE(sequence.error == 0 && sequence.length == 1 && sequence.characters[0] == (lead & 0xFFFF))
                        << codeset.canonical << " byte " << first;
                    break;
                }
                // The subtraction is unsigned, so a second byte below trailFirst wraps to a huge
                // number and the single comparison rejects both ends. With a trailFirst of 0x40,
                // the byte 0x3F gives 0xFFFFFFFF. A held value of 0 means that the table has no
                // character for the pair.
                const std::uint32_t trail = second - direct.trailFirst;
                const std::uint32_t held = trail < direct.trailCount ? direct.pairs[lead + trail] : 0;
                if (held != 0) {
                    ++pairsHeld;
                    EXPECT_TRUE(plainPair && sequence.characters[0] == held)
                        << codeset.canonical << " bytes " << first << " " << second;
                }
            }
        }
        // Every plain two-byte character takes the fast path.
        EXPECT_EQ(pairsHeld, pairsRead) << codeset.canonical;
    }
}

TEST(MultiByteDirectTables, WriteAsTheBlocksWrite) {
    for (std::size_t i = 0; i < multiByteCodesetCount; ++i) {
        const MultiByteCodeset &codeset = multiByteCodesets[i];
        if (codeset.direct == nullptr) {
            // Only a composing codeset, which reads a letter with the mark after it, has none.
            EXPECT_NE(codeset.compositionCount, 0u) << codeset.canonical;
            continue;
        }
        const auto &direct = *codeset.direct;
        // Starts at 1 because a cell of 0 means that the table has no bytes for the character.
        for (std::uint32_t c = 1; c < 0x10000; ++c) {
            std::uint8_t bytes[4];
            const std::size_t length = encodeCharacter(codeset, c, bytes);
            // A lookup in two steps: the high byte selects a page number and the low byte a cell
            // in that page. For U+4E2D that is cell 0x2D of the page named by pages[0x4E].
            const std::uint32_t held = direct.cells[direct.pages[c >> 8] * 256u + (c & 0xFF)];
            // One byte stands as itself and two are packed with the first on top, so 88 9F is held
            // as 0x889F. Characters with no encoding, or a longer one, must have an empty cell.
            const std::uint32_t expected = length == 1 ? bytes[0] : length == 2 ? (bytes[0] << 8 | bytes[1]) : 0;
            ASSERT_EQ(held, expected) << codeset.canonical << " U+" << std::hex << c;
        }
    }
}

TEST(MultiByteFastPath, WholeTextsAsTheLoop) {
    for (std::size_t i = 0; i < multiByteCodesetCount; ++i) {
        const MultiByteCodeset &codeset = multiByteCodesets[i];
        const MultiByteCodeset plain = loopOnly(codeset);
        for (const auto &[fast, direction] : fastPathsAndDirections()) {
            const Bytes input = direction.decoding ? codesetText(repertoires()[i], 400, 7)
                                                   : unicodeText(direction.form, repertoires()[i], 400, 7);
            const Outcome outcome = run(codeset, direction.form, direction.decoding, input, ampleRoom(input), fast.kernels);
            EXPECT_EQ(outcome, run(plain, direction.form, direction.decoding, input, ampleRoom(input), plainLoop))
                << fast.name << " " << nameOf(codeset, direction);
            // On text that is all the codeset's, nothing stops either (but
            // UCS-2 holds no character beyond U+FFFF, and a set of ISO 2022
            // codesets may hold no ASCII space to write between the words).
            std::uint8_t space[4];
            const bool writesSpace = encodeCharacter(codeset, ' ', space) != 0;
            if (direction.form != Form::ucs2 && direction.form != Form::ucs2be && (direction.decoding || writesSpace)) {
                // Equality with the loop would also hold if both stopped early at the same place.
                // This check makes sure that the long text was really converted to its end.
                EXPECT_EQ(outcome.consumed, input.size()) << fast.name << " " << nameOf(codeset, direction);
            }
        }
    }
}

TEST(MultiByteFastPath, EveryCutAsTheLoop) {
    for (std::size_t i = 0; i < multiByteCodesetCount; ++i) {
        const MultiByteCodeset &codeset = multiByteCodesets[i];
        const MultiByteCodeset plain = loopOnly(codeset);
        for (const auto &[fast, direction] : fastPathsAndDirections()) {
            const Bytes text = direction.decoding ? codesetText(repertoires()[i], 24, 11)
                                                  : unicodeText(direction.form, repertoires()[i], 24, 11);
            // Cuts fall on bytes, not characters, so many inputs end inside a sequence, a unit or
            // a surrogate pair. Cut 0 is empty input. The work grows with the square of the
            // length, hence the short text.
            for (std::size_t cut = 0; cut <= text.size(); ++cut) {
                const Bytes input(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(cut));
                ASSERT_EQ(run(codeset, direction.form, direction.decoding, input, ampleRoom(input), fast.kernels),
                          run(plain, direction.form, direction.decoding, input, ampleRoom(input), plainLoop))
                    << fast.name << " " << nameOf(codeset, direction) << " cut at " << cut;
            }
        }
    }
}

TEST(MultiByteFastPath, DefectAtEveryPositionAsTheLoop) {
    for (std::size_t i = 0; i < multiByteCodesetCount; ++i) {
        const MultiByteCodeset &codeset = multiByteCodesets[i];
        const MultiByteCodeset plain = loopOnly(codeset);
        const Repertoire &repertoire = repertoires()[i];
        for (const auto &[fast, direction] : fastPathsAndDirections()) {
            const Bytes text = direction.decoding ? codesetText(repertoire, 16, 13)
                                                  : unicodeText(direction.form, repertoire, 16, 13);
            // Bytes no codeset reads alone or after a lead, a lone lead, a
            // stray UTF-8 continuation, a surrogate unit, a character the
            // codeset does not write.
            std::vector<Bytes> defects;
            if (direction.decoding) {
                defects = {{0xFF}, {0x80}, {0xA0}, {repertoire.sequences.back()[0]}, {0x81, 0x20}};
            } else {
                // Every form gets all of these, though some are defects only in certain forms: 00
                // D8 is a lone high surrogate in little-endian units but U+00D8 in big-endian
                // ones. That does no harm, because the loop's outcome is the measure and not a
                // fixed error.
                defects = {{0x80}, {0xED, 0xA0, 0x80}, {0xC0, 0xAF}, {0xF8}, {0xE4, 0xB8}, {0x00, 0xD8}, {0x00, 0xDC}};
                Bytes unwritable;
                // Needs at least one refused BMP character, since an empty list has no middle
                // entry to take.
                putUnicode(direction.form, repertoire.refused[repertoire.refused.size() / 2], unwritable);
                defects.push_back(unwritable);
            }
            // Positions count bytes, so in the 16-bit forms a defect may split a unit, and one of
            // odd length shifts every unit after it. The last position puts the defect behind the
            // whole text.
            for (std::size_t at = 0; at <= text.size(); ++at) {
                for (const Bytes &defect : defects) {
                    Bytes input(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at));
                    input.insert(input.end(), defect.begin(), defect.end());
                    input.insert(input.end(), text.begin() + static_cast<std::ptrdiff_t>(at), text.end());
                    ASSERT_EQ(run(codeset, direction.form, direction.decoding, input, ampleRoom(input), fast.kernels),
                              run(plain, direction.form, direction.decoding, input, ampleRoom(input), plainLoop))
                        << fast.name << " " << nameOf(codeset, direction) << " defect of " << defect.size() << " bytes at " << at;
                }
            }
        }
    }
}

TEST(MultiByteFastPath, EveryOutputRoomAsTheLoop) {
    for (std::size_t i = 0; i < multiByteCodesetCount; ++i) {
        const MultiByteCodeset &codeset = multiByteCodesets[i];
        const MultiByteCodeset plain = loopOnly(codeset);
        for (const auto &[fast, direction] : fastPathsAndDirections()) {
            const Bytes input = direction.decoding ? codesetText(repertoires()[i], 16, 17)
                                                   : unicodeText(direction.form, repertoires()[i], 16, 17);
            // The loop's own output size sets the range. Rooms below it force a stop for lack of
            // space, full fits exactly, and full + 1 leaves one byte over. Both sides must stop
            // after the same input with the same bytes written.
            const std::size_t full = run(plain, direction.form, direction.decoding, input, ampleRoom(input), plainLoop).output.size();
            for (std::size_t room = 0; room <= full + 1; ++room) {
                const Outcome outcome = run(codeset, direction.form, direction.decoding, input, room, fast.kernels);
                ASSERT_EQ(outcome, run(plain, direction.form, direction.decoding, input, room, plainLoop))
                    << fast.name << " " << nameOf(codeset, direction) << " room " << room;
            }
        }
    }
}

TEST(MultiByteKernelChoice, FollowsTheKernelSettingOrTakesTheFirstThatRuns) {
    const auto running = corvid::bundled::multibyte::multiByteKernelsThatRun();
    // The list must offer the plain loop and at least one other entry, with plain at the end,
    // behind everything that is to be preferred to it.
    ASSERT_GE(running.count, 2u);
    EXPECT_STREQ("plain", running.back().name);
    EXPECT_FALSE(running.back().kernels.direct);
    EXPECT_EQ(corvid::test::expectedChoice(running), corvid::bundled::multibyte::chosenMultiByteKernels().name);
    if (std::getenv("CORVID_KERNEL") == nullptr) {
#if defined(__x86_64__)
        __builtin_cpu_init();
        // All four processor features are needed together. A CPU that lacks even one is expected
        // to have the portable entry first, as is every platform other than x86-64.
        const bool vbmi2 = __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("avx512vbmi") &&
                           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi2");
#else
        const bool vbmi2 = false;
#endif
        EXPECT_STREQ(vbmi2 ? "avx512vbmi2" : "portable", running.entries[0].name);
    }
}

} // namespace
