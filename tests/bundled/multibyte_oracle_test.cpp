// The multi-byte module, every codeset both ways, against glibc's iconv(3)
// in this process. Each comparison converts one big buffer with both and
// walks it together: both must write the same bytes and stop at the same
// place with the same error; at a refusal both restart after the
// candidate sequence concerned. The buffers hold every sequence the
// charmap lists (reading) and every character of the charmap, of the BMP
// outside the ideographs and syllables, and a sample of the rest (writing), with every one- and two-byte sequence and a sample
// of longer ones beside them for the refusals. Then: every sequence cut
// short, random texts cut at every call boundary, and every output room.
#include <gtest/gtest.h>

#include <cerrno>
#include <iconv.h>
#include <algorithm>
#include <random>
#include <map>
#include <set>

#include "bundled_fixture.hpp"
#include "charmap.hpp"
#include "corvid/iconv.h"
#include "gzip_text.hpp"
#include "references.hpp"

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
        outcome.consumed = inSize - inLeft;
        outcome.output.assign(out, room - outLeft);
        return outcome;
    }
    void reset() override {
        std::uint32_t none = 0;
        iConv(handle_, nullptr, &none, nullptr, &none);
    }
    // Each call ends the text: for TSCII, which keeps the end of a call's
    // input that may begin a longer sequence for the next call.
    void endText(bool ends) { endsText_ = ends; }

private:
    IconvHandle handle_;
    bool endsText_ = false;
};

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
        if (outcome.error == 0) {
            iconv(handle_, nullptr, nullptr, &outPointer, &outLeft);
        }
        outcome.consumed = inSize - inLeft;
        outcome.output.assign(out, room - outLeft);
        return outcome;
    }
    void reset() override { iconv(handle_, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t handle_;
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

// The codesets where glibc reads or writes more than the charmap lists, in
// ways data/charmap-amendments.txt does not (yet) describe: whole rows of
// duplicates (the NEC-selected IBM extensions of WINDOWS-31J and
// EUC-JP-MS), one-way readings of old vendor extensions, CNS 11643 plane 1
// again under 0x8EA1 (EUC-TW), and BIG5-HKSCS's combining sequences, which
// glibc writes by holding a base letter back. For these, where the module
// converts, it must agree with glibc; where glibc converts more, the
// module may refuse (EILSEQ, or EINVAL where glibc waits on a lead byte),
// and the test counts those places.
bool refusesMoreThanGlibc(const std::string &canonical) {
    static const std::set<std::string> codesets = {"WINDOWS-31J", "EUC-JP-MS", "BIG5-HKSCS", "CP949", "EUC-TW"};
    return codesets.contains(canonical);
}

// TSCII: a byte may begin a longer sequence and be one of its own (0xA6,
// a vowel sign written before its consonant), and the longest that fits is
// read; like glibc, the module keeps the end of a call's input that may
// begin a longer sequence for the next call, and a reset writes it.
bool readsLongestFirst(const std::string &canonical) { return canonical == "TSCII"; }

struct Comparison {
    std::vector<std::string> mismatches;
    std::size_t refusedMore = 0; // places glibc converts and the module refuses (when allowed)
};

// Walks `candidates` with both converters over one buffer of exactly its
// size; at every refusal both restart after the candidate concerned.
Comparison compareOver(Side &ours, Side &glibc, const Candidates &candidates, std::size_t unitsOut, bool mayRefuseMore) {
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
            const bool refusal = actual.error == ICONV_EILSEQ || actual.error == ICONV_EINVAL;
            if (mayRefuseMore && refusal && actual.consumed <= expected.consumed &&
                expected.output.compare(0, actual.output.size(), actual.output) == 0) {
                ++comparison.refusedMore;
            } else {
                const auto at = std::upper_bound(candidates.starts.begin(), candidates.starts.end(), position + stop) - 1;
                const std::size_t end = candidates.after(position + stop);
                comparison.mismatches.push_back("near " + hexOf(candidates.bytes.substr(*at, end - *at)) + ": glibc " +
                                                describe(expected) + "; ours " + describe(actual));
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
};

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
        rows.push_back(row);
    }
    return rows;
}

// The sequences the charmap lists, in file order.
const std::vector<charmapgen::CharmapEntry> &charmapSequences(const std::string &file) {
    static std::map<std::string, std::vector<charmapgen::CharmapEntry>> cache;
    auto found = cache.find(file);
    if (found == cache.end()) {
        const auto text = charmapgen::readGzipFile(std::string(charmapDirectory()) + "/" + file + ".gz");
        std::vector<charmapgen::CharmapEntry> entries;
        if (text) {
            entries = charmapgen::parseCharmap(*text, file).entries;
        }
        found = cache.emplace(file, std::move(entries)).first;
    }
    return found->second;
}

std::string bytesOf(const std::vector<std::uint8_t> &bytes) { return {bytes.begin(), bytes.end()}; }

// The bytes that read alone as a combining mark, where the charmap also
// writes a letter and such a mark as a two-byte sequence (TCVN5712-1):
// glibc reads a letter and a following mark as one character. Empty for a
// codeset that does not compose.
std::set<char> composingMarks(const std::vector<charmapgen::CharmapEntry> &sequences) {
    std::set<char> marks;
    for (const auto &entry : sequences) {
        if (entry.bytes.size() == 1 && entry.codePoints.size() == 1 && entry.codePoints[0] >= 0x300 &&
            entry.codePoints[0] <= 0x36F) {
            marks.insert(static_cast<char>(entry.bytes[0]));
        }
    }
    const bool composes = std::any_of(sequences.begin(), sequences.end(), [&](const auto &entry) {
        return entry.bytes.size() == 2 && marks.contains(static_cast<char>(entry.bytes[1]));
    });
    return composes ? marks : std::set<char>{};
}

class MultiByteOracle : public ::testing::TestWithParam<MultiByteRow> {
protected:
    void SetUp() override {
        ASSERT_TRUE(startedWithBundledLocpath());
        ASSERT_FALSE(GetParam().glibcName.empty()) << "glibc converts " << GetParam().canonical << " under no name";
        sequences_ = &charmapSequences(GetParam().charmapFile);
        ASSERT_FALSE(sequences_->empty()) << "cannot read the charmap " << GetParam().charmapFile;
        marks_ = composingMarks(*sequences_);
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
        // A composing codeset: every byte before every mark.
        for (unsigned byte = 0; byte < 256; ++byte) {
            for (const char mark : marks_) {
                candidates.add(std::string{static_cast<char>(byte), mark});
            }
        }
        for (std::size_t i = 0; i < longPrefixes.size(); i += 61) {
            for (unsigned last = 0; last < 256; ++last) {
                candidates.add(longPrefixes[i] + static_cast<char>(last));
            }
        }
        return candidates;
    }

    void readsEverySequenceAsGlibcToUcs2AndUtf8();
    void writesEveryCharacterAsGlibcFromUcs2AndUtf8();
    void readsBeyondTheBmpOnlyIntoUnicodeForms();
    void sequencesCutShortWaitForTheRest();
    void randomTextCutAtEveryPlaceAndEveryOutputRoom();

    const std::vector<charmapgen::CharmapEntry> *sequences_ = nullptr;
    std::set<char> marks_; // a composing codeset's mark bytes
    std::set<std::string> sequenceBytes_;
};

void MultiByteOracle::readsEverySequenceAsGlibcToUcs2AndUtf8() {
    const MultiByteRow &row = GetParam();
    for (const char *target : {"UCS-2", "UTF-8"}) {
        const Candidates candidates = readingCandidates(std::string(target) == "UCS-2");
        CorvidSide ours(target, row.canonical);
        ours.endText(readsLongestFirst(row.canonical));
        GlibcSide glibc(std::string(target) == "UCS-2" ? glibcUcs2 : target, row.glibcName);
        ASSERT_TRUE(ours.opened() && glibc.opened()) << target;
        const Comparison result = compareOver(ours, glibc, candidates, 4, refusesMoreThanGlibc(row.canonical));
        EXPECT_TRUE(result.mismatches.empty()) << row.canonical << " -> " << target << firstLines(result.mismatches);
        RecordProperty(std::string("refused_more_to_") + target, static_cast<int>(result.refusedMore));
    }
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
    for (std::uint32_t c = 0; c < 0x110000; ++c) {
        // glibc drops the tag characters without a word where the codeset
        // has none; the module refuses them (checked below).
        const bool surrogate = (c >= 0xD800 && c <= 0xDFFF) || (!writesTags && c >= 0xE0000 && c <= 0xE007F);
        // Where vendors differ (symbols below U+3400, the private use area
        // and the compatibility forms above U+E000) every character; among
        // the ideographs and syllables those listed and every fifth.
        const bool sampled = c < 0x3400 || c >= 0xE000 || c % 5 == 0 || listed(c);
        if (!surrogate && c < 0x10000 && sampled) {
            ucs2.add(ucs2Of(c));
        }
        if (!surrogate && (listed(c) || c % 251 == 0)) {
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
    oursUtf8.endText(readsLongestFirst(row.canonical));
    GlibcSide glibcUtf8(row.glibcName, "UTF-8");
    ASSERT_TRUE(oursUcs2.opened() && glibcUcs2Side.opened() && oursUtf8.opened() && glibcUtf8.opened());
    const bool mayRefuseMore = refusesMoreThanGlibc(row.canonical);
    const Comparison fromUcs2 = compareOver(oursUcs2, glibcUcs2Side, ucs2, 2, mayRefuseMore);
    EXPECT_TRUE(fromUcs2.mismatches.empty()) << "UCS-2 -> " << row.canonical << firstLines(fromUcs2.mismatches);
    const Comparison fromUtf8 = compareOver(oursUtf8, glibcUtf8, utf8, 2, mayRefuseMore);
    EXPECT_TRUE(fromUtf8.mismatches.empty()) << "UTF-8 -> " << row.canonical << firstLines(fromUtf8.mismatches);
    RecordProperty("refused_more_from_ucs2", static_cast<int>(fromUcs2.refusedMore));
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
        EXPECT_EQ(ucs2.consumed, 1u) << hexOf(input);
        EXPECT_EQ(toUtf16.call(input, 0, 16), glibcUtf16.call(input, 0, 16)) << hexOf(input);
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
    ours.endText(readsLongestFirst(row.canonical));
    GlibcSide glibc("UTF-8", row.glibcName);
    std::vector<std::string> mismatches;
    std::size_t cut = 0;
    for (std::size_t i = 0; i < sequences_->size(); i += 37) {
        const std::string sequence = bytesOf((*sequences_)[i].bytes);
        for (std::size_t length = 1; length < sequence.size(); ++length) {
            const std::string input = "A" + sequence.substr(0, length);
            const Outcome expected = glibc.call(input, 0, 64);
            const Outcome actual = ours.call(input, 0, 64);
            ++cut;
            const bool readsAlone = (sequence.size() == 2 && marks_.contains(sequence[1])) ||
                                    (readsLongestFirst(row.canonical) && sequenceBytes_.contains(sequence.substr(0, length)));
            if (!(expected == actual) || (!readsAlone && (actual.error != ICONV_EINVAL || actual.consumed != 1))) {
                mismatches.push_back(hexOf(input) + ": glibc " + describe(expected) + "; ours " + describe(actual));
            }
            const Outcome rest = ours.call(sequence, 0, 64);
            if (!(rest == glibc.call(sequence, 0, 64))) {
                mismatches.push_back(hexOf(sequence) + " after the cut: ours " + describe(rest));
            }
        }
    }
    // Every byte last in the input: glibc waits after some bytes that
    // begin no sequence of the charmap (a lone diacritic, an empty row).
    // Where glibc reads more than the charmap, the module may refuse a
    // lead byte glibc waits on.
    const bool mayRefuseMore = refusesMoreThanGlibc(row.canonical);
    for (unsigned byte = 0; byte < 256; ++byte) {
        const std::string input = std::string("A") + static_cast<char>(byte);
        const Outcome expected = glibc.call(input, 0, 64);
        const Outcome actual = ours.call(input, 0, 64);
        const bool refusedMore = mayRefuseMore && expected.error == ICONV_EINVAL && actual.error == ICONV_EILSEQ &&
                                 actual.consumed == expected.consumed && actual.output == expected.output;
        if (!(expected == actual) && !refusedMore) {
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
    std::string text;
    while (text.size() < 400) {
        const auto &entry = (*sequences_)[pick(random)];
        text += random() % 3 == 0 ? std::string("ab ") : bytesOf(entry.bytes);
    }
    GlibcSide glibc("UTF-8", row.glibcName);
    const Outcome whole = glibc.call(text, 0, text.size() * 4);
    // A sequence glibc refuses stops the text there; compare up to it.
    text.resize(whole.consumed);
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
        ours.endText(false);
        const Outcome one = ours.call(first, 0, first.size() * 4 + 4);
        ours.endText(readsLongestFirst(row.canonical));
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

// ---- ISO-2022-JP and ISO-2022-KR --------------------------------------------

struct StatefulRow {
    const char *canonical;
    const char *charmap; // the EUC charmap whose double-byte set it uses
};

void PrintTo(const StatefulRow &row, std::ostream *out) { *out << row.canonical; }

const StatefulRow statefulRows[] = {{"ISO-2022-JP", "EUC-JP"}, {"ISO-2022-KR", "EUC-KR"}};

bool isJapanese(const StatefulRow &row) { return std::string(row.canonical) == "ISO-2022-JP"; }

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
TEST_P(StatefulOracle, ReadsEveryPairAndEscapeAsGlibc) {
    const StatefulRow &row = GetParam();
    Candidates candidates;
    if (!isJapanese(row)) {
        candidates.add("\x1B$)C");
    }
    for (unsigned byte = 0; byte < 0x80; ++byte) {
        // A lone ESC in ISO-2022-JP: glibc reads the sets of ISO-2022-JP-2
        // too, the module refuses every escape but its four
        // (RefusesTheEscapesOfOtherSets).
        if (byte != 0x1B || !isJapanese(row)) {
            candidates.add(std::string(1, static_cast<char>(byte)));
        }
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
        CorvidSide ours(target, row.canonical);
        GlibcSide glibc(std::string(target) == "UCS-2" ? glibcUcs2 : target, row.canonical);
        ASSERT_TRUE(ours.opened() && glibc.opened());
        const Comparison result = compareOver(ours, glibc, candidates, 4, false);
        EXPECT_TRUE(result.mismatches.empty()) << row.canonical << " -> " << target << firstLines(result.mismatches);
    }
}

TEST(StatefulOracleJapanese, RefusesTheEscapesOfOtherSets) {
    CorvidSide ours("UTF-8", "ISO-2022-JP");
    for (const char *escape : {"a\x1B(I\x21", "a\x1B$A\x21\x21", "a\x1B$(C\x21\x21", "a\x1BN\x41", "a\x1B\x1C"}) {
        EXPECT_EQ(ours.call(escape, 0, 16), (Outcome{"a", 1, ICONV_EILSEQ})) << hexOf(escape);
        ours.reset();
    }
    EXPECT_EQ(ours.call("a\x1B$", 0, 16), (Outcome{"a", 1, ICONV_EINVAL}));
}

TEST_P(StatefulOracle, WritesEveryCharacterAsGlibc) {
    const StatefulRow &row = GetParam();
    Candidates utf8;
    for (std::uint32_t c = 0; c < 0x10000; ++c) {
        if (!(c >= 0xD800 && c <= 0xDFFF) && !(c >= 0xE0000 && c <= 0xE007F)) {
            utf8.add(utf8Of(c));
        }
    }
    CorvidSide ours(row.canonical, "UTF-8");
    GlibcSide glibc(row.canonical, "UTF-8");
    ASSERT_TRUE(ours.opened() && glibc.opened());
    const Comparison result = compareOver(ours, glibc, utf8, 8, false);
    EXPECT_TRUE(result.mismatches.empty()) << "UTF-8 -> " << row.canonical << firstLines(result.mismatches);
}

// A text written in two calls cut at every byte, or with every output
// room, directly from UTF-8 or through the chain from the EUC codeset:
// glibc reads it back to the text, and it ends in ASCII.
TEST_P(StatefulOracle, OutputIsWellFormedHoweverItIsCut) {
    const StatefulRow &row = GetParam();
    const auto &sequences = charmapSequences(row.charmap);
    std::mt19937 random(20261218);
    std::string euc;
    while (euc.size() < 300) {
        const auto &entry = sequences[random() % sequences.size()];
        if (random() % 3 == 0) {
            euc += "ab ";
        } else if (entry.bytes.size() == 2 && entry.bytes[0] >= 0xA1 && entry.bytes[1] >= 0xA1) {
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
        const std::size_t shift = written.rfind(isJapanese(row) ? "\x1B$B" : "\x0E");
        const std::size_t unshift = written.rfind(isJapanese(row) ? "\x1B(B" : "\x0F");
        const bool endsInAscii = shift == std::string::npos || (unshift != std::string::npos && unshift > shift);
        if (read.error != 0 || read.output != text || !endsInAscii) {
            mismatches.push_back(how + ": " + describe(read) + (endsInAscii ? "" : ", not ending in ASCII"));
        }
    };
    for (const bool throughChain : {false, true}) {
        const std::string &input = throughChain ? euc : text;
        CorvidSide ours(row.canonical, throughChain ? row.charmap : "UTF-8");
        for (std::size_t cut = 0; cut <= input.size(); cut += 7) {
            const Outcome one = ours.call(input.substr(0, cut), 0, cut * 8 + 16);
            const Outcome two = ours.call(input.substr(one.consumed), 0, input.size() * 8 + 16);
            check(one.output + two.output, std::string(throughChain ? "chain, " : "") + "cut at " + std::to_string(cut));
            // A call that took all its input ends in ASCII by itself.
            const std::size_t shift = one.output.rfind(isJapanese(row) ? "\x1B$B" : "\x0E");
            const std::size_t unshift = one.output.rfind(isJapanese(row) ? "\x1B(B" : "\x0F");
            if (one.error == 0 && shift != std::string::npos && (unshift == std::string::npos || unshift < shift)) {
                mismatches.push_back("cut at " + std::to_string(cut) + ": the first call ends shifted");
            }
            ours.reset();
        }
        for (std::size_t room = 8; room < 24; ++room) {
            CorvidSide fresh(row.canonical, throughChain ? row.charmap : "UTF-8");
            std::string written;
            std::size_t position = 0;
            for (int calls = 0; position < input.size() && calls < 100000; ++calls) {
                const Outcome step = fresh.call(input, position, room);
                written += step.output;
                position += step.consumed;
            }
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
    std::string in = twoCharacters;
    char out[64];
    char *inPointer = in.data();
    char *outPointer = out;
    std::uint32_t inLeft = static_cast<std::uint32_t>(in.size());
    std::uint32_t outLeft = static_cast<std::uint32_t>(shifted.size() + 2); // room for the first character only
    EXPECT_EQ(iConv(cd, &inPointer, &inLeft, &outPointer, &outLeft), -1);
    EXPECT_EQ(iconvError(), ICONV_E2BIG);
    std::uint32_t room = 0;
    EXPECT_EQ(iConv(cd, nullptr, nullptr, &outPointer, &room), -1) << "no room for the way back";
    EXPECT_EQ(iconvError(), ICONV_E2BIG);
    room = 8;
    EXPECT_EQ(iConv(cd, nullptr, nullptr, &outPointer, &room), 0);
    EXPECT_EQ(std::string(out, outPointer), shifted + std::string(isJapanese(row) ? "F|" : "GQ") + back);
    EXPECT_EQ(iconvClose(cd), 0);
}

INSTANTIATE_TEST_SUITE_P(Bundled, StatefulOracle, ::testing::ValuesIn(statefulRows),
                         [](const auto &row) { return testName(row.param.canonical); });

// The charmaps glibc has no spelling of here would go unchecked.
TEST(MultiByteOracleRows, EveryMultiByteCodesetHasARow) {
    EXPECT_GE(multiByteRows().size(), 13u);
}

} // namespace
} // namespace corvid::bundled_test
