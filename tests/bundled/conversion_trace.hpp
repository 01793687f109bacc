// A whole text through a converter, error by error: where every refusal
// lies and what came out between them. Two converters agree on a text when
// their traces are equal.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "converters.hpp"

namespace corvid::bundled_test {

struct TraceStop {
    std::size_t position;
    Stop stop;
    bool operator==(const TraceStop &) const = default;
};

struct Trace {
    std::string output;
    std::vector<TraceStop> stops;
    bool operator==(const Trace &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Trace &trace);

// Converts `text` in calls of up to a kilobyte of input each: after EILSEQ
// the refused unit (`unitSize` bytes) is recorded and stepped over; EINVAL
// at the end of the text ends the trace. The output space is ample.
Trace traceText(Converter &converter, std::string_view text, std::size_t unitSize);

// The same text in separate calls of `pieceSize` bytes, so that no two
// pieces meet inside the converter.
Trace tracePieces(Converter &converter, std::string_view text, std::size_t pieceSize);

// Bytes as hex, for messages.
std::string hex(std::string_view bytes);

// A fixed seed per row, from its name (FNV-1a): the same text on every run.
std::uint32_t seedOf(std::string_view name);

} // namespace corvid::bundled_test
