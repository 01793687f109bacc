// Whole conversion calls around every kernel this CPU can run, and through
// the exec that a descriptor chose, against the same call around the plain
// loop: random input counts, output limits, marker positions and
// alignments, in place and not. Compared: the result, both pointers, both
// counts, every byte of the output buffer, errno and the error field.
#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converters/table_converter.hpp"
#include "converters/table_kernels.hpp"
#include "corvid/iconv.h"
#include "kernel_buffers.hpp"
#include "kernel_params.hpp"
#include "kernel_setting.hpp"
#include "platform/platform.hpp"

namespace corvid::test {
namespace {

// Long enough for four whole 64-byte vectors and a tail: 300 is 4 * 64 + 44. Shorter draws leave
// all the smaller remainders to be met as well.
constexpr std::uint32_t longestInput = 300;
// Fill for an output buffer of its own. A table may also map to this value, but the runs being
// compared start from the same fill, so a stray write of any other value by just one of them
// shows.
constexpr std::uint8_t untouched = 0x3C;
// Iterations for each kernel under test, each making three conversion calls. The minimum counts at
// the end of the marked test are fractions of this number.
constexpr int callsPerKernel = 20000;

using Random = std::mt19937;

// Both ends are included, so a test such as randomUpTo(random, 7) == 0 holds one time in eight,
// and a bound of 0 gives 0.
std::uint32_t randomUpTo(Random &random, std::uint32_t bound) {
    return std::uniform_int_distribution<std::uint32_t>(0, bound)(random);
}

// Draws 32 bits wide and narrows, since std::uniform_int_distribution is not defined for 8-bit
// types.
std::uint8_t randomByte(Random &random) { return static_cast<std::uint8_t>(randomUpTo(random, 255)); }

// A table of either type; markers in force as `marked` says. Some input
// bytes map to each marker so that the input below meets them.
TableImage randomImage(Random &random, bool marked) {
    TableImage image{};
    image.tableType = marked ? markedTableType : plainTableType;
    // Type "s" ignores offsets 1 to 5 whatever they hold; fill them anyway.
    image.invalidFlag = marked ? randomByte(random) : static_cast<std::uint8_t>(1 + randomUpTo(random, 254));
    // The plain type gets 1 to 255 here, never 0, so code that wrongly heeded the flags of such a
    // table would act on them.
    image.substituteFlag = marked ? randomByte(random) : static_cast<std::uint8_t>(1 + randomUpTo(random, 254));
    // A marked image leaves here with at least one flag set, so at least one marker is in force.
    if (marked && image.invalidFlag == 0 && image.substituteFlag == 0) {
        image.invalidFlag = 1;
    }
    image.invalidMarker = randomByte(random);
    // In one draw out of eight both markers are deliberately the same byte, a clash that
    // independent draws would give only once in 256.
    image.substituteMarker = randomUpTo(random, 7) == 0 ? image.invalidMarker : randomByte(random);
    image.substituteByte = randomByte(random);
    for (std::uint8_t &entry : image.byteMap) {
        entry = randomByte(random);
    }
    return image;
}

// Mostly bytes that map to neither marker, with a few that do, so that a
// call meets an invalid byte at a random place, or none.
std::vector<std::uint8_t> randomInput(Random &random, const TableImage &image, std::uint32_t n) {
    // Sorts all 256 byte values by what the table maps them to, ignoring the flags. A marker that
    // is not in force therefore still counts as special, and such bytes have to convert like any
    // others.
    std::vector<std::uint8_t> special;
    std::vector<std::uint8_t> ordinary;
    for (int b = 0; b < 256; ++b) {
        const std::uint8_t mapped = image.byteMap[b];
        const bool isSpecial = mapped == image.invalidMarker || mapped == image.substituteMarker;
        (isSpecial ? special : ordinary).push_back(static_cast<std::uint8_t>(b));
    }
    // Drawn once per input, so that inputs differ in how dense the special bytes are. The value is
    // 1 to 301 and the draw below includes its bound, so the chance per byte runs from one in 2 to
    // one in 302; at the sparse end a full-length input holds about one.
    const std::uint32_t specialOneIn = 1 + randomUpTo(random, 300);
    std::vector<std::uint8_t> input(n);
    for (std::uint8_t &byte : input) {
        const bool useSpecial = !special.empty() && randomUpTo(random, specialOneIn) == 0;
        const std::vector<std::uint8_t> &from = useSpecial ? special : ordinary;
        // Needs a non-empty list, as the bound is its size less one. The special list is checked
        // above; for the ordinary one, the table must map some byte to neither marker.
        byte = from[randomUpTo(random, static_cast<std::uint32_t>(from.size() - 1))];
    }
    return input;
}

// One call's random choices, drawn once and replayed unchanged through each way of converting, so
// that a difference in outcome can only come from the code under comparison.
struct CallShape {
    std::vector<std::uint8_t> input;
    std::uint32_t space;
    std::size_t inAlignment;
    std::size_t outAlignment;
    bool inPlace;
    std::int32_t errnoBefore;
};

CallShape randomShape(Random &random, const TableImage &image, int iteration, bool mostlyAscii = false) {
    CallShape shape;
    // One input in nine has just 0 to 3 bytes, so that empty and tiny calls are frequent; the
    // others have 0 to 300.
    const std::uint32_t n = randomUpTo(random, 8) == 0 ? randomUpTo(random, 3) : randomUpTo(random, longestInput);
    shape.input = randomInput(random, image, n);
    if (mostlyAscii) {
        // A table that keeps ASCII maps these to themselves, never to a
        // marker; the bytes that meet a marker stay as they were drawn.
        for (std::uint8_t &byte : shape.input) {
            const std::uint8_t mapped = image.byteMap[byte];
            const bool meetsMarker = mapped == image.invalidMarker || mapped == image.substituteMarker;
            // Seven in eight of the bytes that meet no marker lose their top bit, for example 0xC5
            // becomes 0x45. The rest stay as drawn, so long ASCII runs are broken at random
            // places.
            byte = !meetsMarker && randomUpTo(random, 7) != 0 ? static_cast<std::uint8_t>(byte & 0x7F) : byte;
        }
    }
    shape.inPlace = randomUpTo(random, 3) == 0;
    const bool roomy = randomUpTo(random, 2) == 0;
    // In place the output is the input's own buffer of n bytes, so the space must not exceed n.
    // With n = 10, a roomy separate output gets 10 to 15 bytes and any other call 0 to 10, which
    // often ends with the output full.
    shape.space = roomy && !shape.inPlace ? n + randomUpTo(random, 5) : randomUpTo(random, n);
    shape.inAlignment = randomUpTo(random, AlignedBytes::boundary - 1);
    shape.outAlignment = randomUpTo(random, AlignedBytes::boundary - 1);
    // Different in each iteration and well above the library's EILSEQ and E2BIG numbers, so an
    // errno that the call left alone cannot be mistaken for one it set.
    shape.errnoBefore = 1000 + iteration;
    return shape;
}

// What a call leaves behind. Pointers are kept as distances from their start, because each run has
// buffers of its own and the addresses would differ.
struct CallOutcome {
    std::int32_t result = 0;
    std::int32_t errnoAfter = 0;
    std::int32_t errorField = 0;
    std::ptrdiff_t consumed = 0;
    std::ptrdiff_t produced = 0;
    std::uint32_t inLeft = 0;
    std::uint32_t outLeft = 0;
    std::vector<std::uint8_t> output;
};

// A field added to CallOutcome must be added here too, or differences in it pass unnoticed, and to
// the printer below, or a failure does not show it.
bool operator==(const CallOutcome &a, const CallOutcome &b) {
    return a.result == b.result && a.errnoAfter == b.errnoAfter && a.errorField == b.errorField &&
           a.consumed == b.consumed && a.produced == b.produced && a.inLeft == b.inLeft && a.outLeft == b.outLeft &&
           a.output == b.output;
}

std::ostream &operator<<(std::ostream &os, const CallOutcome &o) {
    os << "result " << o.result << ", errno " << o.errnoAfter << ", error " << o.errorField << ", consumed "
       << o.consumed << ", produced " << o.produced << ", inLeft " << o.inLeft << ", outLeft " << o.outLeft
       << ", output";
    for (const std::uint8_t byte : o.output) {
        // Without the cast the stream would print the byte as a character.
        os << ' ' << static_cast<int>(byte);
    }
    return os;
}

// Replays the shape on fresh buffers, since an in-place call overwrites its input and the next run
// needs the original bytes. The descriptor is shared between runs and must not be null.
template <class Call>
CallOutcome runCall(ConversionDescriptor *cd, const CallShape &shape, Call call) {
    const auto n = static_cast<std::uint32_t>(shape.input.size());
    AlignedBytes input(n, shape.inAlignment);
    std::copy(shape.input.begin(), shape.input.end(), input.data());
    AlignedBytes separate(shape.space, shape.outAlignment);
    std::fill_n(separate.data(), shape.space, untouched);
    AlignedBytes &output = shape.inPlace ? input : separate;

    char *const inStart = reinterpret_cast<char *>(input.data());
    char *const outStart = reinterpret_cast<char *>(output.data());
    char *in = inStart;
    char *out = outStart;
    CallOutcome outcome;
    outcome.inLeft = n;
    outcome.outLeft = shape.space;
    // Clears what the previous run on this descriptor recorded. A call that leaves the field alone
    // shows -7.
    cd->header.error = -7;
    // Set last before the call and read first after it, because the allocations on either side may
    // change errno themselves.
    platform::setThreadErrorNumber(shape.errnoBefore);
    outcome.result = call(cd, &in, &outcome.inLeft, &out, &outcome.outLeft);
    outcome.errnoAfter = platform::threadErrorNumber();
    outcome.errorField = cd->header.error;
    outcome.consumed = in - inStart;
    outcome.produced = out - outStart;
    // Takes the whole buffer, not just the bytes produced. In place that is all n bytes, including
    // those beyond the space allowed, so a write past the limit is compared too.
    outcome.output.assign(output.data(), output.data() + output.size());
    return outcome;
}

// Owns the converter made from an image and closes it once, hence no copies. Tests check cd for
// null before using it.
struct Descriptor {
    explicit Descriptor(const TableImage &image) : cd(makeTableConverter(image, false).descriptor) {}
    ~Descriptor() {
        if (cd != nullptr) {
            closeTableConverter(cd);
        }
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ConversionDescriptor *cd;
};

class PlainKernelCalls : public ::testing::TestWithParam<NamedTableKernel<PlainTableKernel>> {};
class MarkedKernelCalls : public ::testing::TestWithParam<NamedTableKernel<MarkedTableKernel>> {};

TEST_P(PlainKernelCalls, GiveTheResultsOfThePlainLoop) {
    const PlainTableKernel kernel = GetParam().kernel;
    const bool keepsAscii = GetParam().keepsAscii;
    // The fixed seed makes the iteration number in a failure message enough to meet the same case
    // again.
    Random random(31337);
    for (int iteration = 0; iteration < callsPerKernel; ++iteration) {
        TableImage image = randomImage(random, false);
        // A kernel that relies on ASCII mapping to itself may only be given such tables. The
        // change has to come before the descriptor is made and the input drawn, as both use the
        // map.
        if (keepsAscii) {
            makeKeepAscii(image);
        }
        Descriptor descriptor(image);
        ASSERT_NE(nullptr, descriptor.cd);
        const CallShape shape = randomShape(random, image, iteration, keepsAscii);
        const CallOutcome expected = runCall(
            descriptor.cd, shape, [](auto... arguments) { return convertByTableUsing(translatePlain, arguments...); });
        const CallOutcome actual = runCall(
            descriptor.cd, shape, [kernel](auto... arguments) { return convertByTableUsing(kernel, arguments...); });
        ASSERT_EQ(expected, actual) << "iteration " << iteration << (shape.inPlace ? ", in place" : "");
        // This exec was picked when the descriptor was made and may wrap another kernel than the
        // parameter's; the outcome must be the same regardless.
        const CallOutcome throughExec = runCall(descriptor.cd, shape, descriptor.cd->header.exec);
        ASSERT_EQ(expected, throughExec) << "descriptor's exec, iteration " << iteration;
    }
}

TEST_P(MarkedKernelCalls, GiveTheResultsOfThePlainLoop) {
    const MarkedTableKernel kernel = GetParam().kernel;
    const bool keepsAscii = GetParam().keepsAscii;
    Random random(4242);
    int stoppedOnInvalid = 0;
    int outputFull = 0;
    int substituting = 0;
    for (int iteration = 0; iteration < callsPerKernel; ++iteration) {
        TableImage image = randomImage(random, true);
        if (keepsAscii) {
            makeKeepAscii(image);
        }
        Descriptor descriptor(image);
        ASSERT_NE(nullptr, descriptor.cd);
        const CallShape shape = randomShape(random, image, iteration, keepsAscii);
        const CallOutcome expected = runCall(descriptor.cd, shape, [](auto... arguments) {
            return convertByTableWithMarkersUsing(translateMarked, arguments...);
        });
        const CallOutcome actual = runCall(descriptor.cd, shape, [kernel](auto... arguments) {
            return convertByTableWithMarkersUsing(kernel, arguments...);
        });
        ASSERT_EQ(expected, actual) << "iteration " << iteration << (shape.inPlace ? ", in place" : "");
        const CallOutcome throughExec = runCall(descriptor.cd, shape, descriptor.cd->header.exec);
        ASSERT_EQ(expected, throughExec) << "descriptor's exec, iteration " << iteration;
        // The endings are counted on the plain loop's outcome, so the totals do not depend on the
        // kernel being tested.
        stoppedOnInvalid += expected.errnoAfter == ICONV_EILSEQ;
        outputFull += expected.errnoAfter == ICONV_E2BIG;
        substituting += expected.result > 0;
    }
    // The random shapes must reach every ending, or the comparison proves little.
    EXPECT_GT(stoppedOnInvalid, callsPerKernel / 50);
    // With 20000 calls, each ending must turn up more than 400 times.
    EXPECT_GT(outputFull, callsPerKernel / 50);
    EXPECT_GT(substituting, callsPerKernel / 50);
}

// Hosts without vector kernels have nothing to compare.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PlainKernelCalls);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MarkedKernelCalls);
INSTANTIATE_TEST_SUITE_P(Available, PlainKernelCalls,
                         ::testing::ValuesIn(kernelsUnderTest(&TableKernels::plain, &TableKernels::plainKeepingAscii)),
                         kernelName<PlainTableKernel>);
INSTANTIATE_TEST_SUITE_P(Available, MarkedKernelCalls,
                         ::testing::ValuesIn(kernelsUnderTest(&TableKernels::marked, &TableKernels::markedKeepingAscii)),
                         kernelName<MarkedTableKernel>);

// ---- The choice itself ------------------------------------------------------------

// The table kernels' normal choice, asked of the CPU apart from the list:
// the byte-permute kernel where the CPU has it, else the widest vectors.
std::string bestTableKernelHere() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    // Both features are required; a CPU with avx512bw alone falls through to the widest vectors.
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")) {
        return "avx512vbmi";
    }
#endif
    const std::string widest = widestVectorsHere();
    return widest.empty() ? "plain" : widest;
}

TEST(KernelChoice, ListsRunnableKernelsBestFirstAndThePlainLoopLast) {
    const kernels::KernelList<TableKernels> running = tableKernelsThatRun();
    // Stops the test here if the list is empty, since the lines below read its last and first
    // entries.
    ASSERT_GE(running.count, 1u);
    EXPECT_STREQ("plain", running.back().name);
    EXPECT_EQ(&translatePlain, running.back().kernels.plain);
    EXPECT_EQ(&translateMarked, running.back().kernels.marked);
    if (std::getenv("CORVID_KERNEL") == nullptr) {
        EXPECT_EQ(bestTableKernelHere(), running.entries[0].name);
    }
}

TEST(KernelChoice, FollowsTheKernelSettingOrTakesTheFirstThatRuns) {
    EXPECT_EQ(expectedChoice(tableKernelsThatRun()), chosenTableKernels().name);
}

TEST(KernelChoice, DescriptorsTakeTheExecOfTheChosenKernel) {
    Random random(1);
    const TableKernels &chosen = chosenTableKernels().kernels;
    for (const bool marked : {false, true}) {
        TableImage image = randomImage(random, marked);
        // Random bytes could in principle keep ASCII by chance. Forcing 'A' to 'a' rules that out,
        // so the first descriptor must get the ordinary exec.
        image.byteMap[0x41] = 0x61; // one ASCII byte that does not map to itself
        Descriptor descriptor(image);
        ASSERT_NE(nullptr, descriptor.cd);
        EXPECT_EQ(marked ? chosen.markedExec : chosen.plainExec, descriptor.cd->header.exec);

        // Comes after the first descriptor is made, and turns the same image into one that must
        // get the ASCII-keeping exec instead.
        makeKeepAscii(image);
        Descriptor keeping(image);
        ASSERT_NE(nullptr, keeping.cd);
        EXPECT_EQ(marked ? chosen.markedKeepingAsciiExec : chosen.plainKeepingAsciiExec, keeping.cd->header.exec);
    }
}

} // namespace
} // namespace corvid::test
