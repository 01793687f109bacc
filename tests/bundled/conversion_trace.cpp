#include "conversion_trace.hpp"

namespace corvid::bundled_test {
namespace {

// No bundled conversion writes more than three bytes for one input byte.
std::size_t ampleSpace(std::size_t inputSize) { return 4 * inputSize + 16; }

} // namespace

std::ostream &operator<<(std::ostream &out, const Trace &trace) {
    out << "output " << trace.output.size() << " bytes";
    const std::size_t shown = trace.stops.size() < 8 ? trace.stops.size() : 8;
    out << ", " << trace.stops.size() << " stops:";
    for (std::size_t i = 0; i < shown; ++i) {
        out << " " << stopName(trace.stops[i].stop) << "@" << trace.stops[i].position;
    }
    return out << (shown < trace.stops.size() ? " ..." : "");
}

Trace traceText(Converter &converter, std::string_view text, std::size_t unitSize) {
    // Calls see a window of the text, not all the rest: each call copies its
    // input into a buffer of its own, and a random text may stop thousands
    // of times. A window ending inside a character is no stop: the next call
    // starts at that character.
    constexpr std::size_t window = 1024;
    Trace trace;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::string_view piece = text.substr(position, window);
        const bool last = position + piece.size() == text.size();
        const Step step = converter.convert(piece, ampleSpace(piece.size()));
        trace.output += step.output;
        position += step.consumed;
        if (step.stop == Stop::none || (step.stop == Stop::incomplete && !last)) {
            continue;
        }
        trace.stops.push_back({position, step.stop});
        if (step.stop != Stop::illegal) {
            break;
        }
        position += unitSize;
    }
    return trace;
}

Trace tracePieces(Converter &converter, std::string_view text, std::size_t pieceSize) {
    Trace trace;
    for (std::size_t position = 0; position < text.size(); position += pieceSize) {
        const std::string_view piece = text.substr(position, pieceSize);
        const Step step = converter.convert(piece, ampleSpace(piece.size()));
        trace.output += step.output;
        if (step.stop != Stop::none) {
            trace.stops.push_back({position + step.consumed, step.stop});
        }
    }
    return trace;
}

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text.empty() ? "-" : text;
}

std::uint32_t seedOf(std::string_view name) {
    std::uint32_t hash = 2166136261u;
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return hash;
}

} // namespace corvid::bundled_test
