// Every kernel on buffers that end right at an inaccessible page, or start
// right behind one: a vector load or store that reaches one byte outside
// the buffer faults here, masked or not, with or without a sanitizer.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "converters/table_kernels.hpp"
#include "guarded_bytes.hpp"
#include "kernel_params.hpp"

namespace corvid::test {
namespace {

// Both suites run each length from 0 through this bound, so short inputs, odd tails and longer
// runs are covered alike. For each length the plain loop first computes the expected output on
// ordinary vectors, then the kernel under test repeats the work on guarded buffers and must match
// it. A stray access ends the test by a fault, a wrong result by a failed comparison.
constexpr std::size_t longestInput = 300;
using Guard = GuardedBytes::Guard;
// Input and output take their placement from nested loops over this array, which gives four
// combinations per length.
constexpr Guard guards[] = {Guard::behind, Guard::inFront};

class PlainKernelAtGuards : public ::testing::TestWithParam<NamedTableKernel<PlainTableKernel>> {};
class MarkedKernelAtGuards : public ::testing::TestWithParam<NamedTableKernel<MarkedTableKernel>> {};

std::vector<std::uint8_t> randomBytes(std::mt19937 &random, std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    // Only the low eight bits of each draw are kept, so a fixed seed gives the same bytes on every
    // run.
    std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<std::uint8_t>(random() & 0xFF); });
    return bytes;
}

TEST_P(PlainKernelAtGuards, NeverTouchesABytePastEitherEnd) {
    const PlainTableKernel kernel = GetParam().kernel;
    const bool keepsAscii = GetParam().keepsAscii;
    std::mt19937 random(3);
    std::vector<std::uint8_t> map = randomBytes(random, 256);
    // The condition includes keepsAscii, so a kernel for any table keeps the fully random map,
    // while one that relies on ASCII mapping to itself gets that promise kept.
    for (unsigned byte = 0; keepsAscii && byte < 0x80; ++byte) {
        map[byte] = static_cast<std::uint8_t>(byte);
    }
    for (std::size_t n = 0; n <= longestInput; ++n) {
        std::vector<std::uint8_t> bytes = randomBytes(random, n);
        for (std::uint8_t &byte : bytes) {
            // With keepsAscii about one byte in sixteen is 0x80 or above: one draw in eight stays
            // unmasked, and half of those have the top bit set.
            byte = inputByte(random, keepsAscii);
        }
        std::vector<std::uint8_t> expected(n);
        translatePlain(map.data(), bytes.data(), expected.data(), n);
        for (const Guard inputGuard : guards) {
            GuardedBytes input(n, inputGuard);
            if (!input.usable()) {
                GTEST_SKIP() << "no page protection on this host";
            }
            for (const Guard outputGuard : guards) {
                std::copy(bytes.begin(), bytes.end(), input.data());
                GuardedBytes output(n, outputGuard);
                ASSERT_TRUE(output.usable());
                kernel(map.data(), input.data(), output.data(), n);
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(), output.data())) << "n " << n;
            }
            // The in-place run comes last because it overwrites the input that the runs above
            // read.
            kernel(map.data(), input.data(), input.data(), n);
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), input.data())) << "in place, n " << n;
        }
    }
}

TEST_P(MarkedKernelAtGuards, NeverTouchesABytePastEitherEnd) {
    const MarkedTableKernel kernel = GetParam().kernel;
    std::mt19937 random(4);
    TableImage table{};
    table.tableType = markedTableType;
    table.invalidFlag = 1;
    table.invalidMarker = 0xEE;
    table.substituteFlag = 1;
    table.substituteMarker = GetParam().keepsAscii ? 0xDE : 0x5E; // a table that keeps ASCII marks upper bytes
    table.substituteByte = '?';
    for (int b = 0; b < 256; ++b) {
        table.byteMap[b] = static_cast<std::uint8_t>(b); // 0xEE invalid, the substitute marker substituted
    }
    for (std::size_t n = 0; n <= longestInput; ++n) {
        std::vector<std::uint8_t> bytes = randomBytes(random, n);
        // The map is the identity, so 0xEE in the input is what yields the invalid marker.
        // Removing it here leaves the last byte as the one place where it can occur.
        std::replace(bytes.begin(), bytes.end(), std::uint8_t{0xEE}, std::uint8_t{0x00});
        // Half of the inputs end on an invalid byte, the rest have none.
        if (n > 0 && n % 2 == 0) {
            // The test for n > 0 keeps n - 1 from wrapping around on the empty input.
            bytes[n - 1] = 0xEE;
        }
        // Expected and actual output both start as zeros, so bytes left unwritten after an early
        // stop compare equal, and a nonzero byte stored there by the kernel alone shows up.
        std::vector<std::uint8_t> expected(n, 0);
        const MarkedRun reference = translateMarked(table, bytes.data(), expected.data(), n);
        for (const Guard inputGuard : guards) {
            GuardedBytes input(n, inputGuard);
            if (!input.usable()) {
                GTEST_SKIP() << "no page protection on this host";
            }
            std::copy(bytes.begin(), bytes.end(), input.data());
            for (const Guard outputGuard : guards) {
                GuardedBytes output(n, outputGuard);
                ASSERT_TRUE(output.usable());
                std::fill_n(output.data(), n, std::uint8_t{0});
                const MarkedRun run = kernel(table, input.data(), output.data(), n);
                ASSERT_EQ(reference.converted, run.converted) << "n " << n;
                ASSERT_EQ(reference.substituted, run.substituted) << "n " << n;
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(), output.data())) << "n " << n;
            }
        }
    }
}

// On a CPU that runs nothing but the plain loops the parameter list is empty, which GoogleTest
// would otherwise report as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PlainKernelAtGuards);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MarkedKernelAtGuards);
INSTANTIATE_TEST_SUITE_P(Available, PlainKernelAtGuards,
                         ::testing::ValuesIn(kernelsUnderTest(&TableKernels::plain, &TableKernels::plainKeepingAscii)),
                         kernelName<PlainTableKernel>);
INSTANTIATE_TEST_SUITE_P(Available, MarkedKernelAtGuards,
                         ::testing::ValuesIn(kernelsUnderTest(&TableKernels::marked, &TableKernels::markedKeepingAscii)),
                         kernelName<MarkedTableKernel>);

} // namespace
} // namespace corvid::test
