/*
 * Draws throughput series as an SVG line chart, built up as one string. A first pass over the
 * points finds the range of rates and the longest series; these fix a logarithmic y axis of whole
 * decades and evenly spaced x positions. Grid, frame, lines and legend are then appended in
 * painting order, with small helpers formatting numbers and escaping text.
 */
#include "svg_chart.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace corvid::bench {
namespace {

// All in SVG user units, where y grows downwards, so plotBottom is the larger value. The space
// right of plotRight holds the legend.
constexpr double width = 800;
constexpr double height = 470;
constexpr double plotLeft = 80;
constexpr double plotRight = 560;
constexpr double plotTop = 70;
constexpr double plotBottom = 400;

// An empty dash gives a solid line. Styles go by position in the series list, so the dashed grey
// falls to the first series.
struct Style {
    const char *colour;
    const char *dash;
};

// Ours in blues, the others in colours of their own, memcpy as a grey floor.
constexpr Style styles[] = {
    {"#7f7f7f", "6 4"}, {"#08519c", ""}, {"#6baed6", ""}, {"#e6550d", ""}, {"#31a354", ""}, {"#756bb1", ""},
};

// Works character by character, so the & of an entity just written is not escaped again.
std::string escaped(const std::string &text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Shifts drop the remainder: 65536 gives "64 KiB", but 1536 gives "1 KiB". Exact labels need whole
// multiples.
std::string sizeLabel(std::size_t bytes) {
    if (bytes >= (1u << 20)) {
        return std::to_string(bytes >> 20) + " MiB";
    }
    if (bytes >= (1u << 10)) {
        return std::to_string(bytes >> 10) + " KiB";
    }
    return std::to_string(bytes) + " B";
}

// Below 1, two significant digits keep 0.05 from being rounded to "0"; from 1 upwards whole
// numbers are enough.
std::string rateLabel(double value) {
    char text[32];
    std::snprintf(text, sizeof text, value < 1 ? "%.2g" : "%.0f", value);
    return text;
}

// Only `text` is escaped. `extra` goes into the tag as it stands and must be well-formed
// attributes.
std::string textAt(double x, double y, const std::string &text, const char *extra = "") {
    return "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" " + extra + ">" + escaped(text) + "</text>\n";
}

} // namespace

std::string throughputChartSvg(const ChartText &text, const std::vector<Series> &series) {
    // Starts above any real rate, so that the first point replaces it.
    double lowest = 1e30;
    double highest = 0;
    std::size_t pointCount = 0;
    for (const Series &line : series) {
        pointCount = std::max(pointCount, line.points.size());
        for (const ThroughputPoint &point : line.points) {
            lowest = std::min(lowest, point.gigabytesPerSecond());
            highest = std::max(highest, point.gigabytesPerSecond());
        }
    }
    // With no points or no positive rate there is no logarithm to scale by, so an empty but valid
    // SVG is returned.
    if (pointCount == 0 || highest <= 0) {
        return "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n";
    }
    // Widens the range to whole decades: rates from 0.3 to 45 give -1 and 2, an axis from 0.1 to
    // 100.
    const double decadeLow = std::floor(std::log10(lowest));
    const double decadeHigh = std::ceil(std::log10(highest));
    auto yOf = [&](double rate) {
        // On that axis a rate of 1 has a share of 1/3 and lies at y = 400 - 330/3 = 290. The
        // minimum of 1.0 avoids a division by zero when all rates equal the same power of ten.
        const double share = (std::log10(rate) - decadeLow) / std::max(1.0, decadeHigh - decadeLow);
        return plotBottom - share * (plotBottom - plotTop);
    };
    // Points are spaced by index, not by size, with a margin of 20 at both ends: of five points,
    // index 2 lies at 100 + 2 * 110 = 320. A single point is centred, which also avoids dividing
    // by zero.
    auto xOf = [&](std::size_t index) {
        return pointCount == 1
                   ? (plotLeft + plotRight) / 2
                   : plotLeft + 20 +
                         static_cast<double>(index) * (plotRight - plotLeft - 40) / static_cast<double>(pointCount - 1);
    };

    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\"" +
                      number(height) + "\" viewBox=\"0 0 " + number(width) + " " + number(height) +
                      "\" font-family=\"Helvetica, Arial, sans-serif\" font-size=\"12\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += textAt(plotLeft, 28, text.title, "font-size=\"16\" font-weight=\"bold\"");
    svg += textAt(plotLeft, 48, text.subtitle, "fill=\"#555\"");

    // Grid: a line at 1, 2 and 5 of every decade, each labelled.
    for (double decade = decadeLow; decade <= decadeHigh; ++decade) {
        for (const double step : {1.0, 2.0, 5.0}) {
            const double rate = step * std::pow(10.0, decade);
            // Ends the grid at the top of the axis: in the last decade only step 1 is drawn. The
            // tolerance keeps rounding in log10 from dropping that top line.
            if (std::log10(rate) > decadeHigh + 1e-9) {
                break;
            }
            const double y = yOf(rate);
            svg += "<line x1=\"" + number(plotLeft) + "\" x2=\"" + number(plotRight) + "\" y1=\"" + number(y) +
                   "\" y2=\"" + number(y) + "\" stroke=\"" + (step == 1.0 ? "#ccc" : "#eee") + "\"/>\n";
            svg += textAt(plotLeft - 8, y + 4, rateLabel(rate), "text-anchor=\"end\" fill=\"#444\"");
        }
    }
    // Not empty here, since some series had a point. The size labels come from the first series
    // alone, so the others must hold the same sizes in the same order.
    const Series &sizes = series.front();
    for (std::size_t i = 0; i < sizes.points.size(); ++i) {
        const double x = xOf(i);
        svg += "<line x1=\"" + number(x) + "\" x2=\"" + number(x) + "\" y1=\"" + number(plotTop) + "\" y2=\"" +
               number(plotBottom) + "\" stroke=\"#eee\"/>\n";
        svg += textAt(x, plotBottom + 18, sizeLabel(sizes.points[i].bytes), "text-anchor=\"middle\" fill=\"#444\"");
    }
    svg += "<rect x=\"" + number(plotLeft) + "\" y=\"" + number(plotTop) + "\" width=\"" +
           number(plotRight - plotLeft) + "\" height=\"" + number(plotBottom - plotTop) +
           "\" fill=\"none\" stroke=\"#888\"/>\n";
    svg += textAt((plotLeft + plotRight) / 2, plotBottom + 40, "buffer size (input bytes per call)",
                  "text-anchor=\"middle\"");
    // Written out directly because this label is rotated about its own position, (22, 235), while
    // textAt only places upright text.
    svg += "<text transform=\"translate(22 " + number((plotTop + plotBottom) / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">GB/s of input, logarithmic</text>\n";

    for (std::size_t s = 0; s < series.size(); ++s) {
        // The modulo keeps the index in range; beyond the sixth series the styles repeat.
        const Style &style = styles[s % std::size(styles)];
        std::string points;
        for (std::size_t i = 0; i < series[s].points.size(); ++i) {
            points += number(xOf(i)) + "," + number(yOf(series[s].points[i].gigabytesPerSecond())) + " ";
        }
        svg += "<polyline fill=\"none\" stroke-width=\"2.5\" stroke=\"" + std::string(style.colour) +
               "\" stroke-dasharray=\"" + style.dash + "\" points=\"" + points + "\"/>\n";
        for (std::size_t i = 0; i < series[s].points.size(); ++i) {
            svg += "<circle r=\"3.5\" fill=\"" + std::string(style.colour) + "\" cx=\"" + number(xOf(i)) + "\" cy=\"" +
                   number(yOf(series[s].points[i].gigabytesPerSecond())) + "\"/>\n";
        }
        // One legend row per series, 24 units apart: y = 80, 104, 128 and so on.
        const double legendY = plotTop + 10 + 24 * static_cast<double>(s);
        svg += "<line x1=\"" + number(plotRight + 20) + "\" x2=\"" + number(plotRight + 48) + "\" y1=\"" +
               number(legendY) + "\" y2=\"" + number(legendY) + "\" stroke-width=\"2.5\" stroke=\"" + style.colour +
               "\" stroke-dasharray=\"" + style.dash + "\"/>\n";
        svg += textAt(plotRight + 56, legendY + 4, series[s].label);
    }
    svg += "</svg>\n";
    return svg;
}

} // namespace corvid::bench
