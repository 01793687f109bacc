/*
 * Times a function in batches and reports seconds per run. timeRuns runs it once untimed, doubles
 * the batch until it is long enough, then keeps that count for the samples.
 */
#include "harness.hpp"

#include <algorithm>
#include <chrono>

namespace corvid::bench {
namespace {

using Clock = std::chrono::steady_clock;

double secondsFor(const std::function<void()> &run, long runs) {
    const Clock::time_point start = Clock::now();
    for (long i = 0; i < runs; ++i) {
        run();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

double medianOf(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // For an even count the two middle values are averaged: 1, 2, 4, 8 gives 3.
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

Timing timeRuns(const std::function<void()> &run, const HarnessSettings &settings) {
    run(); // warm-up: first-touch page faults, caches, lazy binding
    long runs = 1;
    // For a 20 ms target and 3 ms runs, batches of 1, 2 and 4 take 3, 6 and 12 ms, and 4 is kept.
    // The cap ends the doubling for a run too short to measure.
    while (secondsFor(run, runs) < settings.sampleSeconds / 2 && runs < (1L << 40)) {
        runs *= 2;
    }
    std::vector<double> perRun;
    // At least one sample is taken, since min_element's result is dereferenced below.
    for (int sample = 0; sample < std::max(1, settings.samples); ++sample) {
        perRun.push_back(secondsFor(run, runs) / static_cast<double>(runs));
    }
    Timing timing;
    timing.median = medianOf(perRun);
    timing.fastest = *std::min_element(perRun.begin(), perRun.end());
    timing.slowest = *std::max_element(perRun.begin(), perRun.end());
    timing.runsPerSample = runs;
    return timing;
}

} // namespace corvid::bench
