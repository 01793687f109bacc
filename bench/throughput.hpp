// Throughput of one conversion over buffers of several sizes: each size
// converted once and checked against the expected bytes, then timed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "conversions.hpp"
#include "harness.hpp"

namespace corvid::bench {

// One buffer to convert, the bytes that must come out, and the output room.
struct Workload {
    std::vector<std::uint8_t> input;
    std::vector<std::uint8_t> expected;
    std::size_t outputSpace = 0;
};

struct ThroughputPoint {
    std::size_t bytes = 0; // input bytes per run
    Timing timing;
    double gigabytesPerSecond() const { return static_cast<double>(bytes) / timing.median / 1e9; }
};

struct Series {
    std::string label;
    std::vector<ThroughputPoint> points; // one per workload, in order
};

Series measureSeries(const std::string &label, Conversion &conversion, const std::vector<Workload> &workloads,
                     const HarnessSettings &settings);

} // namespace corvid::bench
