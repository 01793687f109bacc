/*
 * Times an open and close of one subject in two ways: repeatedly in this process, and once in each
 * of several fresh processes. For the second, the program is started again with --first-open and
 * the subject's key, and the seconds it prints are read back from its output.
 */
#include "open_cost.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "child_process.hpp"
#include "failure.hpp"

namespace corvid::bench {

double steadyOpenAndClose(const OpenSubject &subject, const HarnessSettings &settings) {
    return timeRuns([&] { subject.close(subject.open()); }, settings).median;
}

int runFirstOpenProbe(const OpenSubject &subject) {
    using Clock = std::chrono::steady_clock;
    // Must precede any other open in this process, or caches would already be filled.
    const Clock::time_point start = Clock::now();
    subject.close(subject.open());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%.9e\n", seconds);
    return 0;
}

double firstOpenAndClose(const std::string &self, const OpenSubject &subject, int processes) {
    std::vector<double> seconds;
    for (int i = 0; i < processes; ++i) {
        const ChildResult child = runChild({self, "--first-open", subject.key}, {}, true);
        char *end = nullptr;
        const double value = std::strtod(child.output.c_str(), &end);
        // An end still at the start means strtod found no number.
        if (child.exitCode != 0 || end == child.output.c_str()) {
            fail(std::string("the first-open probe of ") + subject.key + " failed");
        }
        seconds.push_back(value);
    }
    return medianOf(seconds);
}

} // namespace corvid::bench
