// The one rule every family's kernel choice follows (kernels/kernel_choice.hpp),
// on a list of its own: the setting may pick any entry the CPU runs; an
// empty, unknown or unrunnable name gives the first entry that runs.
#include <bit>
#include <cstdint>
#include <string_view>

#include <gtest/gtest.h>

#include "kernels/kernel_choice.hpp"

namespace corvid::test {
namespace {

using kernels::CpuFeature;

constexpr kernels::KernelEntry<int> list[] = {
    {"wide", CpuFeature::avx512bw | CpuFeature::avx512vl, 1},
    {"narrow", CpuFeature::avx2, 2},
    {"portable", CpuFeature::littleEndian, 3},
    {"plain", 0, 4},
};
static_assert(kernels::isWellOrdered(list));

constexpr kernels::KernelEntry<int> plainNotLast[] = {{"plain", 0, 1}, {"portable", 0, 2}};
constexpr kernels::KernelEntry<int> plainNeedsSomething[] = {{"plain", CpuFeature::avx2, 1}};
constexpr kernels::KernelEntry<int> nameTwice[] = {{"avx2", CpuFeature::avx2, 1}, {"avx2", 0, 2}, {"plain", 0, 3}};
static_assert(!kernels::isWellOrdered(plainNotLast));
static_assert(!kernels::isWellOrdered(plainNeedsSomething));
static_assert(!kernels::isWellOrdered(nameTwice));

constexpr std::uint32_t everything = ~std::uint32_t{0};
constexpr std::uint32_t avx2Only = CpuFeature::avx2 | CpuFeature::littleEndian;
constexpr std::uint32_t avx512bwWithoutVl = CpuFeature::avx512bw | CpuFeature::avx2;

struct ChoiceCase {
    std::string_view setting;
    std::uint32_t features;
    std::string_view chosen;
};

constexpr ChoiceCase cases[] = {
    {"", everything, "wide"},
    {"", avx2Only, "narrow"},
    {"", avx512bwWithoutVl, "narrow"},        // every needed feature, not just one
    {"", 0, "plain"},                         // nothing at all: the loop that needs nothing
    {"plain", everything, "plain"},
    {"portable", everything, "portable"},     // a weaker entry than the normal choice
    {"narrow", avx2Only, "narrow"},
    {"wide", avx2Only, "narrow"},             // named, but not runnable here: the normal choice
    {"wide", 0, "plain"},
    {"no-such-kernel", everything, "wide"},   // unknown: the normal choice
    {"WIDE", everything, "wide"},             // names are matched exactly
    {"narrow ", avx2Only, "narrow"},
    {"plai", avx2Only, "narrow"},             // a prefix is no name
};

TEST(KernelChoiceRule, FollowsTheSettingWhereTheCpuRunsTheNamedKernel) {
    for (const ChoiceCase &row : cases) {
        EXPECT_EQ(row.chosen, kernels::chooseKernel(list, row.setting, row.features).name)
            << "setting \"" << row.setting << "\", features " << row.features;
    }
}

TEST(KernelChoiceRule, ListsTheEntriesTheCpuRunsInTheListsOrder) {
    const kernels::KernelList<int> running = kernels::kernelsThatRun(list, avx2Only);
    ASSERT_EQ(3u, running.count);
    EXPECT_STREQ("narrow", running.entries[0].name);
    EXPECT_STREQ("portable", running.entries[1].name);
    EXPECT_STREQ("plain", running.back().name);
    EXPECT_EQ(4, running.back().kernels);
}

TEST(KernelChoiceRule, ProbesTheByteOrderOfTheHost) {
    EXPECT_EQ(std::endian::native == std::endian::little, (kernels::cpuFeatures() & CpuFeature::littleEndian) != 0);
#if !defined(__x86_64__)
    EXPECT_EQ(0u, kernels::cpuFeatures() & ~std::uint32_t{CpuFeature::littleEndian}) << "vector kernels are x86-64 only";
#endif
}

} // namespace
} // namespace corvid::test
