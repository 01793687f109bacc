// The UTF-8 module's exec operations in both directions, for every fast
// path this CPU runs, held call by call against the plain per-character
// loop, with the text cut anywhere and any output room.
//
// Input: flags, room (2 bytes), cut count, the cuts, then the text. Flag
// bit 0 encodes (UCS-2 -> UTF-8) instead of decoding.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "exec_caller.hpp"
#include "utf8_kernels.hpp"

namespace {

constexpr std::size_t headerSize = 4;
constexpr std::size_t mostCuts = 8;
constexpr std::size_t largestRoom = 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < headerSize) {
        return 0;
    }
    const bool encode = (data[0] & 1) != 0;
    const std::size_t room = (data[1] | data[2] << 8) % (largestRoom + 1);
    const std::size_t cutCount = std::min<std::size_t>(data[3] % (mostCuts + 1), size - headerSize);
    const std::span<const std::uint8_t> cuts(data + headerSize, cutCount);
    const std::span<const std::uint8_t> text(data + headerSize + cutCount, size - headerSize - cutCount);
    const std::vector<std::size_t> pieceEnds = corvid::fuzz::pieceEndsFrom(cuts, text.size());
    const corvid::fuzz::CallerPlan plan{text, pieceEnds, room, encode ? 2u : 1u};

    // The module keeps nothing in its descriptors but the header.
    ConversionDescriptor descriptor{};
    const auto execOf = [&](const corvid::bundled::Utf8Execs &entry) { return encode ? entry.encode : entry.decode; };
    // Every entry this CPU runs, the plain loop last: the reference.
    const auto running = corvid::bundled::utf8ExecsThatRun();
    const auto expected = corvid::fuzz::runCaller(execOf(running.back().kernels), &descriptor, plan);
    for (const auto &entry : running) {
        if (&entry != &running.back()) {
            fuzzCheck(corvid::fuzz::runCaller(execOf(entry.kernels), &descriptor, plan) == expected,
                      "a fast path's calls differ from the plain loop's");
        }
    }
    return 0;
}
