// Every bulk kernel of the single-byte module that this CPU can run, held
// against the plain loop over every codeset's tables: first the kernels
// alone (they convert what converts and stop at or before what does not,
// writing nothing from there on), then whole exec calls through the
// module's exec operations, compared field by field with the room past
// what was written: every length from 0 to 300 at every alignment, random
// output limits, defects at random places, odd byte counts, inputs split
// into random pieces, and buffers against inaccessible pages. The packed
// writing tables are held against the pages for every UCS-2 character.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernels/kernel_buffers.hpp"
#include "kernels/kernel_setting.hpp"
#include "singlebyte_calls.hpp"
#include "singlebyte_kernels.hpp"
#include "singlebyte_tables.hpp"
#include "singlebyte_texts.hpp"

namespace corvid::kernels {

void PrintTo(const KernelEntry<bundled::SingleByteKernels> &entry, std::ostream *os) { *os << entry.name; }

} // namespace corvid::kernels

namespace corvid::singlebyte_test {
namespace {

using bundled::SingleByteCodeset;
// One entry of the module's list: a name and a pair of kernels.
using SingleByteKernels = kernels::KernelEntry<bundled::SingleByteKernels>;

constexpr std::size_t longestInput = 300;
constexpr std::size_t offsets = test::AlignedBytes::boundary;
// No kernel takes a block wider than this, so one that converts less than
// all but this many of a text that converts has stopped early.
constexpr std::size_t widestBlock = 32;
constexpr std::uint8_t untouchedByte = 0xA5;

// To and from UCS-2, and to and from UTF-8 directly.
enum class Direction { decode, encode, toUtf8, fromUtf8 };
constexpr Direction directions[] = {Direction::decode, Direction::encode, Direction::toUtf8, Direction::fromUtf8};

const char *nameOf(Direction direction) {
    switch (direction) {
    case Direction::decode: return "-> UCS-2";
    case Direction::encode: return "UCS-2 ->";
    case Direction::toUtf8: return "-> UTF-8";
    case Direction::fromUtf8: return "UTF-8 ->";
    }
    return "";
}

bool isDirect(Direction direction) { return direction == Direction::toUtf8 || direction == Direction::fromUtf8; }

std::span<const SingleByteCodeset> everyCodeset() {
    return {bundled::singleByteCodesets, bundled::singleByteCodesetCount};
}

const SingleByteCodeset &codesetNamed(const char *name) {
    for (const SingleByteCodeset &codeset : everyCodeset()) {
        if (std::strcmp(codeset.name, name) == 0) {
            return codeset;
        }
    }
    ADD_FAILURE() << "no codeset " << name;
    return everyCodeset().front();
}

// Codesets whose tables differ in kind: every character below 256 its own
// byte; ASCII plus characters spread over many pages; the benchmark's pair;
// EBCDIC with characters the packed table could not place; nearly all 256
// bytes used for characters outside ASCII.
constexpr const char *variedCodesets[] = {"ISO8859-1", "CP1252", "MACINTOSH", "KOI8-R", "IBM870", "VISCII"};

const SingleByteKernels &plainKernels() {
    static const kernels::KernelList<bundled::SingleByteKernels> running = bundled::singleByteKernelsThatRun();
    return running.back();
}

std::vector<SingleByteKernels> fastKernelsHere() {
    std::vector<SingleByteKernels> underTest;
    for (const SingleByteKernels &entry : bundled::singleByteKernelsThatRun()) {
        if (entry.name != kernels::plainKernelName) {
            underTest.push_back(entry);
        }
    }
    return underTest;
}

ConverterExecOperation execOf(const SingleByteKernels &kernels, Direction direction) {
    switch (direction) {
    case Direction::decode: return kernels.kernels.decodeExec;
    case Direction::encode: return kernels.kernels.encodeExec;
    case Direction::toUtf8: return kernels.kernels.toUtf8Exec;
    case Direction::fromUtf8: return kernels.kernels.fromUtf8Exec;
    }
    return nullptr;
}

bundled::DecodeKernel kernelOf(const SingleByteKernels &kernels, Direction direction) {
    return direction == Direction::decode ? kernels.kernels.decode : kernels.kernels.encode;
}

// The bytes a step over a refused character skips (one for UTF-8, where
// a refusal may be any byte of a sequence).
std::size_t inputUnit(Direction direction) { return direction == Direction::encode ? 2 : 1; }
std::size_t outputUnit(Direction direction) { return direction == Direction::decode ? 2 : 1; }

// `characters` characters of the codeset, every `defectEvery`-th on
// average one that does not convert.
Bytes randomText(Random &random, const SingleByteCodeset &codeset, Direction direction, std::size_t characters,
                 std::size_t defectEvery) {
    const Repertoire &repertoire = repertoireOf(codeset);
    switch (direction) {
    case Direction::decode: return randomBytes(random, repertoire, characters, defectEvery);
    case Direction::encode: return randomUcs2(random, repertoire, characters, defectEvery);
    case Direction::toUtf8: return randomProse(random, repertoire, characters, defectEvery);
    case Direction::fromUtf8: return randomUtf8(random, repertoire, characters, defectEvery);
    }
    return {};
}

// Room for every character of the input (at most, for UTF-8).
std::size_t neededRoom(Direction direction, std::size_t inputBytes) {
    switch (direction) {
    case Direction::decode: return 2 * inputBytes;
    case Direction::encode: return inputBytes / 2;
    case Direction::toUtf8: return 3 * inputBytes;
    case Direction::fromUtf8: return inputBytes;
    }
    return 0;
}

// Rooms worth trying for an input: enough, exactly enough, one byte less,
// and something random below.
std::vector<std::size_t> roomsFor(Random &random, Direction direction, std::size_t inputBytes) {
    const std::size_t needed = neededRoom(direction, inputBytes);
    std::vector<std::size_t> rooms = {needed + 16, needed};
    if (needed > 0) {
        rooms.push_back(needed - 1);
        rooms.push_back(randomBelow(random, needed));
    }
    return rooms;
}

// The first few places where the kernel under test and the plain loop
// part, and how many there were.
class Differences {
  public:
    void compare(const CallResult &expected, const CallResult &actual, const std::string &where) {
        if (expected == actual) {
            return;
        }
        if (++count_ <= 5) {
            text_ += "\n  " + where + "\n    plain:  " + ::testing::PrintToString(expected) +
                     "\n    kernel: " + ::testing::PrintToString(actual);
        }
    }
    void note(const std::string &what) {
        if (++count_ <= 5) {
            text_ += "\n  " + what;
        }
    }
    bool none() const { return count_ == 0; }
    std::string report() const { return std::to_string(count_) + " differences:" + text_; }

  private:
    std::size_t count_ = 0;
    std::string text_;
};

std::string describe(const SingleByteCodeset &codeset, Direction direction, std::size_t inputBytes) {
    return std::string(codeset.name) + " " + nameOf(direction) + ", " + std::to_string(inputBytes) + " bytes";
}

class SingleByteKernelTest : public ::testing::TestWithParam<SingleByteKernels> {
  protected:
    const SingleByteKernels &kernels() const { return GetParam(); }

    void compareCall(Differences &differences, const SingleByteCodeset &codeset, Direction direction,
                     const Bytes &input, std::size_t room, Layout layout, const std::string &where) {
        Descriptor plain(codeset, execOf(plainKernels(), direction), isDirect(direction));
        Descriptor fast(codeset, execOf(kernels(), direction), isDirect(direction));
        differences.compare(callExec(plain, input, room, layout), callExec(fast, input, room, layout), where);
    }

    // The kernel alone on `input`: it converts a prefix as the plain loop
    // does, no further than `firstDefect`, and writes nothing past it.
    void checkKernel(Differences &differences, const SingleByteCodeset &codeset, Direction direction,
                     const Bytes &input, std::size_t firstDefect, const std::string &where) {
        const std::size_t n = input.size() / inputUnit(direction);
        const std::size_t roomBytes = outputUnit(direction) * n;
        test::AlignedBytes in(input.size(), 0);
        std::copy(input.begin(), input.end(), in.data());
        test::AlignedBytes out(roomBytes, 0);
        std::fill(out.data(), out.data() + roomBytes, untouchedByte);
        const std::size_t converted = kernelOf(kernels(), direction)(codeset, in.data(), out.data(), n);

        Bytes expected(roomBytes, untouchedByte);
        auto plain = direction == Direction::decode ? bundled::decodePlain : bundled::encodePlain;
        const std::size_t reached = plain(codeset, in.data(), expected.data(), 0, n);
        EXPECT_EQ(reached, std::min(firstDefect, n)) << "the test's own text: " << where;
        if (converted > reached) {
            differences.note(where + ": converted " + std::to_string(converted) + ", past the stop at " +
                             std::to_string(reached));
            return;
        }
        if (reached == n && converted + widestBlock <= n) {
            differences.note(where + ": converted only " + std::to_string(converted) + " of " + std::to_string(n) +
                             ", all of which convert");
        }
        std::fill(expected.begin() + static_cast<std::ptrdiff_t>(outputUnit(direction) * converted), expected.end(),
                  untouchedByte);
        const Bytes actual(out.data(), out.data() + roomBytes);
        if (actual != expected) {
            differences.note(where + ": converted " + std::to_string(converted) + "; room " +
                             hex(actual, 0, std::min<std::size_t>(roomBytes, 64)) + ", expected " +
                             hex(expected, 0, std::min<std::size_t>(roomBytes, 64)));
        }
    }
};

// ---- The kernels alone --------------------------------------------------------------------------------

TEST_P(SingleByteKernelTest, ConvertsEveryCharacterOfEveryCodesetAsThePlainLoop) {
    Random random(1);
    Differences differences;
    for (const SingleByteCodeset &codeset : everyCodeset()) {
        const Repertoire &repertoire = repertoireOf(codeset);
        Bytes bytes;
        for (int round = 0; round < 4; ++round) {
            bytes.insert(bytes.end(), repertoire.definedBytes.begin(), repertoire.definedBytes.end());
        }
        std::shuffle(bytes.begin(), bytes.end(), random);
        checkKernel(differences, codeset, Direction::decode, bytes, bytes.size(),
                    describe(codeset, Direction::decode, bytes.size()));

        std::vector<std::uint16_t> characters = repertoire.encodable;
        std::shuffle(characters.begin(), characters.end(), random);
        Bytes units;
        for (const std::uint16_t character : characters) {
            units.push_back(static_cast<std::uint8_t>(character & 0xFF));
            units.push_back(static_cast<std::uint8_t>(character >> 8));
        }
        checkKernel(differences, codeset, Direction::encode, units, characters.size(),
                    describe(codeset, Direction::encode, units.size()));
    }
    EXPECT_TRUE(differences.none()) << differences.report();
}

// Each undefined byte, and each near miss of a character with a byte (in
// a sample of a few hundred per codeset), at a random place among
// characters that convert.
TEST_P(SingleByteKernelTest, StopsAtOrBeforeEveryCharacterThatDoesNotConvert) {
    Random random(2);
    Differences differences;
    for (const SingleByteCodeset &codeset : everyCodeset()) {
        const Repertoire &repertoire = repertoireOf(codeset);
        for (const std::uint8_t undefined : repertoire.undefinedBytes) {
            const std::size_t length = widestBlock + randomBelow(random, 3 * widestBlock);
            Bytes text = randomBytes(random, repertoire, length, 0);
            const std::size_t at = randomBelow(random, length);
            text[at] = undefined;
            checkKernel(differences, codeset, Direction::decode, text, at,
                        describe(codeset, Direction::decode, length) + ", undefined at " + std::to_string(at));
        }
        std::vector<std::uint16_t> misses = repertoire.nearMisses;
        std::shuffle(misses.begin(), misses.end(), random);
        misses.resize(std::min<std::size_t>(misses.size(), 400));
        for (const std::uint16_t miss : misses) {
            const std::size_t length = widestBlock + randomBelow(random, 3 * widestBlock);
            Bytes text = randomUcs2(random, repertoire, length, 0);
            const std::size_t at = randomBelow(random, length);
            text[2 * at] = static_cast<std::uint8_t>(miss & 0xFF);
            text[2 * at + 1] = static_cast<std::uint8_t>(miss >> 8);
            checkKernel(differences, codeset, Direction::encode, text, at,
                        describe(codeset, Direction::encode, 2 * length) + ", U+" + hex({text[2 * at + 1]}, 0, 1) +
                            hex({text[2 * at]}, 0, 1) + " at " + std::to_string(at));
        }
    }
    EXPECT_TRUE(differences.none()) << differences.report();
}

// ---- Whole calls --------------------------------------------------------------------------------------

// Every length at every input offset from a 64-byte boundary (the output
// offset moving with it) for the varied codesets; every codeset at every
// length with the offsets moving.
TEST_P(SingleByteKernelTest, EveryLengthAndAlignmentGivesThePlainLoopsResult) {
    Random random(3);
    Differences differences;
    for (const Direction direction : directions) {
        for (const char *name : variedCodesets) {
            const SingleByteCodeset &codeset = codesetNamed(name);
            for (std::size_t length = 0; length <= longestInput; ++length) {
                const Bytes text = randomText(random, codeset, direction, length / inputUnit(direction) + 1, 200);
                const Bytes input(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
                // The direct paths load no vector aligned: a sample of the offsets.
                for (std::size_t offset = 0; offset < offsets; offset += isDirect(direction) ? 7 : 1) {
                    const Layout layout{offset, (3 * offset + length) % offsets};
                    compareCall(differences, codeset, direction, input, neededRoom(direction, length) + 8, layout,
                                describe(codeset, direction, length) + " at offsets " + std::to_string(offset));
                }
            }
        }
        // The direct paths differ between codesets only in their tables and
        // whether they keep ASCII, which the varied codesets cover at every
        // length: every codeset at a few lengths suffices.
        const std::size_t lengthStep = isDirect(direction) ? 13 : 1;
        for (const SingleByteCodeset &codeset : everyCodeset()) {
            for (std::size_t length = 0; length <= longestInput; length += lengthStep) {
                const Bytes text = randomText(random, codeset, direction, length / inputUnit(direction) + 1, 100);
                const Bytes input(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
                const Layout layout{length % offsets, (length / 2) % offsets};
                for (const std::size_t room : roomsFor(random, direction, length)) {
                    compareCall(differences, codeset, direction, input, room, layout,
                                describe(codeset, direction, length) + ", room " + std::to_string(room));
                }
            }
        }
    }
    EXPECT_TRUE(differences.none()) << differences.report();
}

// Longer texts with a defect now and then, at random lengths (odd ones for
// UCS-2 included) and rooms.
TEST_P(SingleByteKernelTest, RandomCallsGiveThePlainLoopsResult) {
    Random random(4);
    Differences differences;
    for (const Direction direction : directions) {
        for (const SingleByteCodeset &codeset : everyCodeset()) {
            for (int round = 0; round < 12; ++round) {
                const std::size_t characters = 1 + randomBelow(random, 3000);
                const std::size_t defectEvery = std::size_t{1} << randomBelow(random, 12);
                Bytes input = randomText(random, codeset, direction, characters, defectEvery);
                if ((direction == Direction::encode || direction == Direction::fromUtf8) && randomBelow(random, 4) == 0) {
                    input.pop_back(); // half a character at the end
                }
                const std::size_t room = randomBelow(random, neededRoom(direction, input.size()) + 32);
                const Layout layout{randomBelow(random, offsets), randomBelow(random, offsets)};
                compareCall(differences, codeset, direction, input, room, layout,
                            describe(codeset, direction, input.size()) + ", room " + std::to_string(room) +
                                ", round " + std::to_string(round));
            }
        }
    }
    EXPECT_TRUE(differences.none()) << differences.report();
}

// A text converted piece by piece, as a caller with small buffers would:
// each call on a random piece with a random room, the next call where the
// last stopped, a character that does not convert skipped; the kernel's
// calls must follow the plain loop's one for one.
TEST_P(SingleByteKernelTest, TextsInRandomPiecesFollowThePlainLoopCallForCall) {
    Random random(5);
    Differences differences;
    for (const Direction direction : directions) {
        for (const SingleByteCodeset &codeset : everyCodeset()) {
            const Bytes text = randomText(random, codeset, direction, 2000, 150);
            Descriptor plain(codeset, execOf(plainKernels(), direction), isDirect(direction));
            Descriptor fast(codeset, execOf(kernels(), direction), isDirect(direction));
            std::size_t at = 0;
            for (int call = 0; at < text.size() && call < 400; ++call) {
                const std::size_t piece = std::min(text.size() - at, 1 + randomBelow(random, 400));
                const Bytes input(text.begin() + static_cast<std::ptrdiff_t>(at),
                                  text.begin() + static_cast<std::ptrdiff_t>(at + piece));
                const std::size_t room = randomBelow(random, neededRoom(direction, piece) + 8);
                const Layout layout{randomBelow(random, offsets), randomBelow(random, offsets)};
                const CallResult expected = callExec(plain, input, room, layout);
                differences.compare(expected, callExec(fast, input, room, layout),
                                    describe(codeset, direction, piece) + " from byte " + std::to_string(at) +
                                        ", room " + std::to_string(room));
                at += expected.consumed;
                if (expected.error == CORVID_EILSEQ) {
                    at += inputUnit(direction);
                }
            }
        }
    }
    EXPECT_TRUE(differences.none()) << differences.report();
}

// Input and room against inaccessible pages, behind and in front: a kernel
// that reads or writes one byte outside faults, masked accesses included.
TEST_P(SingleByteKernelTest, BuffersAgainstInaccessiblePagesGiveThePlainLoopsResult) {
    Random random(6);
    Differences differences;
    bool guarded = true;
    for (const Direction direction : directions) {
        for (const char *name : variedCodesets) {
            const SingleByteCodeset &codeset = codesetNamed(name);
            // Each page mapping costs a few system calls: every third length
            // for the direct paths, whose texts are longer.
            for (std::size_t length = 0; length <= longestInput && guarded; length += isDirect(direction) ? 3 : 1) {
                const Bytes text = randomText(random, codeset, direction, length / inputUnit(direction) + 1, 300);
                const Bytes input(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
                for (const bool inFront : {false, true}) {
                    for (const std::size_t room : roomsFor(random, direction, length)) {
                        Descriptor plain(codeset, execOf(plainKernels(), direction), isDirect(direction));
                        Descriptor fast(codeset, execOf(kernels(), direction), isDirect(direction));
                        CallResult expected;
                        CallResult actual;
                        guarded = callExecAtGuards(plain, input, room, inFront, expected) &&
                                  callExecAtGuards(fast, input, room, inFront, actual);
                        if (guarded) {
                            differences.compare(expected, actual,
                                                describe(codeset, direction, length) + ", room " +
                                                    std::to_string(room) + (inFront ? ", guard in front" : ""));
                        }
                    }
                }
            }
        }
    }
    if (!guarded) {
        GTEST_SKIP() << "no page protection on this host";
    }
    EXPECT_TRUE(differences.none()) << differences.report();
}

// A call whose output overlaps its input, in place or shifted either way
// by up to the room's size: the whole buffer afterwards is the plain
// loop's.
TEST_P(SingleByteKernelTest, OutputOverlappingTheInputLeavesThePlainLoopsBuffer) {
    Random random(7);
    Differences differences;
    for (const Direction direction : directions) {
        for (const char *name : variedCodesets) {
            const SingleByteCodeset &codeset = codesetNamed(name);
            for (const std::size_t characters : {1, 31, 64, 100, 257}) {
                const Bytes input = randomText(random, codeset, direction, characters, 300);
                const std::size_t room = neededRoom(direction, input.size());
                const std::size_t margin = room + input.size();
                const std::size_t inputAt = margin;
                for (std::size_t outputAt = 0; outputAt <= 2 * margin; outputAt += 1 + randomBelow(random, 5)) {
                    Descriptor plain(codeset, execOf(plainKernels(), direction), isDirect(direction));
                    Descriptor fast(codeset, execOf(kernels(), direction), isDirect(direction));
                    const std::size_t size = 3 * margin + room;
                    differences.compare(callExecInOneBuffer(plain, input, inputAt, outputAt, room, size),
                                        callExecInOneBuffer(fast, input, inputAt, outputAt, room, size),
                                        describe(codeset, direction, input.size()) + ", output at " +
                                            std::to_string(outputAt) + ", input at " + std::to_string(inputAt));
                }
            }
        }
    }
    EXPECT_TRUE(differences.none()) << differences.report();
}

INSTANTIATE_TEST_SUITE_P(EveryKernelHere, SingleByteKernelTest, ::testing::ValuesIn(fastKernelsHere()),
                         [](const ::testing::TestParamInfo<SingleByteKernels> &kernel) { return kernel.param.name; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SingleByteKernelTest);

// The choice the module's descriptors get is one of the list (the one
// CORVID_KERNEL names, or the first), and the list ends with the plain loops.
// The module's normal choice, asked of the CPU apart from the list: the
// byte-permute kernel where the CPU has it, else the widest vectors.
std::string bestSingleByteKernelHere() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2")) {
        return "avx512vbmi2";
    }
#endif
    const std::string widest = test::widestVectorsHere();
    return widest.empty() ? "blocks" : widest;
}

TEST(SingleByteKernelChoice, FollowsTheKernelSettingOrTakesTheFirstThatRuns) {
    const kernels::KernelList<bundled::SingleByteKernels> running = bundled::singleByteKernelsThatRun();
    ASSERT_GE(running.count, 1u);
    EXPECT_STREQ("plain", running.back().name);
    EXPECT_EQ(&bundled::decodeNothing, running.back().kernels.decode);
    EXPECT_EQ(test::expectedChoice(running), bundled::chosenSingleByteKernels().name);
    if (std::getenv("CORVID_KERNEL") == nullptr) {
        EXPECT_EQ(bestSingleByteKernelHere(), running.entries[0].name);
    }
}

// ---- The packed writing tables ------------------------------------------------------------------------

// What the vector kernels compute, one character at a time, as
// singlebyte_tables.hpp states it: the byte, or -1 where the tags do not
// vouch for one.
int packedByte(const bundled::PackedEncoder &packed, std::uint16_t character) {
    if (character < packed.directBelow) {
        return character;
    }
    const unsigned keyIndex = ((character >> packed.keyShifts[0]) ^ (character >> packed.keyShifts[1])) & 63;
    const std::uint16_t key = packed.keys[keyIndex];
    const std::uint16_t slot = packed.slots[(character + key) & 0xFF];
    return ((key ^ slot ^ (character & packed.tagBits)) & 0xFF00) == 0 ? slot & 0xFF : -1;
}

TEST(SingleBytePackedEncoder, VouchesOnlyForTheByteThePagesGiveForEveryCharacter) {
    std::vector<std::string> wrong;
    std::size_t vouched = 0;
    std::size_t encodable = 0;
    for (const SingleByteCodeset &codeset : everyCodeset()) {
        for (unsigned character = 0; character < 0x10000; ++character) {
            const int packed = packedByte(*codeset.packed, static_cast<std::uint16_t>(character));
            const int paged = bundled::byteFor(codeset, static_cast<std::uint16_t>(character));
            encodable += paged >= 0 ? 1 : 0;
            if (packed < 0) {
                continue;
            }
            ++vouched;
            if (packed != paged && wrong.size() < 5) {
                wrong.push_back(std::string(codeset.name) + " U+" + std::to_string(character) + ": packed " +
                                std::to_string(packed) + ", pages " + std::to_string(paged));
            }
        }
    }
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
    // Not every character need have a slot; most must, or the kernels
    // would be the pages' speed.
    EXPECT_GT(vouched, encodable * 9 / 10);
}

} // namespace
} // namespace corvid::singlebyte_test
