// Every kernel entry of the Unicode family that this CPU can run, held
// against the per-character loop ("plain") through the family's own exec
// operations, between UTF-8 and UTF-16LE, UCS-2 and the marked UTF-16:
// every input length at a changing alignment, every output limit, random
// calls, a defect at every position (lone and reversed surrogates, cut
// pairs and units among them), input and output against inaccessible
// pages, output overlapping the input; and each vector kernel alone, which
// must convert plainly valid text up to its last blocks. The call helpers
// and texts are the UTF-8 module's tests' own.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernels/kernel_buffers.hpp"
#include "kernels/kernel_setting.hpp"
#include "unicode_exec.hpp"
#include "utf8_calls.hpp"
#include "utf8_texts.hpp"

namespace corvid::kernels {

void PrintTo(const KernelEntry<bundled::unicode::UnicodeKernels> &entry, std::ostream *os) { *os << entry.name; }

} // namespace corvid::kernels

namespace corvid::utf8_test {
namespace {

using bundled::unicode::Form;
using Entry = kernels::KernelEntry<bundled::unicode::UnicodeKernels>;

const Entry &plainEntry() {
    static const kernels::KernelList<bundled::unicode::UnicodeKernels> running = bundled::unicode::unicodeKernelsThatRun();
    return running.back();
}

// One ordered pair of forms, and what its input is made of.
struct Pair {
    const char *name;
    Form from;
    Form to;
    enum class Input { utf8, utf16, utf16Marked } input;
};

constexpr Pair pairs[] = {
    {"UTF-8 -> UTF-16LE", Form::utf8, Form::utf16le, Pair::Input::utf8},
    {"UTF-16LE -> UTF-8", Form::utf16le, Form::utf8, Pair::Input::utf16},
    {"UTF-8 -> UCS-2", Form::utf8, Form::ucs2, Pair::Input::utf8},
    {"UCS-2 -> UTF-8", Form::ucs2, Form::utf8, Pair::Input::utf16},
    {"UTF-8 -> UTF-16", Form::utf8, Form::utf16, Pair::Input::utf8},
    {"UTF-16 -> UTF-8", Form::utf16, Form::utf8, Pair::Input::utf16Marked},
};

constexpr std::size_t longestInput = 300;
constexpr std::size_t offsets = test::AlignedBytes::boundary;

// The UTF-8 tests' mixes and one of valid text with characters above U+FFFF.
const std::vector<TextMix> &mixes() {
    static const std::vector<TextMix> all = [] {
        std::vector<TextMix> list = textMixes();
        list.push_back({"astral", 8, 6, 3, 3, 0, 0});
        return list;
    }();
    return all;
}

const TextMix &mix(const std::string &name) {
    for (const TextMix &candidate : mixes()) {
        if (name == candidate.name) {
            return candidate;
        }
    }
    return mixes().front();
}

// A fresh descriptor of the pair for each call, running one entry's paths.
CallSubject subjectOf(const Pair &pair, const Entry &entry) {
    return CallSubject(CallSubject::Fresh([pair, &entry] {
        auto descriptor = std::make_shared<bundled::unicode::UnicodeDescriptor>();
        descriptor->base.header.exec = bundled::unicode::execFor(pair.from, pair.to);
        bundled::unicode::startDescriptor(*descriptor, pair.from, pair.to, entry.kernels);
        return std::shared_ptr<ConversionDescriptor>(descriptor, &descriptor->base);
    }));
}

// Room for everything the input can yield: two bytes for each byte of
// UTF-8, three for each unit, and a mark.
std::size_t ampleRoom(const Pair &pair, std::size_t inputSize) {
    return (pair.input == Pair::Input::utf8 ? 2 * inputSize : 3 * (inputSize / 2)) + 64;
}

Bytes prefix(const Bytes &text, std::size_t length) {
    return Bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

// `bytes` bytes of the pair's input (cut anywhere: a cut character is the
// plain loop's to find too); marked UTF-16 input starts with its mark.
Bytes randomInput(Random &random, const Pair &pair, const TextMix &textMix, std::size_t bytes) {
    Bytes text;
    if (pair.input == Pair::Input::utf8) {
        text = randomUtf8(random, textMix, bytes);
    } else {
        if (pair.input == Pair::Input::utf16Marked) {
            appendUcs2(text, 0xFEFF);
        }
        const Bytes units = randomUtf16(random, textMix, bytes / 2 + 1);
        text.insert(text.end(), units.begin(), units.end());
    }
    text.resize(bytes);
    return text;
}

class Differences {
  public:
    void compare(const CallResult &fast, const CallResult &plain, const std::string &what) {
        if (fast == plain) {
            return;
        }
        if (++count_ <= 5) {
            lines_ += what + "\n  fast:  " + ::testing::PrintToString(fast) +
                      "\n  plain: " + ::testing::PrintToString(plain) + "\n";
        }
    }
    std::size_t count() const { return count_; }
    const std::string &lines() const { return lines_; }

  private:
    std::size_t count_ = 0;
    std::string lines_;
};

class UnicodeFastPath : public ::testing::TestWithParam<Entry> {
  protected:
    void compareCall(const Pair &pair, const Bytes &input, std::size_t room, Layout layout, const std::string &what) {
        const CallResult fast = callExec(subjectOf(pair, GetParam()), input, room, layout);
        const CallResult plain = callExec(subjectOf(pair, plainEntry()), input, room, layout);
        differences_.compare(fast, plain,
                             std::string(pair.name) + ", " + what + ", " + std::to_string(input.size()) +
                                 " bytes into " + std::to_string(room) + ", offsets " +
                                 std::to_string(layout.inputOffset) + "/" + std::to_string(layout.outputOffset) +
                                 ": " + hex(input, 0, 48));
    }
    Differences differences_;
};

// Every length; the alignments of input and output turn with the length,
// so that each length meets another pair of them.
TEST_P(UnicodeFastPath, EveryLengthConvertsAsThePlainLoop) {
    Random random(20250104);
    for (const Pair &pair : pairs) {
        for (const TextMix &textMix : mixes()) {
            const Bytes text = randomInput(random, pair, textMix, longestInput);
            for (std::size_t length = 0; length <= longestInput; ++length) {
                const Layout layout{(7 * length) % offsets, (5 * length + 3) % offsets};
                compareCall(pair, prefix(text, length), ampleRoom(pair, length), layout, textMix.name);
            }
        }
    }
    EXPECT_EQ(differences_.count(), 0u) << differences_.lines();
}

TEST_P(UnicodeFastPath, EveryOutputLimitStopsWhereThePlainLoopStops) {
    Random random(11);
    for (const Pair &pair : pairs) {
        for (const TextMix &textMix : {mix("valid"), mix("astral"), mix("rareDefects")}) {
            const Bytes input = randomInput(random, pair, textMix, 260);
            const CallResult whole = callExec(subjectOf(pair, plainEntry()), input, ampleRoom(pair, input.size()));
            for (std::size_t room = 0; room <= whole.written + 1; ++room) {
                compareCall(pair, input, room, {room % 5, room % 3}, textMix.name);
            }
        }
    }
    EXPECT_EQ(differences_.count(), 0u) << differences_.lines();
}

TEST_P(UnicodeFastPath, RandomCallsConvertAsThePlainLoop) {
    Random random(4711);
    for (int round = 0; round < 1500; ++round) {
        const Pair &pair = pairs[random() % std::size(pairs)];
        const TextMix &textMix = mixes()[random() % mixes().size()];
        const Bytes input = randomInput(random, pair, textMix, random() % 1200);
        const std::size_t room = random() % (ampleRoom(pair, input.size()) + 1);
        compareCall(pair, input, room, {random() % offsets, random() % offsets}, textMix.name);
    }
    EXPECT_EQ(differences_.count(), 0u) << differences_.lines();
}

TEST_P(UnicodeFastPath, EveryDefectAtEveryPositionStopsWhereThePlainLoopStops) {
    Random random(5150);
    const Bytes utf8 = randomUtf8(random, mix("astral"), 200);
    std::vector<Bytes> utf8Insertions = utf8Defects();
    for (const Bytes &cut : {Bytes{0xC3}, Bytes{0xE2, 0x82}, Bytes{0xF0, 0x9F}, Bytes{0xF0, 0x9F, 0x98}}) {
        utf8Insertions.push_back(cut);
    }
    // Lone halves, a reversed pair, a high half before a character that
    // is none, and (at the end) a pair or a unit cut short.
    const std::vector<Bytes> utf16Insertions{{0x00, 0xD8}, {0xFF, 0xDB}, {0x00, 0xDC}, {0xFF, 0xDF},
                                             {0x00, 0xDC, 0x00, 0xD8}, {0x3D, 0xD8, 0x41, 0x00},
                                             {0x3D, 0xD8, 0x3D, 0xD8}, {0x3D, 0xD8}, {0x41}};
    const Bytes utf16 = randomUtf16(random, mix("astral"), 120);
    for (const Pair &pair : pairs) {
        const bool fromUtf8 = pair.input == Pair::Input::utf8;
        const Bytes &base = fromUtf8 ? utf8 : utf16;
        const std::size_t step = fromUtf8 ? 1 : 2;
        for (const Bytes &defect : fromUtf8 ? utf8Insertions : utf16Insertions) {
            for (std::size_t position = 0; position <= base.size(); position += step) {
                Bytes input = pair.input == Pair::Input::utf16Marked ? Bytes{0xFF, 0xFE} : Bytes{};
                input.insert(input.end(), base.begin(), base.begin() + static_cast<std::ptrdiff_t>(position));
                input.insert(input.end(), defect.begin(), defect.end());
                const Bytes cut = input;
                input.insert(input.end(), base.begin() + static_cast<std::ptrdiff_t>(position), base.end());
                const std::string what = "defect " + hex(defect, 0, defect.size()) + "at " + std::to_string(position);
                compareCall(pair, input, ampleRoom(pair, input.size()), {position % offsets, 0}, what);
                compareCall(pair, cut, ampleRoom(pair, cut.size()), {0, position % offsets}, what + ", at the end");
                compareCall(pair, input, 2 * position, {}, what + ", room up to it");
            }
        }
    }
    EXPECT_EQ(differences_.count(), 0u) << differences_.lines();
}

// Rooms of exactly the size the conversion needs, one byte less, and
// ample, each ending at (or starting right after) an inaccessible page.
TEST_P(UnicodeFastPath, InputAndOutputNextToInaccessiblePagesConvertAsThePlainLoop) {
    Random random(8080);
    for (const Pair &pair : pairs) {
        for (const TextMix &textMix : {mix("astral"), mix("onlyThreeBytes"), mix("rareDefects")}) {
            const Bytes text = randomInput(random, pair, textMix, longestInput);
            for (std::size_t length = 0; length <= longestInput; length += 3) {
                const Bytes input = prefix(text, length);
                const std::size_t ample = ampleRoom(pair, length);
                const std::size_t needed = callExec(subjectOf(pair, plainEntry()), input, ample).written;
                for (const std::size_t room : {needed, needed > 0 ? needed - 1 : 0, ample}) {
                    const CallResult plain = callExec(subjectOf(pair, plainEntry()), input, room);
                    for (const bool inFront : {false, true}) {
                        CallResult fast;
                        if (!callExecAtGuards(subjectOf(pair, GetParam()), input, room, inFront, fast)) {
                            GTEST_SKIP() << "no page protection on this host";
                        }
                        differences_.compare(fast, plain,
                                             std::string(pair.name) + ", " + textMix.name + ", length " +
                                                 std::to_string(length) + " into " + std::to_string(room) +
                                                 (inFront ? ", guard in front" : ", guard behind"));
                    }
                }
            }
        }
    }
    EXPECT_EQ(differences_.count(), 0u) << differences_.lines();
}

// In place, or into its own input a little before or after: the same
// bytes everywhere in the buffer as the plain loop.
TEST_P(UnicodeFastPath, OutputOverlappingTheInputGetsThePlainLoopsBytes) {
    Random random(321);
    constexpr std::size_t inputAt = 128;
    std::size_t bufferDifferences = 0;
    for (const Pair &pair : pairs) {
        const Bytes text = randomInput(random, pair, mix("astral"), longestInput);
        for (std::size_t length = 0; length <= longestInput; length += 37) {
            const Bytes input = prefix(text, length);
            const std::size_t bufferSize = inputAt + ampleRoom(pair, length) + 64;
            for (std::size_t outputAt = 0; outputAt <= inputAt + 64; outputAt += 3) {
                Bytes fastBuffer;
                Bytes plainBuffer;
                const CallResult fast =
                    callExecInOneBuffer(subjectOf(pair, GetParam()), input, inputAt, outputAt, bufferSize, fastBuffer);
                const CallResult plain = callExecInOneBuffer(subjectOf(pair, plainEntry()), input, inputAt, outputAt,
                                                             bufferSize, plainBuffer);
                differences_.compare(fast, plain,
                                     std::string(pair.name) + ", length " + std::to_string(length) + ", output at " +
                                         std::to_string(outputAt));
                const bool overlapping = outputAt < inputAt + length;
                const std::size_t compared = overlapping ? bufferSize : outputAt + plain.written;
                const auto end = fastBuffer.begin() + static_cast<std::ptrdiff_t>(compared);
                bufferDifferences += std::equal(fastBuffer.begin(), end, plainBuffer.begin()) ? 0 : 1;
            }
        }
    }
    EXPECT_EQ(differences_.count(), 0u) << differences_.lines();
    EXPECT_EQ(bufferDifferences, 0u) << "calls that left other bytes in the buffer than the plain loop";
}

// A kernel that converted nothing would pass every comparison above: each
// vector kernel alone must take plainly valid text (pairs included, where
// the kernel converts them) up to its last blocks, into the plain loop's
// bytes.
TEST_P(UnicodeFastPath, VectorKernelsConvertPlainlyValidTextUpToTheirLastBlocks) {
    Random random(6);
    constexpr std::size_t textBytes = 4096;
    constexpr std::size_t lastBlocks = 160;
    for (const Pair &pair : {pairs[0], pairs[1], pairs[2], pairs[3]}) {
        const bundled::UtfFastPath kernel = bundled::unicode::vectorRunFor(pair.from, pair.to, GetParam().kernels.vectors);
        if (kernel == nullptr || kernel == bundled::noFastPath) {
            continue;
        }
        // AVX2's kernels are UCS-2's in both places: pairs are the loop's.
        const bundled::UtfKernels &vectors = GetParam().kernels.vectors;
        const bool withPairs = (pair.from == Form::utf16le || pair.to == Form::utf16le) &&
                               vectors.utf8ToUtf16 != vectors.utf8ToUcs2;
        for (const TextMix &textMix : {mix("valid"), mix("mostlyAscii"), mix("noAscii"), mix("astral")}) {
            if (!withPairs && std::string(textMix.name) == "astral") {
                continue;
            }
            const Bytes text = pair.input == Pair::Input::utf8 ? randomUtf8(random, textMix, textBytes)
                                                               : randomUtf16(random, textMix, textBytes / 2);
            const std::size_t room = ampleRoom(pair, text.size());
            test::AlignedBytes in(text.size(), 0);
            std::copy(text.begin(), text.end(), in.data());
            test::AlignedBytes out(room, 0);
            bundled::ExecArguments call{in.data(), in.data() + text.size(), out.data(), room};
            kernel(call);
            const auto consumed = static_cast<std::size_t>(call.in - in.data());
            const auto written = static_cast<std::size_t>(call.out - out.data());
            EXPECT_EQ(call.outSpace, room - written) << pair.name << ", " << textMix.name;
            EXPECT_GE(consumed + lastBlocks, text.size()) << pair.name << ", " << textMix.name;
            const CallResult plain =
                callExec(subjectOf(pair, plainEntry()), prefix(text, consumed), ampleRoom(pair, consumed));
            EXPECT_EQ(plain.result, 0) << pair.name << ", " << textMix.name;
            EXPECT_EQ(Bytes(out.data(), out.data() + written), plain.output) << pair.name << ", " << textMix.name;
        }
    }
}

std::vector<Entry> entriesUnderTest() {
    std::vector<Entry> entries;
    for (const Entry &entry : bundled::unicode::unicodeKernelsThatRun()) {
        if (entry.name != kernels::plainKernelName) {
            entries.push_back(entry);
        }
    }
    return entries;
}

std::string entryName(const ::testing::TestParamInfo<Entry> &entry) { return entry.param.name; }

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(UnicodeFastPath);
INSTANTIATE_TEST_SUITE_P(Available, UnicodeFastPath, ::testing::ValuesIn(entriesUnderTest()), entryName);

TEST(UnicodeFastPathChoice, FollowsTheKernelSettingOrTakesTheFirstThatRuns) {
    const kernels::KernelList<bundled::unicode::UnicodeKernels> running = bundled::unicode::unicodeKernelsThatRun();
    ASSERT_GE(running.count, 2u);
    EXPECT_STREQ("plain", running.back().name);
    EXPECT_STREQ("portable", running.entries[running.count - 2].name);
    EXPECT_EQ(test::expectedChoice(running), bundled::unicode::chosenUnicodeKernels().name);
}

} // namespace
} // namespace corvid::utf8_test
