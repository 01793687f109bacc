// Every fast path of the UTF-8 module that this CPU can run, held against
// the plain loop through the module's own exec operations: every input
// length from 0 to 300 at every alignment of input and output, every output
// limit, random calls, a defect at every position, input and output against
// inaccessible pages; and the fast path alone, which must convert plainly
// valid text up to its last block and stop between characters.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernels/kernel_buffers.hpp"
#include "kernels/kernel_setting.hpp"
#include "utf8_calls.hpp"
#include "utf8_kernels.hpp"
#include "utf8_texts.hpp"

namespace corvid::kernels {

// gtest finds this through the namespace of the entry type, so it has to stand here and not beside
// the tests. Failures then print the name of the fast path instead of the raw bytes of the entry.
void PrintTo(const KernelEntry<bundled::Utf8Execs> &entry, std::ostream *os) { *os << entry.name; }

} // namespace corvid::kernels

namespace corvid::utf8_test {
namespace {

// One entry of the module's list: a name and a fast path in both directions.
using Utf8Execs = kernels::KernelEntry<bundled::Utf8Execs>;

// The per-character loop alone, the reference for every fast path.
const Utf8Execs &plainExecs() {
    // Static, because the function returns a reference into the list. The plain loop is taken to
    // be the last entry; FollowsTheKernelSettingOrTakesTheFirstThatRuns checks that by name.
    static const kernels::KernelList<bundled::Utf8Execs> running = bundled::utf8ExecsThatRun();
    return running.back();
}

constexpr std::size_t longestInput = 300;
// Offsets run from 0 to one less than this; a larger one would only repeat an alignment already
// covered.
constexpr std::size_t offsets = test::AlignedBytes::boundary;

enum class Direction { decode, encode };

const char *nameOf(Direction direction) { return direction == Direction::decode ? "UTF-8 -> UCS-2" : "UCS-2 -> UTF-8"; }

ConverterExecOperation execOf(const Utf8Execs &execs, Direction direction) {
    return direction == Direction::decode ? execs.kernels.decode : execs.kernels.encode;
}

bundled::Utf8FastPath fastPathOf(const Utf8Execs &execs, Direction direction) {
    return direction == Direction::decode ? execs.kernels.decodeFastPath : execs.kernels.encodeFastPath;
}

// Room for everything the input can yield.
std::size_t ampleRoom(Direction direction, std::size_t inputSize) {
    // A one-byte character decodes to a two-byte unit, the most an input byte can yield, and a
    // two-byte unit encodes to at most three bytes. For 300 input bytes that gives 600 + 64 when
    // decoding and 450 + 64 when encoding.
    return (direction == Direction::decode ? 2 * inputSize : 3 * (inputSize / 2)) + 64;
}

Bytes randomText(Random &random, Direction direction, const TextMix &mix, std::size_t bytes) {
    // The encoder's text is asked for in units, one more than half the bytes, so that an odd size
    // is covered too: 7 bytes need 4 units, which make 8 bytes.
    Bytes text =
        direction == Direction::decode ? randomUtf8(random, mix, bytes) : randomUcs2(random, mix, bytes / 2 + 1);
    // The cut gives the exact size but may split the last character or unit. Tests that need a
    // text ending on a whole character must not build it with this helper.
    text.resize(bytes);
    return text;
}

// The length must not exceed the text's size, since the iterator would otherwise run past its end.
Bytes prefix(const Bytes &text, std::size_t length) {
    return Bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

// The random tests index this with random() % 2, so adding a direction means changing them as
// well.
constexpr Direction directions[] = {Direction::decode, Direction::encode};

// The first few calls where the fast path and the plain loop part, and how many.
class Differences {
  public:
    // Counts every difference but describes only the first five, so that a fast path that is wrong
    // everywhere still gives a readable report. Equality covers all fields of the result,
    // including the error field and whether the pointers followed the counts.
    void compare(const CallResult &fast, const CallResult &plain, const std::string &what) {
        ++calls_;
        if (fast == plain) {
            return;
        }
        if (++count_ <= 5) {
            lines_ += what + "\n  fast:  " + ::testing::PrintToString(fast) +
                      "\n  plain: " + ::testing::PrintToString(plain) + "\n";
        }
    }
    std::size_t count() const { return count_; }
    std::size_t calls() const { return calls_; }
    const std::string &lines() const { return lines_; }

  private:
    std::size_t calls_ = 0;
    std::size_t count_ = 0;
    std::string lines_;
};

// The parameter is one fast path, so each test below runs once for each entry that
// fastPathsUnderTest returns. Every comparison goes through the complete exec operations, where
// the fast path and the loop behind it work together.
class Utf8FastPath : public ::testing::TestWithParam<Utf8Execs> {
  protected:
    // Both calls get their own buffers with the same input, room and offsets, so the exec is the
    // only thing that differs between them.
    void compareCall(Differences &differences, Direction direction, const Bytes &input, std::size_t room, Layout layout,
                     const std::string &what) {
        const CallResult fast = callExec(execOf(GetParam(), direction), input, room, layout);
        const CallResult plain = callExec(execOf(plainExecs(), direction), input, room, layout);
        differences.compare(fast, plain,
                            std::string(nameOf(direction)) + ", " + what + ", " + std::to_string(input.size()) +
                                " bytes into " + std::to_string(room) + ", offsets " +
                                std::to_string(layout.inputOffset) + "/" + std::to_string(layout.outputOffset) + ": " +
                                hex(input, 0, 48));
    }
};

TEST_P(Utf8FastPath, EveryLengthAtEveryAlignmentConvertsAsThePlainLoop) {
    // The seeds are fixed, so a failing call comes back with the same text on the next run.
    Random random(20240611);
    Differences differences;
    for (const Direction direction : directions) {
        for (const TextMix &mix : textMixes()) {
            // A single text serves every length: its prefixes end at each byte in turn, and so
            // also in the middle of characters and units.
            const Bytes text = randomText(random, direction, mix, longestInput);
            for (std::size_t length = 0; length <= longestInput; ++length) {
                const Bytes input = prefix(text, length);
                for (std::size_t offset = 0; offset < offsets; ++offset) {
                    // Five has no common factor with 64, so while the input offset takes each
                    // value once, the output offset does too. The length shifts the pairing: at
                    // length 3, input offsets 0, 1 and 13 go with output offsets 3, 8 and 4.
                    const Layout layout{offset, (5 * offset + length) % offsets};
                    compareCall(differences, direction, input, ampleRoom(direction, length), layout, mix.name);
                }
            }
        }
    }
    EXPECT_EQ(differences.count(), 0u) << differences.lines();
}

TEST_P(Utf8FastPath, EveryOutputLimitStopsWhereThePlainLoopStops) {
    Random random(7);
    Differences differences;
    for (const Direction direction : directions) {
        for (const TextMix &mix : textMixes()) {
            for (int round = 0; round < 3; ++round) {
                // The rounds use 200, 201 and 202 bytes, so the encoder also meets an input that
                // ends in half a unit.
                const Bytes input = randomText(random, direction, mix, 200 + static_cast<std::size_t>(round));
                // The plain loop's own yield sets the range of rooms. For a text with a defect
                // that is the output up to the defect.
                const CallResult whole =
                    callExec(execOf(plainExecs(), direction), input, ampleRoom(direction, input.size()));
                // Starts with no room at all and ends one byte past what is needed, so both the
                // last room that is too small and the first that suffices are tried.
                for (std::size_t room = 0; room <= whole.written + 1; ++room) {
                    compareCall(differences, direction, input, room, {static_cast<std::size_t>(round), room % 3},
                                mix.name);
                }
            }
        }
    }
    EXPECT_EQ(differences.count(), 0u) << differences.lines();
}

TEST_P(Utf8FastPath, RandomCallsConvertAsThePlainLoop) {
    Random random(31337);
    Differences differences;
    for (int round = 0; round < 3000; ++round) {
        const Direction direction = directions[random() % 2];
        const TextMix &mix = textMixes()[random() % textMixes().size()];
        const Bytes input = randomText(random, direction, mix, random() % 1200);
        // The room is drawn independently of what the text needs, from 0 up to and including the
        // ample size, so some calls end for lack of room and others at the end of the input.
        const std::size_t room = random() % (ampleRoom(direction, input.size()) + 1);
        // Braced initializers are evaluated left to right, which keeps the order of the two draws,
        // and with it the whole sequence, the same under every compiler.
        compareCall(differences, direction, input, room, {random() % offsets, random() % offsets}, mix.name);
    }
    EXPECT_EQ(differences.count(), 0u) << differences.lines();
}

TEST_P(Utf8FastPath, EveryDefectAtEveryPositionStopsWhereThePlainLoopStops) {
    Random random(99);
    Differences differences;
    const Bytes base = randomUtf8(random, mixNamed("valid"), 160);
    // Defects inside the text, and sequences cut short by the end of it.
    std::vector<Bytes> insertions = utf8Defects();
    // Each of these lacks its tail: C3 announces two bytes, E2 three and F0 four. Inside the text
    // the next base bytes follow them; in the cut input nothing does.
    insertions.push_back({0xC3});
    insertions.push_back({0xE2});
    insertions.push_back({0xE2, 0x82});
    insertions.push_back({0xF0, 0x90, 0x80});
    for (const Bytes &defect : insertions) {
        // Positions count bytes, not characters, so a defect also lands inside a multi-byte
        // character and splits it.
        for (std::size_t position = 0; position <= base.size(); ++position) {
            Bytes input = prefix(base, position);
            input.insert(input.end(), defect.begin(), defect.end());
            // Copied before the rest of the base is appended, so this input ends with the defect
            // itself.
            const Bytes cut = input;
            input.insert(input.end(), base.begin() + static_cast<std::ptrdiff_t>(position), base.end());
            const std::string what = "defect " + hex(defect, 0, defect.size()) + "at " + std::to_string(position);
            compareCall(differences, Direction::decode, input, ampleRoom(Direction::decode, input.size()),
                        {position % offsets, 0}, what);
            compareCall(differences, Direction::decode, cut, ampleRoom(Direction::decode, cut.size()),
                        {0, position % offsets}, what + ", at the end");
            // The bytes before the defect decode to at most 2 * position bytes. After pure ASCII
            // the room is full exactly where the defect starts; after longer characters some room
            // is left when the defect is reached.
            compareCall(differences, Direction::decode, input, 2 * position, {}, what + ", room up to it");
        }
    }
    const Bytes units = randomUcs2(random, mixNamed("valid"), 120);
    // The first and last values of the high and of the low surrogate range, where a range check
    // that is off by one would show.
    for (const std::uint16_t surrogate :
         {std::uint16_t{0xD800}, std::uint16_t{0xDBFF}, std::uint16_t{0xDC00}, std::uint16_t{0xDFFF}}) {
        for (std::size_t position = 0; position < units.size() / 2; ++position) {
            Bytes input = units;
            // Units are stored low byte first: 0xD800 at unit 3 puts 00 in byte 6 and D8 in byte
            // 7.
            input[2 * position] = static_cast<std::uint8_t>(surrogate & 0xFF);
            input[2 * position + 1] = static_cast<std::uint8_t>(surrogate >> 8);
            const std::string what = "surrogate " + std::to_string(surrogate) + " at unit " + std::to_string(position);
            compareCall(differences, Direction::encode, input, ampleRoom(Direction::encode, input.size()),
                        {position % offsets, 0}, what);
            // A unit encodes to one to three bytes, so this room may run out before the surrogate
            // or reach past it: ten three-byte characters need 30 bytes, but position 10 gives
            // only 20.
            compareCall(differences, Direction::encode, input, 2 * position, {}, what + ", room up to it");
        }
    }
    EXPECT_EQ(differences.count(), 0u) << differences.lines();
}

// Rooms of exactly the size the conversion needs, one byte less, and more
// than it needs, each ending at (or starting right after) an inaccessible
// page: a fast path that reads or writes one byte outside faults.
TEST_P(Utf8FastPath, InputAndOutputNextToInaccessiblePagesConvertAsThePlainLoop) {
    Random random(4242);
    Differences differences;
    for (const Direction direction : directions) {
        for (const TextMix &mix : {mixNamed("valid"), mixNamed("onlyThreeBytes"), mixNamed("rareDefects")}) {
            const Bytes text = randomText(random, direction, mix, longestInput);
            for (std::size_t length = 0; length <= longestInput; ++length) {
                const Bytes input = prefix(text, length);
                const ConverterExecOperation plainExec = execOf(plainExecs(), direction);
                const std::size_t ample = ampleRoom(direction, length);
                const std::size_t needed = callExec(plainExec, input, ample).written;
                // When nothing is written, needed - 1 would wrap to the largest size, so the
                // smaller room stays at 0.
                for (const std::size_t room : {needed, needed > 0 ? needed - 1 : 0, ample}) {
                    // The reference runs in ordinary buffers, because where the memory lies must
                    // not change the outcome; one reference therefore serves both guard positions.
                    const CallResult plain = callExec(plainExec, input, room);
                    for (const bool inFront : {false, true}) {
                        CallResult fast;
                        if (!callExecAtGuards(execOf(GetParam(), direction), input, room, inFront, fast)) {
                            // The macro returns from the test body, so the check at the end is not
                            // reached on such a host.
                            GTEST_SKIP() << "no page protection on this host";
                        }
                        differences.compare(fast, plain,
                                            std::string(nameOf(direction)) + ", " + mix.name + ", length " +
                                                std::to_string(length) + " into " + std::to_string(room) +
                                                (inFront ? ", guard in front" : ", guard behind"));
                    }
                }
            }
        }
    }
    EXPECT_EQ(differences.count(), 0u) << differences.lines();
}

// In place, or into its own input a little before or after: such a call
// must leave the same bytes everywhere in the buffer as the plain loop. (A
// room that does not reach the input may hold other bytes past what was
// written.)
TEST_P(Utf8FastPath, OutputOverlappingTheInputGetsThePlainLoopsBytes) {
    Random random(1234);
    constexpr std::size_t inputAt = 128;
    Differences differences;
    std::size_t bufferDifferences = 0;
    for (const Direction direction : directions) {
        for (const TextMix &mix : {mixNamed("valid"), mixNamed("mostlyAscii"), mixNamed("rareDefects")}) {
            const Bytes text = randomText(random, direction, mix, longestInput);
            // The odd step makes the lengths alternate between even and odd, from 0 up to 299.
            for (std::size_t length = 0; length <= longestInput; length += 13) {
                const Bytes input = prefix(text, length);
                // Sized for the last output position: at inputAt + 64 the room is still ampleRoom,
                // and at earlier positions it is larger.
                const std::size_t bufferSize = inputAt + ampleRoom(direction, length) + 64;
                // The output starts anywhere from 128 bytes before the input to 64 bytes after its
                // start, which includes the call exactly in place at 128.
                for (std::size_t outputAt = 0; outputAt <= inputAt + 64; ++outputAt) {
                    Bytes fastBuffer;
                    Bytes plainBuffer;
                    const CallResult fast = callExecInOneBuffer(execOf(GetParam(), direction), input, inputAt,
                                                                outputAt, bufferSize, fastBuffer);
                    const CallResult plain = callExecInOneBuffer(execOf(plainExecs(), direction), input,
                                                                 inputAt, outputAt, bufferSize, plainBuffer);
                    const std::string what = std::string(nameOf(direction)) + ", " + mix.name + ", length " +
                                             std::to_string(length) + ", output at " + std::to_string(outputAt);
                    differences.compare(fast, plain, what);
                    // The room reaches to the end of the buffer, so it covers input bytes whenever
                    // it starts before the input's end. With length 26 that holds for outputs up
                    // to 153, and the whole buffer is compared; an output at 160 is compared only
                    // up to the end of what the plain loop wrote.
                    const bool overlapping = outputAt < inputAt + length;
                    const std::size_t compared = overlapping ? bufferSize : outputAt + plain.written;
                    const auto end = fastBuffer.begin() + static_cast<std::ptrdiff_t>(compared);
                    // Counted apart from the call results, since two calls can report the same
                    // counts and output and still leave other bytes elsewhere in the buffer.
                    bufferDifferences += std::equal(fastBuffer.begin(), end, plainBuffer.begin()) ? 0 : 1;
                }
            }
        }
    }
    EXPECT_EQ(differences.count(), 0u) << differences.lines();
    EXPECT_EQ(bufferDifferences, 0u) << "calls that left other bytes in the buffer than the plain loop";
}

// ---- The fast path alone ------------------------------------------------------------

struct FastPathRun {
    std::size_t consumed;
    std::size_t written;
    Bytes output;
};

// Calls the fast path without the exec around it. It advances the pointers and lowers the room
// inside the argument structure, so progress is read from there and no result or error is
// involved.
FastPathRun runFastPath(bundled::Utf8FastPath fastPath, const Bytes &input, std::size_t room) {
    test::AlignedBytes in(input.size(), 0);
    std::copy(input.begin(), input.end(), in.data());
    test::AlignedBytes out(room, 0);
    bundled::ExecArguments call{in.data(), in.data() + input.size(), out.data(), room};
    fastPath(call);
    const auto consumed = static_cast<std::size_t>(call.in - in.data());
    const auto written = static_cast<std::size_t>(call.out - out.data());
    EXPECT_EQ(call.outSpace, room - written) << "the room dropped by another amount than was written";
    // The minimum keeps the copy inside the buffer if the fast path reports more than the room;
    // the callers compare the counts themselves.
    return {consumed, written, Bytes(out.data(), out.data() + std::min(written, room))};
}

// A fast path that did nothing would pass every comparison above: this one
// wants it to take plainly valid text up to its last block or so.
TEST_P(Utf8FastPath, ConvertsPlainlyValidTextUpToItsLastBlock) {
    Random random(5);
    constexpr std::size_t textBytes = 4096;
    constexpr std::size_t lastBlock = 64;
    for (const Direction direction : directions) {
        for (const TextMix &mix :
             {mixNamed("valid"), mixNamed("mostlyAscii"), mixNamed("noAscii"), mixNamed("onlyThreeBytes")}) {
            // Generated at the wanted size instead of through randomText, whose cut could split
            // the last character.
            const Bytes text = direction == Direction::decode ? randomUtf8(random, mix, textBytes)
                                                              : randomUcs2(random, mix, textBytes / 2);
            const FastPathRun run =
                runFastPath(fastPathOf(GetParam(), direction), text, ampleRoom(direction, text.size()));
            // Of a 4096-byte text at least 4032 bytes must be taken. Adding on the left avoids an
            // unsigned subtraction that could wrap.
            EXPECT_GE(run.consumed + lastBlock, text.size()) << nameOf(direction) << ", " << mix.name;
            const CallResult plain = callExec(execOf(plainExecs(), direction), prefix(text, run.consumed),
                                              ampleRoom(direction, run.consumed));
            // Success on just the consumed bytes shows that they end on a whole character, as a
            // split one would make the plain loop report an error.
            EXPECT_EQ(plain.result, 0) << nameOf(direction) << ", " << mix.name;
            EXPECT_EQ(run.output, plain.output) << nameOf(direction) << ", " << mix.name;
        }
    }
}

// What the fast path converts, the plain loop converts without an error
// into the same bytes and the same room: it stopped between characters and
// before anything else.
TEST_P(Utf8FastPath, StopsBetweenCharactersBeforeAnythingNotPlainlyValid) {
    Random random(77);
    std::size_t stoppedEarly = 0;
    for (int round = 0; round < 1500; ++round) {
        const Direction direction = directions[random() % 2];
        const TextMix &mix = random() % 2 == 0 ? mixNamed("rareDefects") : mixNamed("manyDefects");
        const Bytes input = randomText(random, direction, mix, 64 + random() % 600);
        const std::size_t room = random() % (ampleRoom(direction, input.size()) + 1);
        const FastPathRun run = runFastPath(fastPathOf(GetParam(), direction), input, room);
        // These two must end the test on failure: prefix would otherwise read past the end of the
        // input, and the plain loop would get a room the fast path never had.
        ASSERT_LE(run.consumed, input.size());
        ASSERT_LE(run.written, room);
        // The room is exactly what the fast path wrote. If the plain loop needed more for the same
        // input it would fail, and if it needed less the outputs would differ.
        const CallResult plain =
            callExec(execOf(plainExecs(), direction), prefix(input, run.consumed), run.written);
        // The message shows 16 bytes around the stop, starting 8 before it, or at the start of the
        // input when fewer were consumed.
        ASSERT_EQ(plain.result, 0) << nameOf(direction) << ", round " << round << ": stopped after " << run.consumed
                                   << " bytes: " << hex(input, run.consumed > 8 ? run.consumed - 8 : 0, 16);
        ASSERT_EQ(plain.consumed, run.consumed);
        ASSERT_EQ(plain.output, run.output) << nameOf(direction) << ", round " << round;
        // Counts runs that left more than 64 bytes, whether a defect or the room stopped them: of
        // 400 bytes, stopping after 300 counts and stopping after 340 does not.
        stoppedEarly += run.consumed + 64 < input.size() ? 1 : 0;
    }
    // Without an early stop the checks above would show nothing about stopping, so at least one is
    // required.
    EXPECT_GT(stoppedEarly, 0u) << "no text made the fast path stop early";
}

// Leaves out the plain loop, which is the reference; held against itself it could not fail.
// Entries are copied, so the result does not depend on the list they came from.
std::vector<Utf8Execs> fastPathsUnderTest() {
    std::vector<Utf8Execs> paths;
    for (const Utf8Execs &entry : bundled::utf8ExecsThatRun()) {
        if (entry.name != kernels::plainKernelName) {
            paths.push_back(entry);
        }
    }
    return paths;
}

// gtest accepts only letters, digits and underscores here and wants each name once, so the entry
// names have to keep to that.
std::string fastPathName(const ::testing::TestParamInfo<Utf8Execs> &path) { return path.param.name; }

// If only the plain loop can run, there are no parameters, and gtest would report the suite
// without instances as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Utf8FastPath);
INSTANTIATE_TEST_SUITE_P(Available, Utf8FastPath, ::testing::ValuesIn(fastPathsUnderTest()), fastPathName);

// The choice the module's descriptors get is one of the list (the one
// CORVID_KERNEL names, or the first), and the list ends with the plain loop.
TEST(Utf8FastPathChoice, FollowsTheKernelSettingOrTakesTheFirstThatRuns) {
    const kernels::KernelList<bundled::Utf8Execs> running = bundled::utf8ExecsThatRun();
    // Demands at least one fast path besides the plain loop, so the parameterized suite cannot be
    // empty without this test failing.
    ASSERT_GE(running.count, 2u);
    EXPECT_STREQ("plain", running.back().name);
    EXPECT_EQ(test::expectedChoice(running), bundled::chosenUtf8Execs().name);
    // The expected first entry is worked out from the CPU alone, so it is checked only when the
    // environment names no kernel.
    if (std::getenv("CORVID_KERNEL") == nullptr) {
        const std::string widest = test::widestVectorsHere();
#if defined(__x86_64__)
        // The widest path needs two more CPU features than the vector width alone tells; a CPU
        // with avx512bw but without either of them is expected to start with avx2.
        const bool compress = widest == "avx512bw" && __builtin_cpu_supports("avx512vbmi") &&
                              __builtin_cpu_supports("avx512vbmi2");
#else
        const bool compress = false;
#endif
        // Every CPU without avx2 falls to portable, as does one whose widest vectors carry a name
        // not listed here.
        EXPECT_STREQ(compress                                        ? "avx512bw"
                     : widest == "avx2" || widest == "avx512bw"      ? "avx2"
                                                                     : "portable",
                     running.entries[0].name);
    }
}

} // namespace
} // namespace corvid::utf8_test
