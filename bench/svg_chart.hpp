// A line chart of throughput against buffer size, written as SVG by hand:
// both axes logarithmic, one line per series, a legend on the right.
#pragma once

#include <string>
#include <vector>

#include "throughput.hpp"

namespace corvid::bench {

struct ChartText {
    std::string title;
    std::string subtitle;
};

// Every series must have its points at the same sizes.
std::string throughputChartSvg(const ChartText &text, const std::vector<Series> &series);

} // namespace corvid::bench
