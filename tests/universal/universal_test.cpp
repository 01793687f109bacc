// The chain through UCS-2, end to end: ALPHA and BETA have converters to and
// from UCS-2 (the bridge test module) but none between each other, so every
// open of ALPHA to BETA goes through the Universal converter.
//
// Each case runs in a child process whose LOCPATH names a tree holding the
// bridge; the parent test builds the tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "corvid/iconv.h"
#include "platform/fault_injection.hpp"
#include "support/live_blocks.hpp"
#include "platform/platform.hpp"
#include "support/bridge_module.hpp"
#include "support/child_process.hpp"
#include "support/locale_tree.hpp"

namespace corvid::test {
namespace {

struct Call {
    std::int32_t result;
    std::int32_t error;
    std::string output;
    std::uint32_t inputLeft;
    std::uint32_t outputLeft;
};

// One iConv over `input` into exactly `space` bytes of output.
Call convert(IconvHandle cd, const std::string &input, std::uint32_t space) {
    std::string inputCopy = input;
    std::string output(space, '\0');
    char *in = inputCopy.data();
    char *out = output.data();
    std::uint32_t inLeft = static_cast<std::uint32_t>(input.size());
    std::uint32_t outLeft = space;
    const std::int32_t result = iConv(cd, &in, &inLeft, &out, &outLeft);
    const std::int32_t error = iconvError();
    output.resize(space - outLeft);
    return {result, error, output, inLeft, outLeft};
}

// The bridge's count of descriptors not yet closed, read from the module the
// library loaded (the same path gives the same loaded module).
long bridgeLiveDescriptors() {
    const std::string locpath = std::getenv("LOCPATH");
    const std::string path =
        (std::filesystem::path(locpath) / "iconv" / ucs2BridgeModulePath().filename()).string();
    const auto count = reinterpret_cast<long (*)()>(
        platform::findExport(platform::loadModule(path.c_str()), "ucs2BridgeLiveDescriptors"));
    return count != nullptr ? count() : -1;
}

// Makes the bridge's next `count` closes fail with `errorNumber`.
void failNextBridgeCloses(long count, int errorNumber) {
    const std::string locpath = std::getenv("LOCPATH");
    const std::string path =
        (std::filesystem::path(locpath) / "iconv" / ucs2BridgeModulePath().filename()).string();
    const auto failCloses = reinterpret_cast<void (*)(long, int)>(
        platform::findExport(platform::loadModule(path.c_str()), "ucs2BridgeFailNextCloses"));
    ASSERT_NE(failCloses, nullptr);
    failCloses(count, errorNumber);
}

// ALPHA text that BETA can represent: ASCII letters and spaces, and é.
std::string convertibleText(std::size_t length, unsigned seed) {
    std::mt19937 random(seed);
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        const auto pick = static_cast<unsigned>(random() % 30);
        text += pick < 26 ? static_cast<char>('a' + pick) : pick < 29 ? ' ' : '\xE9';
    }
    return text;
}

std::string asBeta(std::string alpha) {
    for (char &byte : alpha) {
        if (byte == '\xE9') {
            byte = 'e';
        }
    }
    return alpha;
}

class UniversalChain : public ::testing::Test {
protected:
    // The parent side: a tree with the bridge, and the child running `childTest`.
    void runInChild(const std::string &childTest) {
        LocaleTree tree;
        installUcs2Bridge(tree.root());
        expectChildPasses("UniversalChild." + childTest, tree.rootText());
    }
};

TEST_F(UniversalChain, ConvertsBetweenTwoCodesetsThatOnlyMeetInUcs2) { runInChild("ConvertsAndClosesBothHalves"); }
TEST_F(UniversalChain, MissingHalfLeavesNothingOpen) { runInChild("MissingHalfLeavesNothingOpen"); }
TEST_F(UniversalChain, SourceByteWithoutUcs2Form) { runInChild("SourceByteWithoutUcs2Form"); }
TEST_F(UniversalChain, ResumesAfterFullOutputAtEverySize) { runInChild("ResumesAfterFullOutputAtEverySize"); }
TEST_F(UniversalChain, TargetCharacterWithoutForm) { runInChild("TargetCharacterWithoutForm"); }
TEST_F(UniversalChain, BufferGrowsOnlyPastItsCapacity) { runInChild("BufferGrowsOnlyPastItsCapacity"); }
TEST_F(UniversalChain, RefusesInputsWhoseBufferWouldNotFit) { runInChild("RefusesInputsWhoseBufferWouldNotFit"); }
TEST_F(UniversalChain, FailedGrowthIsNotUsedLater) { runInChild("FailedGrowthIsNotUsedLater"); }
TEST_F(UniversalChain, EveryAllocationOfTheOpenMayFail) { runInChild("EveryAllocationOfTheOpenMayFail"); }
TEST_F(UniversalChain, ModifierTravelsToTheSecondHalf) { runInChild("ModifierTravelsToTheSecondHalf"); }
TEST_F(UniversalChain, FailingInnerCloseStillReleasesEverything) {
    runInChild("FailingInnerCloseStillReleasesEverything");
}

TEST(UniversalChild, ConvertsAndClosesBothHalves) {
    CORVID_CHILD_ONLY();
    const long liveBefore = liveOutsideTheListCache();
    IconvHandle cd = iconvOpen("BETA", "alpha");
    ASSERT_NE(cd, ICONV_INVALID_HANDLE) << iconvError();
    EXPECT_EQ(bridgeLiveDescriptors(), 2);

    errno = 7; // a successful call leaves the caller's error number as it was
    const Call call = convert(cd, "caf\xE9 au lait", 12);
    EXPECT_EQ(call.result, 0);
    EXPECT_EQ(call.error, 7);
    EXPECT_EQ(call.output, "cafe au lait");
    EXPECT_EQ(call.inputLeft, 0u);

    char **nullInput = nullptr;
    std::uint32_t left = 5;
    EXPECT_EQ(iConv(cd, nullInput, &left, nullptr, &left), 0);

    EXPECT_EQ(iconvClose(cd), 0);
    EXPECT_EQ(bridgeLiveDescriptors(), 0);
    EXPECT_EQ(liveOutsideTheListCache(), liveBefore);
}

TEST(UniversalChild, MissingHalfLeavesNothingOpen) {
    CORVID_CHILD_ONLY();
    const long liveBefore = liveOutsideTheListCache();
    for (const auto &[to, from] : {std::pair{"BETA", "GAMMA"}, std::pair{"GAMMA", "ALPHA"}}) {
        SCOPED_TRACE(std::string(from) + " to " + to);
        EXPECT_EQ(iconvOpen(to, from), ICONV_INVALID_HANDLE);
        EXPECT_EQ(iconvError(), ICONV_EINVAL);
        EXPECT_EQ(bridgeLiveDescriptors(), 0);
        EXPECT_EQ(liveOutsideTheListCache(), liveBefore);
    }
}

TEST(UniversalChild, SourceByteWithoutUcs2Form) {
    CORVID_CHILD_ONLY();
    IconvHandle cd = iconvOpen("BETA", "ALPHA");
    ASSERT_NE(cd, ICONV_INVALID_HANDLE);
    // Everything before the byte reaches the output; the input stops at it.
    const Call call = convert(cd, "ab\xFF" "cd", 5);
    EXPECT_EQ(call.result, -1);
    EXPECT_EQ(call.error, ICONV_EILSEQ);
    EXPECT_EQ(call.output, "ab");
    EXPECT_EQ(call.inputLeft, 3u);
    EXPECT_EQ(iconvClose(cd), 0);
}

// Converts `input` through output buffers of `space` bytes, resuming after
// every E2BIG, and returns everything written.
std::string convertInSteps(IconvHandle cd, const std::string &input, std::uint32_t space) {
    std::string copy = input;
    char *in = copy.data();
    std::uint32_t inLeft = static_cast<std::uint32_t>(copy.size());
    std::string written;
    std::string chunk(space, '\0');
    for (int calls = 0; calls < 1'000'000; ++calls) {
        char *out = chunk.data();
        std::uint32_t outLeft = space;
        const std::int32_t result = iConv(cd, &in, &inLeft, &out, &outLeft);
        written.append(chunk.data(), space - outLeft);
        if (result != -1) {
            EXPECT_EQ(inLeft, 0u);
            return written;
        }
        EXPECT_EQ(iconvError(), ICONV_E2BIG) << "space " << space;
        if (iconvError() != ICONV_E2BIG) {
            break;
        }
    }
    ADD_FAILURE() << "no end of input with space " << space;
    return written;
}

TEST(UniversalChild, ResumesAfterFullOutputAtEverySize) {
    CORVID_CHILD_ONLY();
    IconvHandle cd = iconvOpen("BETA", "ALPHA");
    ASSERT_NE(cd, ICONV_INVALID_HANDLE);
    const std::string text = convertibleText(10'000, 1);
    const std::string expected = asBeta(text);
    // Every character must reach the output exactly once, whatever the size
    // of the caller's buffer, including sizes around the intermediate buffer.
    for (std::uint32_t space = 1; space <= 70; ++space) {
        ASSERT_EQ(convertInSteps(cd, text, space), expected) << "space " << space;
    }
    for (const std::uint32_t space : {127u, 1000u, 4095u, 4096u, 4097u, 8191u, 9999u, 10'000u}) {
        ASSERT_EQ(convertInSteps(cd, text, space), expected) << "space " << space;
    }
    EXPECT_EQ(iconvClose(cd), 0);
}

TEST(UniversalChild, TargetCharacterWithoutForm) {
    CORVID_CHILD_ONLY();
    IconvHandle cd = iconvOpen("BETA", "ALPHA");
    ASSERT_NE(cd, ICONV_INVALID_HANDLE);
    // U+00F0 has no BETA form: the second step stops there; the input is
    // rewound to that byte, and the same call again fails in the same place.
    const std::string input = "abc\xF0" "def";
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Call call = convert(cd, input, 16);
        EXPECT_EQ(call.result, -1);
        EXPECT_EQ(call.error, ICONV_EILSEQ);
        EXPECT_EQ(call.output, "abc");
        EXPECT_EQ(call.inputLeft, 4u);
    }
    // Past the byte, the rest converts once: nothing left pending repeats.
    const Call rest = convert(cd, "def", 16);
    EXPECT_EQ(rest.result, 0);
    EXPECT_EQ(rest.output, "def");
    EXPECT_EQ(iconvClose(cd), 0);
}

TEST(UniversalChild, BufferGrowsOnlyPastItsCapacity) {
    CORVID_CHILD_ONLY();
    IconvHandle cd = iconvOpen("BETA", "ALPHA");
    ASSERT_NE(cd, ICONV_INVALID_HANDLE);
    const auto allocationsDuring = [&](std::size_t length) {
        const std::string text = convertibleText(length, static_cast<unsigned>(length));
        const long before = platform::faults::allocationsMade();
        const Call call = convert(cd, text, static_cast<std::uint32_t>(length));
        EXPECT_EQ(call.result, 0);
        EXPECT_EQ(call.output, asBeta(text));
        return platform::faults::allocationsMade() - before;
    };
    EXPECT_EQ(allocationsDuring(4096), 0) << "4096 bytes fit the first buffer";
    EXPECT_EQ(allocationsDuring(4097), 1) << "one byte more replaces it";
    EXPECT_EQ(allocationsDuring(4097), 0) << "the same size again reuses it";
    EXPECT_EQ(allocationsDuring(100), 0) << "the buffer never shrinks";
    EXPECT_EQ(iconvClose(cd), 0);
}

TEST(UniversalChild, RefusesInputsWhoseBufferWouldNotFit) {
    CORVID_CHILD_ONLY();
    IconvHandle cd = iconvOpen("BETA", "ALPHA");
    ASSERT_NE(cd, ICONV_INVALID_HANDLE);
    // Twice 2^31 does not fit a 32-bit size: refused before any input is read.
    char input[4] = {'a', 'b', 'c', 'd'};
    char output[4];
    for (const std::uint32_t count : {0x80000000u, 0xFFFFFFFFu}) {
        char *in = input;
        char *out = output;
        std::uint32_t inLeft = count;
        std::uint32_t outLeft = sizeof output;
        EXPECT_EQ(iConv(cd, &in, &inLeft, &out, &outLeft), -1);
        EXPECT_EQ(iconvError(), ICONV_ENOMEM);
        EXPECT_EQ(in, input);
        EXPECT_EQ(inLeft, count);
        EXPECT_EQ(outLeft, sizeof output);
    }
    EXPECT_EQ(convert(cd, "ok", 2).output, "ok");
    EXPECT_EQ(iconvClose(cd), 0);
}

TEST(UniversalChild, FailedGrowthIsNotUsedLater) {
    CORVID_CHILD_ONLY();
    const long liveBefore = liveOutsideTheListCache();
    IconvHandle cd = iconvOpen("BETA", "ALPHA");
    ASSERT_NE(cd, ICONV_INVALID_HANDLE);
    const std::string large = convertibleText(5000, 2);
    platform::faults::failAllocationAfter(0);
    const Call failed = convert(cd, large, 5000);
    platform::faults::failAllocationAfter(-1);
    EXPECT_EQ(failed.result, -1);
    EXPECT_EQ(failed.error, ICONV_ENOMEM);
    EXPECT_EQ(failed.inputLeft, 5000u);
    // The next calls, small or large, get a new buffer.
    EXPECT_EQ(convert(cd, "abc", 3).output, "abc");
    EXPECT_EQ(convert(cd, large, 5000).output, asBeta(large));
    EXPECT_EQ(iconvClose(cd), 0);
    EXPECT_EQ(liveOutsideTheListCache(), liveBefore);
}

TEST(UniversalChild, EveryAllocationOfTheOpenMayFail) {
    CORVID_CHILD_ONLY();
    const long liveBefore = liveOutsideTheListCache();
    bool opened = false;
    for (long allowed = 0; !opened && allowed < 200; ++allowed) {
        SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
        platform::faults::failAllocationAfter(allowed);
        IconvHandle cd = iconvOpen("BETA", "ALPHA");
        const bool delivered = platform::faults::allocationFailureDelivered();
        platform::faults::failAllocationAfter(-1);
        if (cd == ICONV_INVALID_HANDLE) {
            // ENOMEM, or EINVAL when the failure hid an alias list and with
            // it the bridge.
            const std::int32_t error = iconvError();
            EXPECT_TRUE(delivered);
            EXPECT_TRUE(error == ICONV_ENOMEM || error == ICONV_EINVAL) << error;
            EXPECT_EQ(bridgeLiveDescriptors(), 0);
            EXPECT_EQ(liveOutsideTheListCache(), liveBefore);
            continue;
        }
        // A failure the open could pass over (an alias list that did not
        // load) still gives a working descriptor.
        EXPECT_EQ(convert(cd, "abc", 3).output, "abc");
        EXPECT_EQ(iconvClose(cd), 0);
        EXPECT_EQ(liveOutsideTheListCache(), liveBefore);
        opened = !delivered;
    }
    EXPECT_TRUE(opened);
}

TEST(UniversalChild, ModifierTravelsToTheSecondHalf) {
    CORVID_CHILD_ONLY();
    // The bridge takes no modifier, so the second half's open refuses it.
    EXPECT_EQ(iconvOpen("BETA@strict", "ALPHA"), ICONV_INVALID_HANDLE);
    EXPECT_EQ(iconvError(), ICONV_EINVAL);
    EXPECT_EQ(bridgeLiveDescriptors(), 0);
}

// The second half closes first. Whichever inner close fails, the other half,
// the buffer and the descriptor are still released, and the close reports
// the failing close's error number.
TEST(UniversalChild, FailingInnerCloseStillReleasesEverything) {
    CORVID_CHILD_ONLY();
    constexpr int closeError = 77;
    const long liveBefore = liveOutsideTheListCache();
    for (const long failing : {1L, 2L}) {
        SCOPED_TRACE(failing == 1 ? "the second half's close fails" : "both closes fail");
        IconvHandle cd = iconvOpen("BETA", "ALPHA");
        ASSERT_NE(cd, ICONV_INVALID_HANDLE) << iconvError();
        EXPECT_EQ(convert(cd, "caf\xE9", 4).output, "cafe");
        failNextBridgeCloses(failing, closeError);
        EXPECT_EQ(iconvClose(cd), -1);
        EXPECT_EQ(iconvError(), closeError);
        failNextBridgeCloses(0, 0);
        EXPECT_EQ(bridgeLiveDescriptors(), 0);
        EXPECT_EQ(liveOutsideTheListCache(), liveBefore);
    }
}

} // namespace
} // namespace corvid::test
