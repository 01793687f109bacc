// The multi-byte module, every codeset both ways, against glibc's iconv(3)
// in this process. Each comparison converts one big buffer with both and
// walks it together: both must write the same bytes and stop at the same
// place with the same error; at a refusal both restart after the
// candidate sequence concerned. The buffers hold every sequence the
// charmap lists (reading) and every character of the charmap, of the BMP
// outside the ideographs and syllables, and a sample of the rest (writing), with every one- and two-byte sequence and a sample
// of longer ones beside them for the refusals. Then: every sequence cut
// short, random texts cut at every call boundary, and every output room.
// IBM's double-byte codesets have no charmap: their sequences are those
// the build machine's iconv(3) reads, and for the SO/SI ones every pair
// between SO and SI is a candidate (ShiftedOracle adds their shifts,
// resets and combined pairs).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <algorithm>
#include <random>
#include <map>
#include <set>

#include "bundled_fixture.hpp"
#include "charmap.hpp"
#include "corvid/iconv.h"
#include "glibc_multibyte_maps.hpp"
#include "gzip_text.hpp"
#include "references.hpp"
#include "sanitizer_rows.hpp"

namespace corvid::bundled_test {
namespace {

struct Outcome {
    std::string output;
    std::size_t consumed = 0;
    int error = 0; // 0, or ICONV_EILSEQ, ICONV_EINVAL, ICONV_E2BIG

    bool operator==(const Outcome &) const = default;
};

std::string describe(const Outcome &outcome) {
    return "consumed " + std::to_string(outcome.consumed) + ", error " + std::to_string(outcome.error) + ", " +
           std::to_string(outcome.output.size()) + " bytes out";
}

std::string hexOf(std::string_view bytes);

void PrintTo(const Outcome &outcome, std::ostream *out) { *out << describe(outcome) << ": " << hexOf(outcome.output); }

// One conversion call of the library or of glibc over input[from, end) into
// exactly `room` bytes (heap blocks of exactly those sizes, for the
// sanitizers), without the end-of-input call.
class Side {
public:
    virtual ~Side() = default;
    // Small inputs: copied into blocks of exactly their size.
    Outcome call(const std::string &input, std::size_t from, std::size_t room) {
        std::vector<char> in(input.begin() + static_cast<std::ptrdiff_t>(from), input.end());
        std::vector<char> out(room);
        return convert(in.data(), in.size(), out.data(), room);
    }
    // The walk over a big buffer: converts in place, from `in` to its end.
    virtual Outcome convert(char *in, std::size_t inSize, char *out, std::size_t room) = 0;
    virtual void reset() = 0;
};

class CorvidSide final : public Side {
public:
    CorvidSide(const std::string &to, const std::string &from) : handle_(iconvOpen(to.c_str(), from.c_str())) {}
    ~CorvidSide() override {
        if (opened()) {
            iconvClose(handle_);
        }
    }
    bool opened() const { return handle_ != ICONV_INVALID_HANDLE; }

    Outcome convert(char *in, std::size_t inSize, char *out, std::size_t room) override {
        char *inPointer = in;
        char *outPointer = out;
        auto inLeft = static_cast<std::uint32_t>(inSize);
        auto outLeft = static_cast<std::uint32_t>(room);
        Outcome outcome;
        if (iConv(handle_, &inPointer, &inLeft, &outPointer, &outLeft) == -1) {
            outcome.error = iconvError();
        } else if (endsText_) {
            iConv(handle_, nullptr, nullptr, &outPointer, &outLeft); // the held input, as glibc's side does
        }
        // As GlibcSide: the end of the input ends the text (a writer that
        // holds a base writes it).
        if (outcome.error == 0 && endsText_ && iConv(handle_, nullptr, nullptr, &outPointer, &outLeft) == -1) {
            outcome.error = iconvError();
        }
        outcome.consumed = inSize - inLeft;
        outcome.output.assign(out, room - outLeft);
        return outcome;
    }
    void reset() override {
        std::uint32_t none = 0;
        iConv(handle_, nullptr, &none, nullptr, &none);
    }
    // One call whose input the next call continues: no end of the text.
    Outcome callWithoutEnd(const std::string &input, std::size_t from, std::size_t room) {
        endsText_ = false;
        const Outcome outcome = call(input, from, room);
        endsText_ = true;
        return outcome;
    }

private:
    IconvHandle handle_;
    bool endsText_ = true;
};

// `input` converted by `side` a call at a time, each call given `room`
// bytes of output, until it is all taken or `maxCalls` calls are made.
std::string convertInRooms(Side &side, const std::string &input, std::size_t room, int maxCalls = 100000) {
    std::string output;
    std::size_t position = 0;
    for (int calls = 0; position < input.size() && calls < maxCalls; ++calls) {
        const Outcome step = side.call(input, position, room);
        output += step.output;
        position += step.consumed;
    }
    return output;
}

// `in` written by `cd` into `room` bytes, too few for all of it (E2BIG),
// then a reset given no room (E2BIG) and one given 8 bytes: what they wrote.
std::string writeStoppedThenReset(IconvHandle cd, std::string in, std::uint32_t room) {
    char out[64];
    char *inPointer = in.data();
    char *outPointer = out;
    auto inLeft = static_cast<std::uint32_t>(in.size());
    EXPECT_EQ(iConv(cd, &inPointer, &inLeft, &outPointer, &room), -1);
    EXPECT_EQ(iconvError(), ICONV_E2BIG);
    std::uint32_t none = 0;
    EXPECT_EQ(iConv(cd, nullptr, nullptr, &outPointer, &none), -1) << "no room for the way back";
    EXPECT_EQ(iconvError(), ICONV_E2BIG);
    std::uint32_t resetRoom = 8;
    EXPECT_EQ(iConv(cd, nullptr, nullptr, &outPointer, &resetRoom), 0);
    return std::string(out, outPointer);
}

// `in` written whole by `cd` in one call with room to spare.
std::string writeWhole(IconvHandle cd, std::string in) {
    char out[64];
    char *inPointer = in.data();
    char *outPointer = out;
    auto inLeft = static_cast<std::uint32_t>(in.size());
    std::uint32_t outLeft = sizeof out;
    EXPECT_EQ(iConv(cd, &inPointer, &inLeft, &outPointer, &outLeft), 0);
    return std::string(out, outPointer);
}

class GlibcSide final : public Side {
public:
    GlibcSide(const std::string &to, const std::string &from) : handle_(iconv_open(to.c_str(), from.c_str())) {}
    ~GlibcSide() override {
        if (opened()) {
            iconv_close(handle_);
        }
    }
    bool opened() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    Outcome convert(char *in, std::size_t inSize, char *out, std::size_t room) override {
        char *inPointer = in;
        char *outPointer = out;
        std::size_t inLeft = inSize;
        std::size_t outLeft = room;
        Outcome outcome;
        if (iconv(handle_, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<std::size_t>(-1)) {
            outcome.error = errno == EILSEQ ? ICONV_EILSEQ : errno == EINVAL ? ICONV_EINVAL : errno == E2BIG ? ICONV_E2BIG : -errno;
        }
        // The end of the input: a stateful target returns to its initial state.
        if (outcome.error == 0 || (outcome.error == ICONV_EILSEQ && writesHeldLetterAtRefusal_)) {
            iconv(handle_, nullptr, nullptr, &outPointer, &outLeft);
        }
        outcome.consumed = inSize - inLeft;
        outcome.output.assign(out, room - outLeft);
        return outcome;
    }
    void reset() override { iconv(handle_, nullptr, nullptr, nullptr, nullptr); }
    // A composing codeset: glibc holds a letter for the mark that may follow,
    // and refusing the byte after it writes the letter only at the next call
    // or a reset; the module writes it at once, taking nothing into the next
    // call. Compared here with what glibc writes at the reset.
    void writeHeldLetterAtRefusal() { writesHeldLetterAtRefusal_ = true; }

private:
    iconv_t handle_;
    bool writesHeldLetterAtRefusal_ = false;
};

// A buffer of candidate sequences and where each begins.
struct Candidates {
    std::string bytes;
    std::vector<std::size_t> starts;

    void add(std::string_view sequence) {
        starts.push_back(bytes.size());
        bytes += sequence;
    }
    // The start of the candidate after the one holding `offset`.
    std::size_t after(std::size_t offset) const {
        const auto next = std::upper_bound(starts.begin(), starts.end(), offset);
        return next == starts.end() ? bytes.size() : *next;
    }
};

std::string hexOf(std::string_view bytes) {
    std::string text;
    char digits[4];
    for (const char c : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(c));
        text += digits;
    }
    return text;
}

// Where the module knowingly reads otherwise than glibc: what it does
// instead, and why.
struct KnownDeparture {
    const char *canonical;
    std::string_view sequence;
    Outcome ours;
    const char *why;
};

const KnownDeparture knownDepartures[] = {
    // glibc steps over 0xA2E8, which its table leaves empty, before it
    // reports the error, so the caller is told of a place after the bytes it
    // refused; the module stops at the sequence, as at every other refusal.
    {"CP949", "\xA2\xE8", {"", 0, ICONV_EILSEQ}, "glibc refuses it after passing over it"},
};

const KnownDeparture *departureAt(const std::string &canonical, std::string_view sequence) {
    for (const KnownDeparture &departure : knownDepartures) {
        if (canonical == departure.canonical && sequence == departure.sequence) {
            return &departure;
        }
    }
    return nullptr;
}

// TSCII: a byte may begin a longer sequence and be one of its own (0xA6,
// a vowel sign written before its consonant), and the longest that fits is
// read; like glibc, the module keeps the end of a call's input that may
// begin a longer sequence for the next call, and a reset writes it.
bool readsLongestFirst(const std::string &canonical) { return canonical == "TSCII"; }

struct Comparison {
    std::vector<std::string> mismatches;
};

// Walks `candidates` with both converters over one buffer of exactly its
// size; at every refusal both restart after the candidate concerned.
Comparison compareOver(Side &ours, Side &glibc, const Candidates &candidates, std::size_t unitsOut,
                       const std::string &canonical = {}) {
    Comparison comparison;
    std::vector<char> input(candidates.bytes.begin(), candidates.bytes.end());
    std::vector<char> output(candidates.bytes.size() * unitsOut + 16);
    std::size_t position = 0;
    while (position < input.size() && comparison.mismatches.size() < 20) {
        // A window of 512 candidates a call: glibc converts a whole call's
        // input into its internal form before it refuses a character, which
        // would make the walk quadratic in the size of the buffer.
        const auto first = std::upper_bound(candidates.starts.begin(), candidates.starts.end(), position) - 1;
        const std::size_t windowEnd = candidates.starts.end() - first > 512 ? *(first + 512) : input.size();
        const std::size_t length = windowEnd - position;
        const std::size_t room = length * unitsOut + 16;
        const Outcome expected = glibc.convert(input.data() + position, length, output.data(), room);
        const Outcome actual = ours.convert(input.data() + position, length, output.data(), room);
        std::size_t stop = expected.consumed;
        if (!(expected == actual)) {
            stop = std::min(expected.consumed, actual.consumed);
            const auto at = std::upper_bound(candidates.starts.begin(), candidates.starts.end(), position + stop) - 1;
            const std::size_t end = candidates.after(position + stop);
            const std::string_view candidate = std::string_view(candidates.bytes).substr(*at, end - *at);
            const KnownDeparture *departure = departureAt(canonical, candidate);
            const bool departs = departure != nullptr && actual.error == departure->ours.error &&
                                 position + actual.consumed == *at + departure->ours.consumed &&
                                 expected.output.compare(0, actual.output.size(), actual.output) == 0;
            if (!departs) {
                comparison.mismatches.push_back("near " + hexOf(candidate) + ": glibc " + describe(expected) +
                                                "; ours " + describe(actual));
            }
        } else if (expected.error == 0) {
            position = windowEnd;
            continue;
        }
        position = candidates.after(position + stop);
        glibc.reset();
        ours.reset();
    }
    return comparison;
}

std::string ucs2Of(std::uint32_t unit) { return {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)}; }

std::string utf8Of(std::uint32_t c) {
    std::string text;
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    return text;
}

struct MultiByteRow {
    std::string canonical;
    std::string charmapFile; // the first reference name: the charmap's file name
    std::string glibcName;
    // IBM's EBCDIC double-byte sets: SO (0x0E) shifts to pairs, SI (0x0F) back.
    bool shifted = false;
};

// glibc takes a lone SO as a shift of such a codeset, and writes nothing.
bool glibcShifts(const std::string &glibcName) {
    GlibcSide probe("UTF-8", glibcName);
    char shift[] = "\x0E";
    char out[8];
    return probe.opened() && probe.convert(shift, 1, out, sizeof out) == Outcome{"", 1, 0};
}

void PrintTo(const MultiByteRow &row, std::ostream *out) { *out << row.canonical; }

std::vector<MultiByteRow> multiByteRows() {
    std::vector<MultiByteRow> rows;
    for (const ManifestCodeset &codeset : bundledManifest().codesets) {
        if (codeset.module != "multibyte" || codeset.referenceNames.empty()) {
            continue;
        }
        MultiByteRow row{codeset.canonical, codeset.referenceNames.front(), ""};
        for (const std::string &name : codeset.referenceNames) {
            GlibcSide probe(glibcUcs2, name);
            if (probe.opened()) {
                row.glibcName = name;
                break;
            }
        }
        row.shifted = !row.glibcName.empty() && glibcShifts(row.glibcName);
        rows.push_back(row);
    }
    return rows;
}

// The charmap, read once per process; for a codeset the system has no
// charmap of, the sequences glibc's iconv reads (a pair of a shifted one as
// SO first second).
const charmapgen::Charmap &charmapOf(const std::string &file, bool shifted = false) {
    static std::map<std::string, charmapgen::Charmap> cache;
    auto found = cache.find(file);
    if (found == cache.end()) {
        const auto text = charmapgen::readGzipFile(std::string(charmapDirectory()) + "/" + file + ".gz");
        charmapgen::Charmap charmap;
        if (text) {
            charmap = charmapgen::parseCharmap(*text, file);
            // As the generator: the two-character sequences listed in comments.
            charmap.entries.insert(charmap.entries.end(), charmap.commentedSequences.begin(),
                                   charmap.commentedSequences.end());
        } else {
            charmap.entries = charmapgen::multiByteMapFromGlibc(file, shifted).sequences;
        }
        found = cache.emplace(file, std::move(charmap)).first;
    }
    return found->second;
}

// The sequences the charmap lists, in file order.
const std::vector<charmapgen::CharmapEntry> &charmapSequences(const std::string &file, bool shifted = false) {
    return charmapOf(file, shifted).entries;
}

// The sequences glibc reads beyond those: the charmap's one-way lines, and
// BIG5-HKSCS's letters with a mark.
std::vector<std::string> vendorSequences(const MultiByteRow &row) {
    std::vector<std::string> sequences;
    for (const auto &entry : charmapOf(row.charmapFile).oneWayEntries) {
        sequences.emplace_back(entry.bytes.begin(), entry.bytes.end());
    }
    if (row.canonical == "BIG5-HKSCS") {
        sequences.insert(sequences.end(), {"\x88\x62", "\x88\x64", "\x88\xA3", "\x88\xA5"});
    }
    return sequences;
}

std::string bytesOf(const std::vector<std::uint8_t> &bytes) { return {bytes.begin(), bytes.end()}; }

// A composing codeset's marks and the letters with a mark that glibc reads
// as one character. The marks are the bytes that read alone as a combining
// mark (U+0300..U+036F, or a Hebrew point) and that glibc composes with a
// byte before them; none for a codeset that does not compose.
struct Composing {
    std::set<char> marks;
    std::vector<std::string> composedPairs; // a byte and a mark, read as one character
};

Composing composingOf(const std::vector<charmapgen::CharmapEntry> &sequences, const std::string &glibcName) {
    std::set<char> candidates;
    for (const auto &entry : sequences) {
        const bool combining = entry.codePoints.size() == 1 && ((entry.codePoints[0] >= 0x300 && entry.codePoints[0] <= 0x36F) ||
                                                               (entry.codePoints[0] >= 0x591 && entry.codePoints[0] <= 0x5C7));
        if (entry.bytes.size() == 1 && combining) {
            candidates.insert(static_cast<char>(entry.bytes[0]));
        }
    }
    Composing composing;
    if (candidates.empty()) {
        return composing;
    }
    GlibcSide glibc("UTF-8", glibcName);
    for (unsigned byte = 0; byte < 256; ++byte) {
        for (const char mark : candidates) {
            const std::string pair = {static_cast<char>(byte), mark};
            const Outcome read = glibc.call(pair, 0, 64);
            glibc.reset();
            const auto characters = std::count_if(read.output.begin(), read.output.end(),
                                                   [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
            if (read.error == 0 && read.consumed == 2 && characters == 1) {
                composing.marks.insert(mark);
                composing.composedPairs.push_back(pair);
            }
        }
    }
    return composing;
}

class MultiByteOracle : public ::testing::TestWithParam<MultiByteRow> {
protected:
    void SetUp() override {
        ASSERT_TRUE(startedWithBundledLocpath());
        ASSERT_FALSE(GetParam().glibcName.empty()) << "glibc converts " << GetParam().canonical << " under no name";
        sequences_ = &charmapSequences(GetParam().charmapFile, GetParam().shifted);
        ASSERT_FALSE(sequences_->empty()) << "cannot read the charmap " << GetParam().charmapFile;
        const Composing composing = composingOf(*sequences_, GetParam().glibcName);
        marks_ = composing.marks;
        composedPairs_ = composing.composedPairs;
        for (const auto &entry : *sequences_) {
            sequenceBytes_.insert(bytesOf(entry.bytes));
        }
    }


    // Every sequence of the charmap, every one- and two-byte sequence
    // beginning with a lead byte of the charmap, and each longer
    // sequence's prefix of a sample with every last byte.
    // For UCS-2 (bmpOnly), the sequences of characters beyond U+FFFF and
    // GB18030's four-byte sequences from 0x90 on are left out: glibc's
    // UCS-2LE drops the output of the whole call where it refuses one
    // (ReadsBeyondTheBmpOnlyIntoUnicodeForms checks the module's refusal).
    Candidates readingCandidates(bool bmpOnly) const {
        if (GetParam().shifted) {
            return shiftedReadingCandidates(bmpOnly);
        }
        Candidates candidates;
        std::set<std::uint8_t> leads;
        std::vector<std::string> longPrefixes;
        for (const auto &entry : *sequences_) {
            const bool beyondBmp = std::any_of(entry.codePoints.begin(), entry.codePoints.end(),
                                               [](std::uint32_t c) { return c > 0xFFFF; }) ||
                                   (entry.bytes.size() == 4 && entry.bytes[0] >= 0x90 && entry.bytes[1] <= 0x39);
            if (bmpOnly && beyondBmp) {
                continue;
            }
            candidates.add(bytesOf(entry.bytes));
            if (entry.bytes.size() > 1) {
                leads.insert(entry.bytes[0]);
            }
            if (entry.bytes.size() > 2 && longPrefixes.size() < 4096) {
                longPrefixes.push_back(bytesOf(entry.bytes).substr(0, entry.bytes.size() - 1));
            }
        }
        for (unsigned byte = 0; byte < 256; ++byte) {
            candidates.add(std::string(1, static_cast<char>(byte)));
        }
        for (const std::uint8_t lead : leads) {
            for (unsigned trail = 0; trail < 256; ++trail) {
                candidates.add(std::string{static_cast<char>(lead), static_cast<char>(trail)});
            }
        }
        // A composing codeset: every byte before every mark, and every mark
        // after a letter with a mark (a second mark composes too, or not).
        for (unsigned byte = 0; byte < 256; ++byte) {
            for (const char mark : marks_) {
                candidates.add(std::string{static_cast<char>(byte), mark});
            }
        }
        for (const std::string &pair : composedPairs_) {
            for (const char mark : marks_) {
                candidates.add(pair + mark);
            }
        }
        for (std::size_t i = 0; i < longPrefixes.size(); i += 61) {
            for (unsigned last = 0; last < 256; ++last) {
                candidates.add(longPrefixes[i] + static_cast<char>(last));
            }
        }
        return candidates;
    }

    // A shifted codeset: every single byte but SO, every pair between SO
    // and SI, and shifts where they do nothing or stop a pair.
    Candidates shiftedReadingCandidates(bool bmpOnly) const {
        Candidates candidates;
        std::set<std::string> beyondBmp;
        for (const auto &entry : *sequences_) {
            if (std::any_of(entry.codePoints.begin(), entry.codePoints.end(), [](std::uint32_t c) { return c > 0xFFFF; })) {
                beyondBmp.insert(bytesOf(entry.bytes));
            }
        }
        for (unsigned byte = 0; byte < 256; ++byte) {
            if (byte != 0x0E) {
                candidates.add(std::string(1, static_cast<char>(byte)));
            }
        }
        for (unsigned first = 0; first < 256; ++first) {
            for (unsigned second = 0; second < 256; ++second) {
                const std::string pair = {'\x0E', static_cast<char>(first), static_cast<char>(second)};
                if (!bmpOnly || !beyondBmp.contains(pair)) {
                    candidates.add(pair + '\x0F');
                }
            }
        }
        for (const char *odd : {"\x0E\x0E\x40\x40\x0F\x0F", "\x0F\x0F\x81", "\x0E\x0F\x81", "\x0E\x40\x0F",
                                "\x0E\x40\x0E\x40", "\x0E\x81\x81\x0F"}) {
            candidates.add(std::string(odd));
        }
        return candidates;
    }

    void readsEverySequenceAsGlibcToUcs2AndUtf8();
    void readsEveryShortSequenceAloneAsGlibc();
    void writesEveryCharacterAsGlibcFromUcs2AndUtf8();
    void readsBeyondTheBmpOnlyIntoUnicodeForms();
    void sequencesCutShortWaitForTheRest();
    void randomTextCutAtEveryPlaceAndEveryOutputRoom();

    const std::vector<charmapgen::CharmapEntry> *sequences_ = nullptr;
    std::set<char> marks_; // a composing codeset's mark bytes
    std::vector<std::string> composedPairs_; // its letters with a mark glibc reads as one character
    std::set<std::string> sequenceBytes_;
};

void MultiByteOracle::readsEverySequenceAsGlibcToUcs2AndUtf8() {
    const MultiByteRow &row = GetParam();
    for (const char *target : {"UCS-2", "UTF-8"}) {
        const Candidates candidates = readingCandidates(std::string(target) == "UCS-2");
        CorvidSide ours(target, row.canonical);
        GlibcSide glibc(std::string(target) == "UCS-2" ? glibcUcs2 : target, row.glibcName);
        ASSERT_TRUE(ours.opened() && glibc.opened()) << target;
        if (!marks_.empty()) {
            glibc.writeHeldLetterAtRefusal();
        }
        const Comparison result = compareOver(ours, glibc, candidates, 4, row.canonical);
        EXPECT_TRUE(result.mismatches.empty()) << row.canonical << " -> " << target << firstLines(result.mismatches);
    }
}

// The whole space of short sequences, each alone in a call (so that an
// incomplete one meets the end of the input): every byte, then every byte
// after each prefix glibc waits on, up to four bytes, so that EILSEQ and
// EINVAL, lengths and characters all agree. A length is bounded at
// about a million sequences, by a stride over its prefixes (GB18030's four-
// byte form, whose code points writesEveryCharacter checks); a sanitizer
// build takes every eighth prefix.
void MultiByteOracle::readsEveryShortSequenceAloneAsGlibc() {
    const MultiByteRow &row = GetParam();
    CorvidSide ours("UTF-8", row.canonical);
    GlibcSide glibc("UTF-8", row.glibcName);
    ASSERT_TRUE(ours.opened() && glibc.opened());
    constexpr std::size_t sequencesPerLength = std::size_t{1} << 20;
    std::vector<std::string> waiting{""};
    std::vector<std::string> mismatches;
    std::size_t swept = 0;
    for (std::size_t length = 1; length <= 4 && !waiting.empty(); ++length) {
        const std::size_t stride = (waiting.size() * 256 + sequencesPerLength - 1) / sequencesPerLength *
                                   (length == 1 ? 1 : sanitizerRowStride);
        std::vector<std::string> next;
        for (std::size_t p = 0; p < waiting.size(); p += stride) {
            for (unsigned byte = 0; byte < 256; ++byte) {
                const std::string sequence = waiting[p] + static_cast<char>(byte);
                glibc.reset();
                ours.reset();
                Outcome expected = glibc.call(sequence, 0, 32);
                const Outcome actual = ours.call(sequence, 0, 32);
                ++swept;
                if (expected.error == ICONV_EINVAL && expected.consumed == 0) {
                    next.push_back(sequence);
                }
                if (const KnownDeparture *departure = departureAt(row.canonical, sequence)) {
                    expected = departure->ours;
                }
                if (!(expected == actual)) {
                    mismatches.push_back(hexOf(sequence) + ": glibc " + describe(expected) + "; ours " + describe(actual));
                }
            }
        }
        waiting = std::move(next);
    }
    EXPECT_TRUE(mismatches.empty()) << row.canonical << ", " << swept << " sequences" << firstLines(mismatches);
    RecordProperty("short_sequences_swept", static_cast<int>(swept));
}

void MultiByteOracle::writesEveryCharacterAsGlibcFromUcs2AndUtf8() {
    const MultiByteRow &row = GetParam();
    Candidates ucs2;
    Candidates utf8;
    std::vector<bool> listedFlags(0x110000);
    for (const auto &entry : *sequences_) {
        if (entry.codePoints.size() == 1 && entry.codePoints[0] < 0x110000) {
            listedFlags[entry.codePoints[0]] = true;
        }
    }
    const auto listed = [&](std::uint32_t c) { return static_cast<bool>(listedFlags[c]); };
    const bool writesTags = row.canonical == "GB18030"; // every code point has a sequence
    // Every code point of the BMP, and of each plane where the charmap
    // lists a character (all of them for GB18030); of the other planes
    // every 251st.
    std::vector<bool> mappedPlanes(17, writesTags);
    mappedPlanes[0] = true;
    for (std::uint32_t c = 0x10000; c < 0x110000; ++c) {
        if (listed(c)) {
            mappedPlanes[c >> 16] = true;
        }
    }
    for (std::uint32_t c = 0; c < 0x110000; ++c) {
        // glibc drops the tag characters without a word where the codeset
        // has none; the module refuses them (checked below).
        const bool surrogate = (c >= 0xD800 && c <= 0xDFFF) || (!writesTags && c >= 0xE0000 && c <= 0xE007F);
        if (!surrogate && c < 0x10000) {
            ucs2.add(ucs2Of(c));
        }
        if (!surrogate && (mappedPlanes[c >> 16] || listed(c) || c % 251 == 0)) {
            utf8.add(utf8Of(c));
        }
    }
    // TSCII writes runs of characters as one sequence: each of the
    // charmap's, and each with its last character left off.
    if (readsLongestFirst(row.canonical)) {
        for (const auto &entry : *sequences_) {
            for (std::size_t count = entry.codePoints.size(); count > 1 && count + 1 >= entry.codePoints.size(); --count) {
                std::string inUcs2, inUtf8;
                for (std::size_t i = 0; i < count; ++i) {
                    inUcs2 += ucs2Of(entry.codePoints[i]);
                    inUtf8 += utf8Of(entry.codePoints[i]);
                }
                ucs2.add(inUcs2);
                utf8.add(inUtf8);
            }
        }
    }
    CorvidSide oursUcs2(row.canonical, "UCS-2");
    GlibcSide glibcUcs2Side(row.glibcName, glibcUcs2);
    CorvidSide oursUtf8(row.canonical, "UTF-8");
    GlibcSide glibcUtf8(row.glibcName, "UTF-8");
    ASSERT_TRUE(oursUcs2.opened() && glibcUcs2Side.opened() && oursUtf8.opened() && glibcUtf8.opened());
    const Comparison fromUcs2 = compareOver(oursUcs2, glibcUcs2Side, ucs2, 2);
    EXPECT_TRUE(fromUcs2.mismatches.empty()) << "UCS-2 -> " << row.canonical << firstLines(fromUcs2.mismatches);
    const Comparison fromUtf8 = compareOver(oursUtf8, glibcUtf8, utf8, 2);
    EXPECT_TRUE(fromUtf8.mismatches.empty()) << "UTF-8 -> " << row.canonical << firstLines(fromUtf8.mismatches);
    if (!writesTags) {
        const Outcome tag = oursUtf8.call("a" + utf8Of(0xE0041), 0, 16);
        EXPECT_EQ(tag.error, ICONV_EILSEQ) << "U+E0041";
        EXPECT_EQ(tag.consumed, 1u);
    }
}

// A character beyond U+FFFF reads into UTF-16 and UTF-32 directly, and is
// refused at its first byte on the way to UCS-2.
void MultiByteOracle::readsBeyondTheBmpOnlyIntoUnicodeForms() {
    const MultiByteRow &row = GetParam();
    CorvidSide toUcs2("UCS-2", row.canonical);
    CorvidSide toUtf16("UTF-16LE", row.canonical);
    GlibcSide glibcUtf16("UTF-16LE", row.glibcName);
    std::size_t checked = 0;
    for (std::size_t i = 0; i < sequences_->size(); ++i) {
        const auto &entry = (*sequences_)[i];
        if (entry.codePoints.size() != 1 || entry.codePoints[0] <= 0xFFFF || i % 7 != 0) {
            continue;
        }
        const std::string input = "a" + bytesOf(entry.bytes);
        const Outcome ucs2 = toUcs2.call(input, 0, 16);
        EXPECT_EQ(ucs2.error, ICONV_EILSEQ) << hexOf(input);
        EXPECT_EQ(ucs2.consumed, row.shifted ? 2u : 1u) << hexOf(input); // a shift before the pair is taken
        EXPECT_EQ(toUtf16.call(input, 0, 16), glibcUtf16.call(input, 0, 16)) << hexOf(input);
        toUcs2.reset(); // each input from the initial state (a refused pair leaves the shift behind)
        toUtf16.reset();
        glibcUtf16.reset();
        ++checked;
    }
    RecordProperty("characters_beyond_the_bmp_checked", static_cast<int>(checked));
}

// A sequence cut short after a character: that character, then EINVAL
// before the sequence; the next call with the whole sequence converts it.
// A letter cut from its mark is no sequence cut short, nor, in TSCII, a
// prefix that is a sequence itself: the module reads it alone, and glibc
// at the end of the text too.
void MultiByteOracle::sequencesCutShortWaitForTheRest() {
    const MultiByteRow &row = GetParam();
    CorvidSide ours("UTF-8", row.canonical);
    GlibcSide glibc("UTF-8", row.glibcName);
    if (!marks_.empty()) {
        glibc.writeHeldLetterAtRefusal();
    }
    std::vector<std::string> mismatches;
    std::size_t cut = 0;
    for (std::size_t i = 0; i < sequences_->size(); i += 37) {
        const std::string sequence = bytesOf((*sequences_)[i].bytes);
        // A shifted codeset's SO is taken: the pair after it is cut.
        const std::size_t shift = row.shifted && sequence.size() == 3 ? 1 : 0;
        for (std::size_t length = 1 + shift; length < sequence.size(); ++length) {
            const std::string input = (row.shifted ? "\xC1" : "A") + sequence.substr(0, length); // "A", in EBCDIC too
            const Outcome expected = glibc.call(input, 0, 64);
            const Outcome actual = ours.call(input, 0, 64);
            ++cut;
            const bool readsAlone = (sequence.size() == 2 && marks_.contains(sequence[1])) ||
                                    (readsLongestFirst(row.canonical) && sequenceBytes_.contains(sequence.substr(0, length)));
            if (!(expected == actual) || (!readsAlone && (actual.error != ICONV_EINVAL || actual.consumed != 1 + shift))) {
                mismatches.push_back(hexOf(input) + ": glibc " + describe(expected) + "; ours " + describe(actual));
            }
            const Outcome rest = ours.call(sequence, 0, 64);
            if (!(rest == glibc.call(sequence, 0, 64))) {
                mismatches.push_back(hexOf(sequence) + " after the cut: ours " + describe(rest));
            }
            ours.reset(); // each cut from the initial state
            glibc.reset();

        }
    }
    // Every byte last in the input: glibc waits after some bytes that
    // begin no sequence of the charmap (a lone diacritic, an empty row).
    for (unsigned byte = 0; byte < 256; ++byte) {
        const std::string input = std::string(row.shifted ? "\xC1" : "A") + static_cast<char>(byte);
        const Outcome expected = glibc.call(input, 0, 64);
        const Outcome actual = ours.call(input, 0, 64);
        if (!(expected == actual)) {
            mismatches.push_back(hexOf(input) + " at the end: glibc " + describe(expected) + "; ours " +
                                 describe(actual));
        }
    }
    EXPECT_TRUE(mismatches.empty()) << row.canonical << ", " << cut << " cuts" << firstLines(mismatches);
}

// A random text of the charmap's sequences and ASCII, converted in two
// calls cut at every byte (the first call's unconverted tail goes first
// into the second), and into every output room, always gives glibc's
// output of the whole. In a composing codeset, a cut just before a mark
// leaves the letter before it alone (glibc keeps the letter for the next
// call): those cuts are counted, not compared. TSCII keeps what may begin
// a longer sequence for the next call, as glibc does.
void MultiByteOracle::randomTextCutAtEveryPlaceAndEveryOutputRoom() {
    const MultiByteRow &row = GetParam();
    std::mt19937 random(20261218);
    std::uniform_int_distribution<std::size_t> pick(0, sequences_->size() - 1);
    const std::vector<std::string> vendor = vendorSequences(row);
    GlibcSide reader("UTF-8", row.glibcName);
    auto readsAlone = [&](const std::string &sequence) {
        reader.reset();
        return reader.call(sequence, 0, 64).error == 0;
    };
    std::string text;
    while (text.size() < 400) {
        const auto &entry = (*sequences_)[pick(random)];
        if (row.shifted) {
            // Its "ab " in EBCDIC (behind an SI, which does nothing where the
            // text is not shifted out), and pairs in runs that SI ends now and then.
            text += random() % 3 == 0                       ? std::string("\x0F\x81\x82\x40")
                    : entry.bytes.size() == 1               ? bytesOf(entry.bytes)
                    : random() % 2 == 0                     ? bytesOf(entry.bytes) + '\x0F'
                                                            : bytesOf(entry.bytes) + bytesOf(entry.bytes).substr(1);
            continue;
        }
        const auto kind = static_cast<unsigned>(random() % 6);
        // (A charmap entry glibc does not read alone, such as a lone
        // diacritic, would end the text early.)
        text += kind < 2                        ? std::string("ab ")
                : kind == 2 && !vendor.empty() ? vendor[random() % vendor.size()]
                : readsAlone(bytesOf(entry.bytes)) ? bytesOf(entry.bytes)
                                                : std::string();
    }
    GlibcSide glibc("UTF-8", row.glibcName);
    const Outcome whole = glibc.call(text, 0, text.size() * 4);
    // A sequence glibc refuses stops the text there; compare up to it.
    text.resize(whole.consumed);
    EXPECT_GT(text.size(), 200u) << "the random text stops early";
    std::vector<std::string> mismatches;
    CorvidSide ours("UTF-8", row.canonical); // an open reads the module alias list: one for all cuts
    std::size_t cutsBeforeMarks = 0;
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        if (cut > 0 && cut < text.size() && marks_.contains(text[cut])) {
            ++cutsBeforeMarks;
            continue;
        }
        ours.reset();
        const std::string first = text.substr(0, cut);
        const Outcome one = ours.callWithoutEnd(first, 0, first.size() * 4 + 4);
        if (one.error != 0 && one.error != ICONV_EINVAL) {
            mismatches.push_back("cut at " + std::to_string(cut) + ": " + describe(one));
            continue;
        }
        const Outcome two = ours.call(text.substr(one.consumed), 0, text.size() * 4);
        if (one.output + two.output != whole.output || two.error != 0) {
            mismatches.push_back("cut at " + std::to_string(cut) + ": second call " + describe(two));
        }
    }
    // Every output room: E2BIG before a whole character, then on with more.
    // A TSCII byte's characters reach the output together: up to four,
    // twelve bytes of UTF-8 (glibc writes those that fit and keeps the rest).
    std::size_t smallestRoom = 4; // the longest UTF-8 character
    if (readsLongestFirst(row.canonical)) {
        for (const auto &entry : *sequences_) {
            std::size_t length = 0;
            for (const std::uint32_t c : entry.codePoints) {
                length += utf8Of(c).size();
            }
            smallestRoom = std::max(smallestRoom, length);
        }
    }
    for (std::size_t room = smallestRoom; room < 40; ++room) {
        ours.reset();
        std::string output;
        std::size_t position = 0;
        for (int calls = 0; position < text.size() && calls < 100000; ++calls) {
            const Outcome step = ours.call(text, position, room);
            output += step.output;
            position += step.consumed;
            if (step.error != 0 && step.error != ICONV_E2BIG) {
                mismatches.push_back("room " + std::to_string(room) + ": " + describe(step));
                break;
            }
        }
        if (output != whole.output) {
            mismatches.push_back("room " + std::to_string(room) + ": a different output");
        }
    }
    RecordProperty("cuts_before_marks", static_cast<int>(cutsBeforeMarks));
    EXPECT_TRUE(mismatches.empty()) << row.canonical << firstLines(mismatches);
}

// One test per codeset: CTest runs each test in a process of its own, and
// reading the charmap (GB18030's lists 245,000 sequences) is most of a
// small check's cost, under the sanitizers most of all.
TEST_P(MultiByteOracle, AgreesWithGlibc) {
    {
        SCOPED_TRACE("every sequence read");
        readsEverySequenceAsGlibcToUcs2AndUtf8();
    }
    {
        SCOPED_TRACE("every short sequence alone");
        readsEveryShortSequenceAloneAsGlibc();
    }
    {
        SCOPED_TRACE("every character written");
        writesEveryCharacterAsGlibcFromUcs2AndUtf8();
    }
    {
        SCOPED_TRACE("beyond the BMP");
        readsBeyondTheBmpOnlyIntoUnicodeForms();
    }
    {
        SCOPED_TRACE("sequences cut short");
        sequencesCutShortWaitForTheRest();
    }
    {
        SCOPED_TRACE("random text cut everywhere, every output room");
        randomTextCutAtEveryPlaceAndEveryOutputRoom();
    }
}

INSTANTIATE_TEST_SUITE_P(Bundled, MultiByteOracle, ::testing::ValuesIn(multiByteRows()),
                         [](const auto &row) { return testName(row.param.canonical); });

// ---- BIG5-HKSCS: a Latin letter and a combining mark ------------------------

std::string utf16Of(const std::string &utf8Text);

// Ê and ê with a macron or a caron are one sequence each; the module, as
// glibc, writes the letter and the mark as it when both are in one call's
// input, and the letter's own sequence before anything else.
TEST(MultiByteOracleBig5Hkscs, WritesALetterAndItsMarkAsOneSequenceAsGlibc) {
    const std::vector<std::string> letters = {"\xC3\x8A", "\xC3\xAA", "E", "\xC3\x89"};
    const std::vector<std::string> followers = {"\xCC\x84", "\xCC\x8C", "\xCC\x81", "x", "\xC3\x8A", "\xC3\x8A\xCC\x84", ""};
    for (const char *source : {"UTF-8", "UTF-16LE", "UCS-2"}) {
        CorvidSide ours("BIG5-HKSCS", source);
        GlibcSide glibc("BIG5-HKSCS", std::string(source) == "UCS-2" ? glibcUcs2 : source);
        ASSERT_TRUE(ours.opened() && glibc.opened()) << source;
        for (const std::string &letter : letters) {
            for (const std::string &follower : followers) {
                const std::string utf8 = "a" + letter + follower;
                const std::string text = std::string(source) == "UTF-8" ? utf8 : utf16Of(utf8);
                ours.reset();
                glibc.reset();
                EXPECT_EQ(ours.call(text, 0, 64), glibc.call(text, 0, 64)) << source << " " << hexOf(utf8);
            }
        }
    }
    // And read back: each of the four sequences is the letter and the mark.
    CorvidSide reads("UTF-8", "BIG5-HKSCS");
    GlibcSide glibcReads("UTF-8", "BIG5-HKSCS");
    const std::string sequences = "\x88\x62\x88\x64\x88\xA3\x88\xA5\x88\x66";
    EXPECT_EQ(reads.call(sequences, 0, 64), glibcReads.call(sequences, 0, 64));
    EXPECT_EQ(reads.call(sequences, 0, 64).output,
              "\xC3\x8A\xCC\x84\xC3\x8A\xCC\x8C\xC3\xAA\xCC\x84\xC3\xAA\xCC\x8C\xC3\x8A");
}

// A letter at the end of a call's input from UTF-8 is held for the mark
// that may begin the next call, as glibc holds it, and the next call or the
// reset writes it; from UCS-2 (the middle of the chain, whose reset does
// nothing) it writes alone, and a mark that then begins the next call has
// no sequence of its own and is refused.
TEST(MultiByteOracleBig5Hkscs, ALetterAtTheEndOfACallWaitsForItsMark) {
    CorvidSide ours("BIG5-HKSCS", "UTF-8");
    EXPECT_EQ(ours.callWithoutEnd("a\xC3\x8A", 0, 16), (Outcome{"a", 3, 0}));
    EXPECT_EQ(ours.call("\xCC\x84", 0, 16), (Outcome{"\x88\x62", 2, 0}));
    EXPECT_EQ(ours.call("a\xC3\x8A", 0, 16), (Outcome{"a\x88\x66", 3, 0})); // the reset writes it
    CorvidSide fromUcs2("BIG5-HKSCS", "UCS-2");
    EXPECT_EQ(fromUcs2.callWithoutEnd(std::string("\xCA\x00", 2), 0, 16), (Outcome{"\x88\x66", 2, 0}));
    EXPECT_EQ(fromUcs2.call(std::string("\x04\x03", 2), 0, 16), (Outcome{"", 0, ICONV_EILSEQ}));
    // Room for the letter alone is not room for the pair: nothing is written.
    EXPECT_EQ(ours.call("\xC3\x8A\xCC\x84", 0, 1), (Outcome{"", 0, ICONV_E2BIG}));
    EXPECT_EQ(ours.call("\xC3\x8A\xCC\x84", 0, 2), (Outcome{"\x88\x62", 4, 0}));
    // Through a chain, one call carries the letter and the mark together.
    CorvidSide chain("BIG5-HKSCS", "BIG5-HKSCS");
    ASSERT_TRUE(chain.opened());
    EXPECT_EQ(chain.call("\x88\x62" "a\x88\xA5", 0, 16), (Outcome{"\x88\x62" "a\x88\xA5", 5, 0}));
}

std::string utf16Of(const std::string &utf8Text) {
    std::string text;
    for (std::size_t i = 0; i < utf8Text.size();) {
        const auto lead = static_cast<unsigned char>(utf8Text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
        std::uint32_t c = length == 1 ? lead : lead & (length == 2 ? 0x1F : 0x0F);
        for (std::size_t k = 1; k < length; ++k) {
            c = c << 6 | (static_cast<unsigned char>(utf8Text[i + k]) & 0x3F);
        }
        text += ucs2Of(c);
        i += length;
    }
    return text;
}

// ---- IBM's SO/SI codesets --------------------------------------------------

std::vector<MultiByteRow> shiftedRows() {
    std::vector<MultiByteRow> rows;
    for (const MultiByteRow &row : multiByteRows()) {
        if (row.shifted) {
            rows.push_back(row);
        }
    }
    return rows;
}

// Where the last SO stands after the last SI: the text ends shifted out.
bool endsShiftedOut(const std::string &bytes) {
    const std::size_t shift = bytes.rfind('\x0E');
    const std::size_t back = bytes.rfind('\x0F');
    return shift != std::string::npos && (back == std::string::npos || back < shift);
}

class ShiftedOracle : public ::testing::TestWithParam<MultiByteRow> {
protected:
    void SetUp() override {
        ASSERT_TRUE(startedWithBundledLocpath());
        ASSERT_FALSE(GetParam().glibcName.empty());
        sequences_ = &charmapSequences(GetParam().charmapFile, true);
        ASSERT_FALSE(sequences_->empty());
    }

    // A random text of the codeset's characters of the BMP outside the
    // private use area, single bytes and pairs mixed, in UTF-8.
    std::string randomText() const {
        std::mt19937 random(20270104);
        std::string text;
        while (text.size() < 300) {
            const auto &entry = (*sequences_)[random() % sequences_->size()];
            const std::uint32_t c = entry.codePoints.size() == 1 ? entry.codePoints[0] : 0;
            const bool privateUse = c >= 0xE000 && c <= 0xF8FF; // that GB18030 does not all take
            if (c >= 0x20 && c <= 0xFFFF && !privateUse) {
                text += utf8Of(entry.codePoints[0]);
            }
        }
        return text;
    }

    const std::vector<charmapgen::CharmapEntry> *sequences_ = nullptr;
};

// Written in two calls cut anywhere, or into any output room, directly from
// UTF-8 or through the chain from GB18030 (through UCS-2, which passes no
// reset on): glibc reads the output back to the text, and it ends shifted
// in; so does every call that took all its input.
TEST_P(ShiftedOracle, OutputIsWellFormedHoweverItIsCut) {
    const MultiByteRow &row = GetParam();
    const std::string text = randomText();
    // The text up to the first character GB18030 does not take (glibc's
    // GB18030 refuses some private-use characters), for the chain.
    GlibcSide toGb18030("GB18030", "UTF-8");
    const std::string gb18030 = toGb18030.call(text, 0, text.size() * 2).output;
    GlibcSide fromGb18030("UTF-8", "GB18030");
    const std::string chainText = fromGb18030.call(gb18030, 0, gb18030.size() * 2).output;
    ASSERT_GT(chainText.size(), text.size() / 2);
    // What glibc reads back from its own writing of a whole text (it writes
    // some characters as others).
    auto readBack = [&](const std::string &utf8) {
        GlibcSide writer(row.glibcName, "UTF-8");
        GlibcSide reader("UTF-8", row.glibcName);
        return reader.call(writer.call(utf8, 0, utf8.size() * 4).output, 0, utf8.size() * 4).output;
    };
    const std::string expectedDirect = readBack(text);
    const std::string expectedChain = readBack(chainText);
    std::vector<std::string> mismatches;
    bool throughChain = false;
    auto check = [&](const std::string &written, const std::string &how) {
        GlibcSide back("UTF-8", row.glibcName);
        const Outcome read = back.call(written, 0, written.size() * 4 + 16);
        if (read.error != 0 || read.output != (throughChain ? expectedChain : expectedDirect) || endsShiftedOut(written)) {
            mismatches.push_back(how + ": " + describe(read) + (endsShiftedOut(written) ? ", ends shifted out" : ""));
        }
    };
    for (const bool chain : {false, true}) {
        throughChain = chain;
        const std::string &input = throughChain ? gb18030 : text;
        const std::string how = throughChain ? "chain, " : "";
        CorvidSide ours(row.canonical, throughChain ? "GB18030" : "UTF-8");
        ASSERT_TRUE(ours.opened());
        for (std::size_t cut = 0; cut <= input.size(); cut += 5) {
            const Outcome one = ours.call(input.substr(0, cut), 0, cut * 4 + 16);
            const Outcome two = ours.call(input.substr(one.consumed), 0, input.size() * 4 + 16);
            check(one.output + two.output, how + "cut at " + std::to_string(cut) + " (" + describe(one) + "; " +
                                               describe(two) + ")");
            if (one.error == 0 && endsShiftedOut(one.output)) {
                mismatches.push_back(how + "cut at " + std::to_string(cut) + ": the first call ends shifted out");
            }
            ours.reset();
        }
        for (std::size_t room = 4; room < 16; ++room) { // 4: SO, a pair and SI
            CorvidSide fresh(row.canonical, throughChain ? "GB18030" : "UTF-8");
            const std::string written = convertInRooms(fresh, input, room);
            check(written, how + "room " + std::to_string(room));
        }
    }
    EXPECT_TRUE(mismatches.empty()) << row.canonical << firstLines(mismatches);
}

// A reset after a call that stopped shifted out writes SI when there is
// room, and both directions start the next text in single bytes.
TEST_P(ShiftedOracle, ResetReturnsToTheInitialState) {
    const MultiByteRow &row = GetParam();
    std::string pair; // SO, a pair, SI as glibc writes one character
    std::string character;
    for (const auto &entry : *sequences_) {
        if (entry.bytes.size() == 3 && entry.codePoints.size() == 1 && entry.codePoints[0] <= 0xFFFF) {
            GlibcSide glibc(row.glibcName, "UTF-8");
            character = utf8Of(entry.codePoints[0]);
            pair = glibc.call(character, 0, 16).output;
            if (pair.size() == 4) {
                break;
            }
        }
    }
    ASSERT_EQ(pair.size(), 4u);
    const IconvHandle writer = iconvOpen(row.canonical.c_str(), "UTF-8");
    ASSERT_NE(writer, ICONV_INVALID_HANDLE);
    EXPECT_EQ(writeStoppedThenReset(writer, character + character, 3), pair); // room for SO and the first pair only
    EXPECT_EQ(writeWhole(writer, character), pair) << "the next text shifts out again";
    EXPECT_EQ(iconvClose(writer), 0);

    // Reading: a reset forgets the SO, and what follows is single bytes.
    CorvidSide reader("UTF-8", row.canonical);
    GlibcSide glibc("UTF-8", row.glibcName);
    const std::string open = pair.substr(0, 3);
    EXPECT_EQ(reader.call(open, 0, 16), (Outcome{character, 3, 0}));
    reader.reset();
    glibc.call(open, 0, 16);
    glibc.reset();
    const std::string singles = pair.substr(1, 2);
    EXPECT_EQ(reader.call(singles, 0, 16), glibc.call(singles, 0, 16));
}

// Two code points the codeset holds as one pair (a kana and its sound
// mark), in one call, write as glibc writes them, and read back.
TEST_P(ShiftedOracle, WritesCombinedPairsAsGlibc) {
    const MultiByteRow &row = GetParam();
    CorvidSide ours(row.canonical, "UTF-8");
    GlibcSide glibc(row.glibcName, "UTF-8");
    std::size_t pairs = 0;
    for (const auto &entry : *sequences_) {
        if (entry.codePoints.size() != 2) {
            continue;
        }
        const std::string input = "a" + utf8Of(entry.codePoints[0]) + utf8Of(entry.codePoints[1]) + "b";
        EXPECT_EQ(ours.call(input, 0, 32), glibc.call(input, 0, 32)) << hexOf(input);
        ++pairs;
    }
    if (pairs == 0) {
        GTEST_SKIP() << row.canonical << " has no pair that reads as two code points";
    }
    RecordProperty("combined_pairs", static_cast<int>(pairs));
}

INSTANTIATE_TEST_SUITE_P(Bundled, ShiftedOracle, ::testing::ValuesIn(rowsForThisBuild(shiftedRows())),
                         [](const auto &row) { return testName(row.param.canonical); });

// ---- ISO-2022-JP and ISO-2022-KR --------------------------------------------

struct StatefulRow {
    const char *canonical;
    const char *charmap; // the EUC charmap whose double-byte set it uses
};

void PrintTo(const StatefulRow &row, std::ostream *out) { *out << row.canonical; }

// ISO-2022-JP-3 writes JIS X 0208 as ISO-2022-JP does, and JIS X 0213 from
// the tables of EUC-JISX0213.
const StatefulRow statefulRows[] = {{"ISO-2022-JP", "EUC-JP"}, {"ISO-2022-KR", "EUC-KR"}, {"ISO-2022-JP-3", "EUC-JISX0213"}};

bool isJapanese(const StatefulRow &row) { return std::string_view(row.canonical).starts_with("ISO-2022-JP"); }
bool isJisX0213(const StatefulRow &row) { return std::string_view(row.canonical) == "ISO-2022-JP-3"; }

// Output that ends in the initial state: after the last escape (Japanese)
// or shift (Korean) comes none, or the one back to ASCII.
bool endsInAscii(const StatefulRow &row, const std::string &written) {
    if (isJapanese(row)) {
        const std::size_t last = written.rfind('\x1B');
        return last == std::string::npos || written.compare(last, 3, "\x1B(B") == 0;
    }
    const std::size_t shift = written.rfind('\x0E');
    const std::size_t unshift = written.rfind('\x0F');
    return shift == std::string::npos || (unshift != std::string::npos && unshift > shift);
}

// The double-byte set's bytes around one pair, as the codeset writes them.
std::string inDoubleByteSet(const StatefulRow &row, std::string pair) {
    return isJapanese(row) ? "\x1B$B" + pair + "\x1B(B" : "\x0E" + pair + "\x0F";
}

class StatefulOracle : public ::testing::TestWithParam<StatefulRow> {
protected:
    void SetUp() override { ASSERT_TRUE(startedWithBundledLocpath()); }
};

// Every pair of the double-byte set's 94 x 94, every ASCII byte, the
// escapes and shifts, and bytes that do not belong in the set.
// ISO-2022-JP-3's other sets: both planes of JIS X 0213 (plane 1 under
// the escapes of 2000 and 2004 alike), the JIS X 0201 sets, every byte of
// each, and the escapes it does not know. For UCS-2 (bmpOnly), the pairs
// beyond U+FFFF are left out: glibc refuses them at the escape before them
// (PlaneTwoBeyondTheBmp checks the module's refusal).
void addJisX0213Candidates(Candidates &candidates, bool bmpOnly) {
    std::set<std::string> beyondBmp;
    for (const auto &entry : charmapSequences("EUC-JISX0213")) {
        if (std::any_of(entry.codePoints.begin(), entry.codePoints.end(), [](std::uint32_t c) { return c > 0xFFFF; })) {
            beyondBmp.insert(bytesOf(entry.bytes));
        }
    }
    for (const char *set : {"\x1B$(O", "\x1B$(Q", "\x1B$(P"}) {
        const std::string lead = std::string(set) == "\x1B$(P" ? "\x8F" : "";
        for (unsigned first = 0x21; first <= 0x7E; ++first) {
            for (unsigned second = 0x21; second <= 0x7E; ++second) {
                const std::string euc = lead + std::string{static_cast<char>(first | 0x80), static_cast<char>(second | 0x80)};
                if (!bmpOnly || !beyondBmp.contains(euc)) {
                    candidates.add(set + std::string{static_cast<char>(first), static_cast<char>(second)} + "\x1B(B");
                }
            }
        }
        for (const char *odd : {"\x0A\x20\x7F", "\x80", "\x21\x0A", "\x21\x80", "\x21\x1B(B", "\x21"}) {
            candidates.add(set + std::string(odd) + "\x1B(B");
        }
    }
    for (const char *set : {"\x1B(I", "\x1B(J"}) {
        for (unsigned byte = 0; byte < 0x100; ++byte) {
            if (byte != 0x1B) {
                candidates.add(set + std::string(1, static_cast<char>(byte)) + "\x1B(B");
            }
        }
    }
    // Every escape of two or three bytes after ESC: glibc reads the
    // ones it does not know as the character ESC.
    for (unsigned last = 0x20; last < 0x80; ++last) {
        for (const char *middle : {"(", "$", "$(", ".", "N"}) {
            candidates.add("\x1B" + std::string(middle) + static_cast<char>(last) + "AB\x1B(B");
        }
    }
}

TEST_P(StatefulOracle, ReadsEveryPairAndEscapeAsGlibc) {
    const StatefulRow &row = GetParam();
    Candidates candidates;
    if (!isJapanese(row)) {
        candidates.add("\x1B$)C");
    }
    for (unsigned byte = 0; byte < 0x80; ++byte) {
        candidates.add(std::string(1, static_cast<char>(byte)));
    }
    for (unsigned first = 0x21; first <= 0x7E; ++first) {
        for (unsigned second = 0x21; second <= 0x7E; ++second) {
            candidates.add(inDoubleByteSet(row, {static_cast<char>(first), static_cast<char>(second)}));
        }
    }
    for (const char *odd : {"\x0A", "\x80", "\x21\x0A", "\x21\x80", "\x7F", "\x1B(J\x5C\x7E\x1B(B", "\x1B$@\x30\x21\x1B(B"}) {
        candidates.add(inDoubleByteSet(row, odd));
        candidates.add(odd);
    }
    for (const char *target : {"UTF-8", "UCS-2"}) {
        Candidates all = candidates;
        if (isJisX0213(row)) {
            addJisX0213Candidates(all, std::string(target) == "UCS-2");
        }
        CorvidSide ours(target, row.canonical);
        GlibcSide glibc(std::string(target) == "UCS-2" ? glibcUcs2 : target, row.canonical);
        ASSERT_TRUE(ours.opened() && glibc.opened());
        const Comparison result = compareOver(ours, glibc, all, 4, row.canonical);
        EXPECT_TRUE(result.mismatches.empty()) << row.canonical << " -> " << target << firstLines(result.mismatches);
    }
}

// ISO-2022-JP knows four escapes: glibc reads any other as the character
// ESC once three bytes are there, and waits before.
TEST(StatefulOracleJapanese, ReadsTheEscapesOfOtherSetsAsGlibc) {
    CorvidSide ours("UTF-8", "ISO-2022-JP");
    GlibcSide glibc("UTF-8", "ISO-2022-JP");
    for (const char *escape : {"a\x1B(I\x21", "a\x1B$A\x21\x21", "a\x1B$(C\x21\x21", "a\x1BN\x41", "a\x1B\x1C", "a\x1B$",
                               "a\x1B$(", "a\x1B$B\x1Bx!", "a\x1B.A"}) {
        EXPECT_EQ(ours.call(escape, 0, 32), glibc.call(escape, 0, 32)) << hexOf(escape);
        ours.reset();
        glibc.reset();
    }
}

TEST_P(StatefulOracle, WritesEveryCharacterAsGlibc) {
    const StatefulRow &row = GetParam();
    Candidates utf8;
    for (std::uint32_t c = 0; c < 0x10000; ++c) {
        if (!(c >= 0xD800 && c <= 0xDFFF) && !(c >= 0xE0000 && c <= 0xE007F)) {
            utf8.add(utf8Of(c));
        }
    }
    if (isJisX0213(row)) {
        for (const auto &entry : charmapSequences(row.charmap)) { // JIS X 0213 beyond the BMP
            if (entry.codePoints.size() == 1 && entry.codePoints[0] > 0xFFFF) {
                utf8.add(utf8Of(entry.codePoints[0]));
            }
        }
    }
    CorvidSide ours(row.canonical, "UTF-8");
    GlibcSide glibc(row.canonical, "UTF-8");
    ASSERT_TRUE(ours.opened() && glibc.opened());
    const Comparison result = compareOver(ours, glibc, utf8, 8);
    EXPECT_TRUE(result.mismatches.empty()) << "UTF-8 -> " << row.canonical << firstLines(result.mismatches);
}

// A text written in two calls cut at every byte, or with every output
// room, directly from UTF-8 or through the chain from the EUC codeset:
// glibc reads it back to the text, and it ends in ASCII.
TEST_P(StatefulOracle, OutputIsWellFormedHoweverItIsCut) {
    const StatefulRow &row = GetParam();
    const auto &sequences = charmapSequences(row.charmap);
    // Not JIS X 0213's bases and pairs: a call from UTF-8 that ends with a
    // base holds it for the mark that may follow, and ends in its set
    // (CombiningSequences checks those).
    std::set<std::uint32_t> bases;
    for (const auto &entry : sequences) {
        if (entry.codePoints.size() == 2) {
            bases.insert(entry.codePoints[0]);
        }
    }
    std::mt19937 random(20261218);
    std::string euc;
    while (euc.size() < 300) {
        const auto &entry = sequences[random() % sequences.size()];
        if (random() % 3 == 0) {
            euc += "ab ";
        } else if (entry.bytes.size() == 2 && entry.bytes[0] >= 0xA1 && entry.bytes[1] >= 0xA1 &&
                   entry.codePoints.size() == 1 && !bases.contains(entry.codePoints[0])) {
            euc += bytesOf(entry.bytes);
        }
    }
    GlibcSide eucToUtf8("UTF-8", row.charmap);
    const std::string text = eucToUtf8.call(euc, 0, euc.size() * 4).output;
    std::vector<std::string> mismatches;
    // glibc reads it back to the text, and it ends in ASCII: after the last
    // ESC $ B an ESC ( B (ISO-2022-JP), after the last SO an SI (ISO-2022-KR).
    auto check = [&](const std::string &written, const std::string &how) {
        GlibcSide back("UTF-8", row.canonical);
        const Outcome read = back.call(written, 0, written.size() * 4 + 16);
        const bool inAscii = endsInAscii(row, written);
        if (read.error != 0 || read.output != text || !inAscii) {
            mismatches.push_back(how + ": " + describe(read) + (inAscii ? "" : ", not ending in ASCII"));
        }
    };
    for (const bool throughChain : {false, true}) {
        const std::string &input = throughChain ? euc : text;
        CorvidSide ours(row.canonical, throughChain ? row.charmap : "UTF-8");
        for (std::size_t cut = 0; cut <= input.size(); cut += 7) {
            const Outcome one = ours.callWithoutEnd(input.substr(0, cut), 0, cut * 8 + 16);
            const Outcome two = ours.call(input.substr(one.consumed), 0, input.size() * 8 + 16);
            check(one.output + two.output, std::string(throughChain ? "chain, " : "") + "cut at " + std::to_string(cut));
            // A call that took all its input ends in ASCII by itself.
            if (one.error == 0 && !endsInAscii(row, one.output)) {
                mismatches.push_back("cut at " + std::to_string(cut) + ": the first call ends shifted");
            }
            ours.reset();
        }
        for (std::size_t room = 8; room < 24; ++room) {
            CorvidSide fresh(row.canonical, throughChain ? row.charmap : "UTF-8");
            const std::string written = convertInRooms(fresh, input, room);
            check(written, std::string(throughChain ? "chain, " : "") + "room " + std::to_string(room));
        }
    }
    EXPECT_TRUE(mismatches.empty()) << row.canonical << firstLines(mismatches);
}

// A reset after a call that stopped in the double-byte set writes the way
// back to ASCII, and the next text starts from the initial state.
TEST_P(StatefulOracle, ResetReturnsToTheInitialState) {
    const StatefulRow &row = GetParam();
    const std::string twoCharacters = isJapanese(row) ? "\xE6\x97\xA5\xE6\x97\xA5" : "\xED\x95\x9C\xED\x95\x9C";
    const std::string shifted = isJapanese(row) ? "\x1B$B" : "\x1B$)C\x0E";
    const std::string back = isJapanese(row) ? "\x1B(B" : "\x0F";
    const IconvHandle cd = iconvOpen(row.canonical, "UTF-8");
    ASSERT_NE(cd, ICONV_INVALID_HANDLE);
    // Room for the first character only.
    EXPECT_EQ(writeStoppedThenReset(cd, twoCharacters, static_cast<std::uint32_t>(shifted.size() + 2)),
              shifted + std::string(isJapanese(row) ? "F|" : "GQ") + back);
    EXPECT_EQ(iconvClose(cd), 0);
}

INSTANTIATE_TEST_SUITE_P(Bundled, StatefulOracle, ::testing::ValuesIn(statefulRows),
                         [](const auto &row) { return testName(row.param.canonical); });

// ---- ISO-2022-JP-2, ISO-2022-CN and ISO-2022-CN-EXT -------------------------

struct DesignatingRow {
    const char *canonical;
    std::vector<std::string> doubleByteSets; // what designates (and shifts to) each set of pairs
    std::vector<std::string> singleByteSets; // ... each set of one byte a character
    std::vector<std::string> escapes;        // every escape and shift it knows
    const char *chainSource;                 // an EUC codeset to write it from through UCS-2
};

void PrintTo(const DesignatingRow &row, std::ostream *out) { *out << row.canonical; }

const std::vector<DesignatingRow> &designatingRows() {
    static const std::vector<DesignatingRow> rows = {
        {"ISO-2022-JP-2",
         {"\x1B$B", "\x1B$@", "\x1B$(D", "\x1B$A", "\x1B$(C"},
         {"\x1B(J", "\x1B(I", "\x1B.A\x1BN", "\x1B.F\x1BN"},
         {"\x1B(B", "\x1B(J", "\x1B(I", "\x1B$@", "\x1B$B", "\x1B$A", "\x1B$(C", "\x1B$(D", "\x1B.A", "\x1B.F", "\x1BN"},
         "EUC-JP"},
        {"ISO-2022-CN",
         {"\x1B$)A\x0E", "\x1B$)G\x0E", "\x1B$*H\x1BN", "\x0E"},
         {},
         {"\x1B$)A", "\x1B$)G", "\x1B$*H", "\x1BN", "\x0E", "\x0F"},
         "GB2312"},
        {"ISO-2022-CN-EXT",
         {"\x1B$)A\x0E", "\x1B$)G\x0E", "\x1B$)E\x0E", "\x1B$*H\x1BN", "\x1B$+I\x1BO", "\x1B$+J\x1BO", "\x1B$+K\x1BO",
          "\x1B$+L\x1BO", "\x1B$+M\x1BO"},
         {},
         {"\x1B$)A", "\x1B$)G", "\x1B$)E", "\x1B$*H", "\x1B$+I", "\x1B$+J", "\x1B$+K", "\x1B$+L", "\x1B$+M", "\x1BN", "\x1BO",
          "\x0E", "\x0F"},
         "EUC-TW"},
    };
    return rows;
}

bool isChinese(const DesignatingRow &row) { return std::string(row.canonical).starts_with("ISO-2022-CN"); }

// Whether `bytes` ends in the initial state: ASCII in G0 and, for
// ISO-2022-CN, after SI (or no SO at all).
bool endsInInitialState(const DesignatingRow &row, const std::string &bytes) {
    if (isChinese(row)) {
        const std::size_t shift = bytes.rfind('\x0E');
        return shift == std::string::npos || bytes.find('\x0F', shift) != std::string::npos;
    }
    std::size_t last = std::string::npos;
    for (const char *g0 : {"\x1B(J", "\x1B(I", "\x1B$@", "\x1B$B", "\x1B$A", "\x1B$(C", "\x1B$(D"}) {
        const std::size_t at = bytes.rfind(g0);
        if (at != std::string::npos && (last == std::string::npos || at > last)) {
            last = at;
        }
    }
    return last == std::string::npos || bytes.find("\x1B(B", last) != std::string::npos;
}

class DesignatingOracle : public ::testing::TestWithParam<DesignatingRow> {
protected:
    void SetUp() override { ASSERT_TRUE(startedWithBundledLocpath()); }

    // The characters glibc writes in the codeset (alone), of the BMP and a
    // sample beyond it, once.
    std::vector<std::uint32_t> writtenCharacters() const {
        static std::map<std::string, std::vector<std::uint32_t>> cache;
        auto &characters = cache[GetParam().canonical];
        if (characters.empty()) {
            GlibcSide glibc(GetParam().canonical, "UTF-8");
            for (std::uint32_t c = 0x80; c < 0x2A6E0; c += c < 0x10000 ? 1 : 11) {
                if ((c >= 0xD800 && c <= 0xDFFF) || (c >= 0x10000 && c < 0x20000)) {
                    continue;
                }
                if (glibc.call(utf8Of(c), 0, 32).error == 0) {
                    characters.push_back(c);
                }
                glibc.reset();
            }
        }
        return characters;
    }

    // A text of those characters (of the BMP only: what the chain through
    // UCS-2 carries), ASCII, spaces and line ends; the tilde only where
    // asked: glibc writes it in JIS X 0212 as 0x2237, which it reads as U+FF5E.
    std::string randomText(std::mt19937 &random, std::size_t characters, bool withTilde = false, bool bmpOnly = false) const {
        const std::string ascii = withTilde ? "ab\\~ \n\r" : "ab\\ \n\r";
        const std::vector<std::uint32_t> written = writtenCharacters();
        std::string text;
        while (characters > 0) {
            const std::uint32_t c = written[random() % written.size()];
            if (random() % 3 == 0) {
                text += ascii[random() % ascii.size()];
            } else if (bmpOnly && c > 0xFFFF) {
                continue;
            } else {
                text += utf8Of(c);
            }
            --characters;
        }
        return text;
    }
};

// Every pair of every double-byte set and every byte of every single-byte
// set behind its escape or shift, every byte alone, and the escapes cut
// short and followed by what does not belong, both to UTF-8 and UCS-2.
TEST_P(DesignatingOracle, ReadsEveryPairAndEscapeAsGlibc) {
    const DesignatingRow &row = GetParam();
    Candidates candidates;
    for (const std::string &set : row.doubleByteSets) {
        for (unsigned first = 0x20; first <= 0x80; ++first) {
            for (unsigned second = 0x20; second <= 0x80; ++second) {
                candidates.add(set + static_cast<char>(first) + static_cast<char>(second) + (isChinese(row) ? "\x0F" : ""));
            }
        }
    }
    for (const std::string &set : row.singleByteSets) {
        for (unsigned byte = 0; byte < 0x100; ++byte) {
            candidates.add(set + static_cast<char>(byte) + "\x1B(B");
        }
    }
    for (unsigned byte = 0; byte < 0x100; ++byte) {
        candidates.add(std::string(1, static_cast<char>(byte)));
    }
    for (const std::string &escape : row.escapes) {
        for (std::size_t cut = 1; cut <= escape.size(); ++cut) {
            for (const char *after : {"!", "\x1B", "\x0E", "\x0F", "\n", "x!!"}) {
                candidates.add(escape.substr(0, cut) + after);
            }
        }
    }
    for (const char *target : {"UTF-8", "UCS-2"}) {
        // Planes 3-7 hold characters beyond U+FFFF, which UCS-2 cannot.
        if (std::string(target) == "UCS-2" && std::string(row.canonical) == "ISO-2022-CN-EXT") {
            continue;
        }
        CorvidSide ours(target, row.canonical);
        GlibcSide glibc(std::string(target) == "UCS-2" ? glibcUcs2 : target, row.canonical);
        ASSERT_TRUE(ours.opened() && glibc.opened());
        const Comparison result = compareOver(ours, glibc, candidates, 4);
        EXPECT_TRUE(result.mismatches.empty()) << row.canonical << " -> " << target << firstLines(result.mismatches);
    }
}

// An input ending inside an escape, a single shift or a pair: glibc waits
// (EINVAL) or refuses (EILSEQ) at its first byte, after the text before it.
TEST_P(DesignatingOracle, InputCutInsideASequenceStopsAsGlibc) {
    const DesignatingRow &row = GetParam();
    CorvidSide ours("UTF-8", row.canonical);
    GlibcSide glibc("UTF-8", row.canonical);
    std::vector<std::string> mismatches;
    std::vector<std::string> whole = row.escapes;
    for (const std::string &set : row.doubleByteSets) {
        for (const char *pair : {"0!", "!!", "w!", "~!", "m!"}) {
            whole.push_back(set + pair);
        }
    }
    for (const std::string &sequence : whole) {
        for (std::size_t cut = 1; cut < sequence.size(); ++cut) {
            const std::string input = "a" + sequence.substr(0, cut);
            const Outcome expected = glibc.call(input, 0, 64);
            const Outcome actual = ours.call(input, 0, 64);
            if (!(expected == actual)) {
                mismatches.push_back(hexOf(input) + ": glibc " + describe(expected) + "; ours " + describe(actual));
            }
            ours.reset();
            glibc.reset();
        }
    }
    EXPECT_TRUE(mismatches.empty()) << row.canonical << firstLines(mismatches);
}

// Every character glibc writes, each followed by a line end (which ends
// every designation of ISO-2022-CN), and every other character of the BMP,
// from UTF-8 and UCS-2.
TEST_P(DesignatingOracle, WritesEveryCharacterAsGlibc) {
    const DesignatingRow &row = GetParam();
    Candidates utf8;
    Candidates ucs2;
    for (std::uint32_t c = 0; c < 0x2A6E0; c += c < 0x10000 ? 1 : 11) {
        if ((c >= 0xD800 && c <= 0xDFFF) || (c >= 0x10000 && c < 0x20000)) {
            continue;
        }
        utf8.add(utf8Of(c) + (isChinese(row) ? "\n" : ""));
        if (c < 0x10000) {
            ucs2.add(ucs2Of(c) + (isChinese(row) ? ucs2Of('\n') : ""));
        }
    }
    for (const bool fromUcs2 : {false, true}) {
        CorvidSide ours(row.canonical, fromUcs2 ? "UCS-2" : "UTF-8");
        GlibcSide glibc(row.canonical, fromUcs2 ? glibcUcs2 : "UTF-8");
        ASSERT_TRUE(ours.opened() && glibc.opened());
        const Comparison result = compareOver(ours, glibc, fromUcs2 ? ucs2 : utf8, 8);
        EXPECT_TRUE(result.mismatches.empty()) << (fromUcs2 ? "UCS-2 -> " : "UTF-8 -> ") << row.canonical
                                               << firstLines(result.mismatches);
    }
}

// Random texts in one call. ISO-2022-JP-2: the bytes glibc writes.
// ISO-2022-CN: glibc leaves out the SO after a designation between SO and
// SI (which its own reader needs) and after a character of G2 or G3, and
// the single shift before a second such character in a row; the module
// writes them, and glibc reads its text back.
TEST_P(DesignatingOracle, WritesRandomTextsAsGlibc) {
    const DesignatingRow &row = GetParam();
    std::mt19937 random(20270104);
    std::vector<std::string> mismatches;
    CorvidSide ours(row.canonical, "UTF-8");
    GlibcSide glibc(row.canonical, "UTF-8");
    GlibcSide back("UTF-8", row.canonical);
    std::size_t departures = 0;
    for (int i = 0; i < 600 && mismatches.size() < 20; ++i) {
        const std::string text = randomText(random, 1 + random() % 10, true);
        const Outcome expected = glibc.call(text, 0, text.size() * 8 + 16);
        const Outcome actual = ours.call(text, 0, text.size() * 8 + 16);
        const Outcome read = back.call(actual.output, 0, actual.output.size() * 4 + 16);
        back.reset();
        // (glibc writes the tilde in JIS X 0212 as 0x2237, which it reads as U+FF5E.)
        const bool readsBack = read.error == 0 && read.output == text;
        if (actual.error != 0 || (isChinese(row) ? !readsBack : !(actual == expected))) {
            mismatches.push_back(hexOf(text) + ": glibc writes " + hexOf(expected.output) + ", ours " + hexOf(actual.output));
        }
        departures += actual == expected ? 0 : 1;
    }
    EXPECT_TRUE(mismatches.empty()) << row.canonical << firstLines(mismatches);
    if (isChinese(row)) {
        EXPECT_LT(departures, 600u) << "every text departs from glibc";
    }
}

// A text written in two calls cut at every 7th byte, or with every output
// room, from UTF-8 or through the chain from an EUC codeset: glibc reads it
// back to the text, and each call that took all its input ends in the
// initial state.
TEST_P(DesignatingOracle, OutputIsWellFormedHoweverItIsCut) {
    const DesignatingRow &row = GetParam();
    std::mt19937 random(20270105);
    std::vector<std::string> mismatches;
    std::string text;
    {
        // Characters the chain's source holds, so that both inputs are the same text.
        GlibcSide toSource(row.chainSource, "UTF-8");
        while (text.size() < 240) {
            const std::string piece = randomText(random, 1, false, true);
            if (toSource.call(piece, 0, 16).error == 0) {
                text += piece;
            }
            toSource.reset();
        }
    }
    GlibcSide toSource(row.chainSource, "UTF-8");
    const std::string source = toSource.call(text, 0, text.size() * 4).output;
    auto check = [&](const std::string &written, const std::string &how) {
        GlibcSide back("UTF-8", row.canonical);
        const Outcome read = back.call(written, 0, written.size() * 4 + 16);
        if (read.error != 0 || read.output != text || !endsInInitialState(row, written)) {
            mismatches.push_back(how + ": " + describe(read) + (endsInInitialState(row, written) ? "" : ", not in the initial state"));
        }
    };
    for (const bool throughChain : {false, true}) {
        const std::string &input = throughChain ? source : text;
        const std::string how = throughChain ? "chain, " : "";
        CorvidSide ours(row.canonical, throughChain ? row.chainSource : "UTF-8");
        ASSERT_TRUE(ours.opened());
        for (std::size_t cut = 0; cut <= input.size(); cut += 7) {
            const Outcome one = ours.call(input.substr(0, cut), 0, cut * 8 + 16);
            const Outcome two = ours.call(input.substr(one.consumed), 0, input.size() * 8 + 16);
            check(one.output + two.output, how + "cut at " + std::to_string(cut));
            if (one.error == 0 && !endsInInitialState(row, one.output)) {
                mismatches.push_back(how + "cut at " + std::to_string(cut) + ": the first call ends shifted");
            }
            ours.reset();
        }
        // Nine bytes hold the longest character with the way back after it
        // (ESC $ ( D and a pair, ESC ( B; ESC $ + I, ESC O and a pair, SI).
        for (std::size_t room = 9; room < 25; ++room) {
            CorvidSide fresh(row.canonical, throughChain ? row.chainSource : "UTF-8");
            const std::string written = convertInRooms(fresh, input, room);
            check(written, how + "room " + std::to_string(room));
        }
    }
    EXPECT_TRUE(mismatches.empty()) << row.canonical << firstLines(mismatches);
}

// A text cut in two at every byte reads as glibc reads it in one call.
TEST_P(DesignatingOracle, ReadingInPiecesReadsAsGlibcInOneCall) {
    const DesignatingRow &row = GetParam();
    std::mt19937 random(20270106);
    CorvidSide toCodeset(row.canonical, "UTF-8");
    const std::string text = randomText(random, 80, true);
    const std::string encoded = toCodeset.call(text, 0, text.size() * 8 + 16).output;
    GlibcSide glibc("UTF-8", row.canonical);
    const Outcome expected = glibc.call(encoded, 0, encoded.size() * 4 + 16);
    ASSERT_EQ(expected.error, 0);
    std::vector<std::string> mismatches;
    for (std::size_t cut = 0; cut <= encoded.size(); ++cut) {
        CorvidSide ours("UTF-8", row.canonical);
        const Outcome one = ours.callWithoutEnd(encoded.substr(0, cut), 0, cut * 4 + 16);
        const Outcome two = ours.call(encoded.substr(one.consumed), 0, encoded.size() * 4 + 16);
        if (two.error != 0 || one.output + two.output != expected.output) {
            mismatches.push_back("cut at " + std::to_string(cut) + ": " + describe(one) + "; " + describe(two));
        }
    }
    EXPECT_TRUE(mismatches.empty()) << row.canonical << firstLines(mismatches);
}

// A reset after a call that stopped in a designated set writes the way
// back, and the next text designates again from the initial state.
TEST_P(DesignatingOracle, ResetReturnsToTheInitialState) {
    const DesignatingRow &row = GetParam();
    const std::string twoCharacters = isChinese(row) ? "\xE4\xB8\xAD\xE4\xB8\xAD" : "\xEC\x95\x84\xEC\x95\x84"; // 中中, 아아
    const std::string first = isChinese(row) ? "\x1B$)A\x0EVP" : "\x1B$(C>F";
    const std::string back = isChinese(row) ? "\x0F" : "\x1B(B";
    const IconvHandle cd = iconvOpen(row.canonical, "UTF-8");
    ASSERT_NE(cd, ICONV_INVALID_HANDLE);
    // Room for the first character only.
    EXPECT_EQ(writeStoppedThenReset(cd, twoCharacters, static_cast<std::uint32_t>(first.size())), first + back);
    EXPECT_EQ(writeWhole(cd, twoCharacters.substr(0, 3)), first + back);
    EXPECT_EQ(iconvClose(cd), 0);
}

INSTANTIATE_TEST_SUITE_P(Bundled, DesignatingOracle, ::testing::ValuesIn(designatingRows()),
                         [](const auto &row) { return testName(row.param.canonical); });

// ---- JIS X 0213 and BIG5-HKSCS: a base and the mark after it --------------

// The codesets whose writer joins a base and its mark into one sequence,
// and the charmap that lists their pairs.
struct CombiningRow {
    const char *canonical;
    const char *charmap;
};

void PrintTo(const CombiningRow &row, std::ostream *out) { *out << row.canonical; }

const CombiningRow combiningCodesets[] = {{"SHIFT_JISX0213", "SHIFT_JISX0213"},
                                          {"EUC-JISX0213", "EUC-JISX0213"},
                                          {"ISO-2022-JP-3", "EUC-JISX0213"},
                                          {"BIG5-HKSCS", "BIG5-HKSCS"}};

// "x", a base, its mark, "y": one text for each sequence of two code points
// of the charmap, and where the two are apart, the offset between them.
struct CombiningText {
    std::string utf8;
    std::size_t between = 0;
};

std::vector<CombiningText> combiningTexts(const CombiningRow &row) {
    std::vector<CombiningText> texts;
    for (const auto &entry : charmapSequences(row.charmap)) {
        if (entry.codePoints.size() == 2) {
            const std::string base = "x" + utf8Of(entry.codePoints[0]);
            texts.push_back({base + utf8Of(entry.codePoints[1]) + "y", base.size()});
        }
    }
    return texts;
}

// Around the pairs: a mark that does not join the base before it, a mark
// alone, marks that join in turn (U+02E5 U+02E9 U+02E5), a joined pair in
// the middle of JIS X 0208 text and after JIS X 0201 Roman.
const char *const combiningNeighbours[] = {
    "\xE3\x81\x8B\xCC\x80", "\xE3\x82\x9A", "\xE3\x81\x8B\xE3\x82\x9A\xE3\x82\x9A", "\xCB\xA5\xCB\xA9\xCB\xA5",
    "\xCB\xA9\xCB\xA5\xCB\xA9\xCB\xA5", "\xE6\xBC\xA2\xE3\x81\x8B\xE3\x82\x9A\xE6\xBC\xA2", "\xC2\xA5\xE3\x82\xBB\xE3\x82\x9A",
    "\xE3\x81\x8B\xE3\x81\x8B\xE3\x82\x9A", "\xC3\xA6\xCC\x81\xC3\xA6\xCC\x80", "\xE3\x81\x8B"};

class CombiningSequences : public ::testing::TestWithParam<CombiningRow> {
protected:
    void SetUp() override { ASSERT_TRUE(startedWithBundledLocpath()); }
};

// From UTF-8, UTF-16LE and UCS-2, in one call: glibc's bytes.
TEST_P(CombiningSequences, JoinsABaseAndTheMarkAfterItAsGlibc) {
    std::vector<std::string> texts;
    for (const CombiningText &text : combiningTexts(GetParam())) {
        texts.push_back(text.utf8);
    }
    // JIS X 0213 has 25 pairs, BIG5-HKSCS 4.
    ASSERT_GE(texts.size(), 4u) << "the charmap's two-character sequences";
    texts.insert(texts.end(), std::begin(combiningNeighbours), std::end(combiningNeighbours));
    for (const char *form : {"UTF-8", "UTF-16LE", "UCS-2"}) {
        const bool ucs2 = std::string(form) == "UCS-2";
        CorvidSide ours(GetParam().canonical, form);
        GlibcSide glibc(GetParam().canonical, ucs2 ? glibcUcs2 : form);
        GlibcSide toForm(ucs2 ? glibcUcs2 : form, "UTF-8");
        ASSERT_TRUE(ours.opened() && glibc.opened() && toForm.opened()) << form;
        for (const std::string &text : texts) {
            const std::string input = toForm.call(text, 0, text.size() * 4).output;
            EXPECT_EQ(ours.call(input, 0, 64), glibc.call(input, 0, 64)) << form << " " << hexOf(text);
            ours.reset();
            glibc.reset();
        }
    }
}

// Two calls cut at every byte, from UTF-8 and UTF-16LE: within a
// character the first call waits (EINVAL) with the base; after the base it
// holds the base, as glibc does, so the pair is joined all the same: the
// bytes of one call (ISO-2022-JP-3, whose every call ends in ASCII, may
// write an escape more: glibc reads it back to the text). From UCS-2, the
// middle of the chain, which passes no reset on, the first call writes the
// base alone, and the mark comes alone in the next (refused where it has
// no sequence of its own, as U+309A). Every output room gives the bytes of
// one call.
TEST_P(CombiningSequences, JoinsAcrossEveryCutButFromUcs2) {
    const char *const codeset = GetParam().canonical;
    const bool stateful = std::string(codeset) == "ISO-2022-JP-3";
    std::vector<std::string> mismatches;
    for (const char *form : {"UTF-8", "UTF-16LE", "UCS-2"}) {
        const bool ucs2 = std::string(form) == "UCS-2";
        const std::size_t unit = std::string(form) == "UTF-8" ? 1 : 2;
        CorvidSide ours(codeset, form);
        GlibcSide glibc(codeset, ucs2 ? glibcUcs2 : form);
        GlibcSide toForm(ucs2 ? glibcUcs2 : form, "UTF-8");
        GlibcSide back("UTF-8", codeset);
        ASSERT_TRUE(ours.opened() && glibc.opened() && toForm.opened() && back.opened()) << form;
        for (const CombiningText &text : combiningTexts(GetParam())) {
            const std::string input = toForm.call(text.utf8, 0, 64).output;
            const std::size_t between = toForm.call(text.utf8.substr(0, text.between), 0, 64).output.size();
            const Outcome whole = glibc.call(input, 0, 64);
            for (std::size_t cut = 0; cut <= input.size(); cut += unit) {
                ours.reset();
                const Outcome one = ours.callWithoutEnd(input.substr(0, cut), 0, 64);
                const Outcome two = ours.call(input.substr(one.consumed), 0, 64);
                const std::string where = std::string(form) + " " + hexOf(input) + " cut at " + std::to_string(cut) + ": ";
                if (ucs2 && cut == between) {
                    const Outcome base = glibc.call(input.substr(0, cut), 0, 64);
                    const Outcome mark = glibc.call(input.substr(cut), 0, 64);
                    if (!(one == base) || !(two == mark)) {
                        mismatches.push_back(where + describe(one) + " then " + describe(two) + "; glibc " +
                                             describe(base) + " then " + describe(mark));
                    }
                    continue;
                }
                const std::string written = one.output + two.output;
                const bool same = stateful ? back.call(written, 0, 256).output == text.utf8 && back.call(written, 0, 256).error == 0
                                           : written == whole.output;
                if ((one.error != 0 && one.error != ICONV_EINVAL) || two.error != 0 || !same) {
                    mismatches.push_back(where + describe(one) + " then " + describe(two) + ", " + hexOf(written));
                }
            }
            for (std::size_t room = 9; room < 24; ++room) { // 9: an escape, a pair and the way back to ASCII
                ours.reset();
                const std::string output = convertInRooms(ours, input, room, 1000);
                if (output != whole.output) {
                    mismatches.push_back(std::string(form) + " " + hexOf(input) + " room " + std::to_string(room) + ": " +
                                         hexOf(output));
                }
            }
        }
    }
    EXPECT_TRUE(mismatches.empty()) << codeset << firstLines(mismatches);
}

// A base held at the end of a call goes out with the reset that ends the
// text; a reset without room for it reports E2BIG and keeps it.
TEST_P(CombiningSequences, TheResetWritesAHeldBase) {
    const bool japanese = std::string_view(GetParam().canonical) != "BIG5-HKSCS";
    const IconvHandle cd = iconvOpen(GetParam().canonical, "UTF-8");
    ASSERT_NE(cd, ICONV_INVALID_HANDLE);
    std::string in = japanese ? "a\xE3\x81\x8B" : "a\xC3\x8A"; // a, HIRAGANA LETTER KA or E WITH CIRCUMFLEX
    char out[32];
    char *inPointer = in.data();
    char *outPointer = out;
    std::uint32_t inLeft = static_cast<std::uint32_t>(in.size());
    std::uint32_t outLeft = sizeof out;
    EXPECT_EQ(iConv(cd, &inPointer, &inLeft, &outPointer, &outLeft), 0);
    EXPECT_EQ(inLeft, 0u);
    const std::string first(out, outPointer);
    std::uint32_t room = 0;
    char *resetOut = outPointer;
    EXPECT_EQ(iConv(cd, nullptr, nullptr, &resetOut, &room), -1);
    EXPECT_EQ(iconvError(), ICONV_E2BIG);
    room = 16;
    EXPECT_EQ(iConv(cd, nullptr, nullptr, &resetOut, &room), 0);
    GlibcSide glibc(GetParam().canonical, "UTF-8");
    EXPECT_EQ(std::string(out, resetOut), glibc.call(in, 0, 32).output) << hexOf(first);
    EXPECT_EQ(first, "a") << "the base waits for the reset";
    EXPECT_EQ(iconvClose(cd), 0);
}

INSTANTIATE_TEST_SUITE_P(Bundled, CombiningSequences, ::testing::ValuesIn(combiningCodesets),
                         [](const auto &row) { return testName(row.param.canonical); });

// ISO-2022-JP-3's plane 2 lies beyond the BMP: read into UTF-16 and
// written from UTF-8 as glibc does, refused at its pair on the way to UCS-2.
TEST(Iso2022Jp3, PlaneTwoBeyondTheBmp) {
    ASSERT_TRUE(startedWithBundledLocpath());
    const std::string planeTwo = "a\x1B$(P\x21\x21\x7E\x76\x1B(B";
    CorvidSide toUtf16("UTF-16LE", "ISO-2022-JP-3");
    GlibcSide glibcUtf16("UTF-16LE", "ISO-2022-JP-3");
    EXPECT_EQ(toUtf16.call(planeTwo, 0, 64), glibcUtf16.call(planeTwo, 0, 64));
    CorvidSide toUcs2("UCS-2", "ISO-2022-JP-3");
    const Outcome refused = toUcs2.call(planeTwo, 0, 64);
    EXPECT_EQ(refused.error, ICONV_EILSEQ);
    EXPECT_EQ(refused.consumed, 5u) << "after the escape, at the pair";
    EXPECT_EQ(refused.output, std::string("a\0", 2));
    const std::string text = "a" + utf8Of(0x20089) + utf8Of(0x2A6B2) + "b";
    CorvidSide fromUtf8("ISO-2022-JP-3", "UTF-8");
    GlibcSide glibcFromUtf8("ISO-2022-JP-3", "UTF-8");
    EXPECT_EQ(fromUtf8.call(text, 0, 64), glibcFromUtf8.call(text, 0, 64));
}

// A reset returns the reader to ASCII from every set.
TEST(Iso2022Jp3, ResetReturnsTheReaderToAscii) {
    ASSERT_TRUE(startedWithBundledLocpath());
    CorvidSide ours("UTF-8", "ISO-2022-JP-3");
    for (const char *escape : {"\x1B$B", "\x1B$(O", "\x1B$(Q", "\x1B$(P", "\x1B(I", "\x1B(J"}) {
        EXPECT_EQ(ours.call(escape, 0, 16), (Outcome{"", std::strlen(escape), 0})) << hexOf(escape);
        ours.reset();
        EXPECT_EQ(ours.call("\x5C!", 0, 16), (Outcome{"\x5C!", 2, 0})) << "after " << hexOf(escape);
    }
}

// The charmaps glibc has no spelling of here would go unchecked.
TEST(MultiByteOracleRows, EveryMultiByteCodesetHasARow) {
    EXPECT_GE(multiByteRows().size(), 13u);
}

} // namespace
} // namespace corvid::bundled_test
