/*
 * Checks a conversion against reference bytes and then times it, workload by workload, collecting
 * one point per size. The checked call and the timed runs share one output buffer, so its
 * allocation stays out of the timing.
 */
#include "throughput.hpp"

#include <algorithm>

#include "failure.hpp"

namespace corvid::bench {

Series measureSeries(const std::string &label, Conversion &conversion, const std::vector<Workload> &workloads,
                     const HarnessSettings &settings) {
    Series series{label, {}};
    for (const Workload &workload : workloads) {
        // Exactly the room the case allows, so that a conversion writing
        // beyond it would fail rather than be timed.
        std::vector<std::uint8_t> output(workload.outputSpace);
        const std::size_t produced =
            conversion.convert(workload.input.data(), workload.input.size(), output.data(), output.size());
        // The length is compared first, so bytes the conversion did not report as written cannot
        // pass for output.
        if (produced != workload.expected.size() ||
            !std::equal(workload.expected.begin(), workload.expected.end(), output.begin())) {
            fail(label + ": the output of " + std::to_string(workload.input.size()) +
                 " bytes differs from the reference");
        }
        const Timing timing = timeRuns(
            [&] { conversion.convert(workload.input.data(), workload.input.size(), output.data(), output.size()); },
            settings);
        series.points.push_back({workload.input.size(), timing});
    }
    return series;
}

} // namespace corvid::bench
