// Repeated timing with medians. A run is first repeated until one sample
// lasts long enough for the clock to resolve it well; then several samples
// are taken and the median sample stands for the figure, so that a sample
// disturbed by another process moves it little.
#pragma once

#include <functional>
#include <vector>

namespace corvid::bench {

struct HarnessSettings {
    int samples = 11;
    double sampleSeconds = 0.02;
};

struct Timing {
    double median = 0;  // seconds per run
    double fastest = 0; // the quickest sample, per run
    double slowest = 0; // the slowest sample, per run
    long runsPerSample = 0;
};

Timing timeRuns(const std::function<void()> &run, const HarnessSettings &settings);

double medianOf(std::vector<double> values);

} // namespace corvid::bench
