// corvid_kernel_bench: every table kernel this CPU can run, plain and with
// markers, on the same random text at a few sizes, as GB/s and as a
// multiple of the plain loop. The first kernel of each list is the one the
// library chose for this process.
//
//   corvid_kernel_bench [--quick]
#include <cstdio>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

#include "converters/table_kernels.hpp"
#include "harness.hpp"

namespace corvid::bench {
namespace {

constexpr std::size_t sizes[] = {256, 4u << 10, 64u << 10, 1u << 20};

std::vector<std::uint8_t> randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(n);
    for (std::uint8_t &byte : bytes) {
        byte = static_cast<std::uint8_t>(random() & 0xFF);
    }
    return bytes;
}

void printHeader(const char *title) {
    std::printf("\n%-28s", title);
    for (const std::size_t size : sizes) {
        std::printf("%13zu B%5s", size, "");
    }
    std::printf("\n");
}

// The loop `loop` of every table kernel entry this CPU runs.
template <class Kernel, class Run>
void measureAll(const char *title, Kernel TableKernels::*loop, Run run, const HarnessSettings &settings) {
    const kernels::KernelList<TableKernels> running = tableKernelsThatRun();
    std::vector<std::vector<double>> rates;
    for (const kernels::KernelEntry<TableKernels> &entry : running) {
        std::vector<double> &row = rates.emplace_back();
        for (const std::size_t size : sizes) {
            row.push_back(static_cast<double>(size) / run(entry.kernels.*loop, size, settings) / 1e9);
        }
    }
    const std::vector<double> *plainLoop = &rates.back(); // "plain" is last
    printHeader(title);
    for (std::size_t k = 0; k < running.count; ++k) {
        std::printf("%-28s", running.entries[k].name);
        for (std::size_t i = 0; i < std::size(sizes); ++i) {
            std::printf("%8.2f GB/s %5.1fx", rates[k][i], rates[k][i] / (*plainLoop)[i]);
        }
        std::printf("\n");
    }
}

} // namespace
} // namespace corvid::bench

int main(int argc, char **argv) {
    using namespace corvid;
    using namespace corvid::bench;
    HarnessSettings settings;
    if (argc > 1 && std::string_view(argv[1]) == "--quick") {
        settings.samples = 3;
        settings.sampleSeconds = 0.002;
    }
    const std::vector<std::uint8_t> input = randomBytes(sizes[std::size(sizes) - 1], 1);
    std::vector<std::uint8_t> output(input.size());
    TableImage table{};
    table.tableType = markedTableType;
    table.invalidFlag = 1;
    table.substituteFlag = 1;
    table.invalidMarker = 0xEE;
    table.substituteMarker = 0xEF;
    table.substituteByte = '?';
    const std::vector<std::uint8_t> map = randomBytes(256, 2);
    for (int b = 0; b < 256; ++b) {
        // No byte is invalid; about one in 128 is substituted.
        table.byteMap[b] = map[b] == 0xEE ? 0x00 : map[b];
    }
    std::printf("Table kernels on random bytes; median of %d samples; descriptors of this process run \"%s\" "
                "(multiples of the plain loop)\n",
                settings.samples, chosenTableKernels().name);
    measureAll(
        "Plain table", &TableKernels::plain,
        [&](PlainTableKernel kernel, std::size_t n, const HarnessSettings &s) {
            return timeRuns([&] { kernel(table.byteMap, input.data(), output.data(), n); }, s).median;
        },
        settings);
    measureAll(
        "Both markers in force", &TableKernels::marked,
        [&](MarkedTableKernel kernel, std::size_t n, const HarnessSettings &s) {
            return timeRuns(
                       [&] {
                           if (kernel(table, input.data(), output.data(), n).converted != n) {
                               std::fprintf(stderr, "corvid_kernel_bench: a kernel stopped early\n");
                               std::exit(2);
                           }
                       },
                       s)
                .median;
        },
        settings);
    return 0;
}
