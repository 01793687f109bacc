// The single-byte module's exec operations in both directions, for every
// codeset and every bulk kernel this CPU runs, held call by call against
// the plain per-character loop (the kernel list's last entry), with the
// text cut anywhere and any output room.
//
// Input: codeset (2 bytes), flags, room (2 bytes), cut count, the cuts,
// then the text. Flag bit 0 encodes (UCS-2 -> codeset) instead of
// decoding; bit 1 first reads the text as the codeset's own bytes and
// turns it into UCS-2, so that encoding sees mostly characters it can write.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "exec_caller.hpp"
#include "singlebyte_exec.hpp"
#include "singlebyte_kernels.hpp"

namespace {

using corvid::bundled::SingleByteCodeset;
using corvid::bundled::SingleByteDescriptor;
using corvid::bundled::SingleByteKernels;

constexpr std::size_t headerSize = 6;
constexpr std::size_t mostCuts = 8;
constexpr std::size_t largestRoom = 1024;

// As the module's init builds one; only the codeset is read by exec.
SingleByteDescriptor descriptorFor(const SingleByteCodeset &codeset) {
    SingleByteDescriptor descriptor{};
    descriptor.base.header.kind = CORVID_CONVERTER_KIND;
    descriptor.base.header.magic = CORVID_CONVERTER_MAGIC;
    descriptor.base.header.version = CORVID_CONVERTER_VERSION;
    descriptor.base.header.size = sizeof(ConverterHeader);
    descriptor.codeset = &codeset;
    return descriptor;
}

std::vector<std::uint8_t> asUcs2(const SingleByteCodeset &codeset, std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> text;
    for (const std::uint8_t byte : bytes) {
        const std::uint16_t character = codeset.toUcs2[byte];
        text.push_back(static_cast<std::uint8_t>(character & 0xFF));
        text.push_back(static_cast<std::uint8_t>(character >> 8));
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < headerSize) {
        return 0;
    }
    const SingleByteCodeset &codeset =
        corvid::bundled::singleByteCodesets[(data[0] | data[1] << 8) % corvid::bundled::singleByteCodesetCount];
    const bool encode = (data[2] & 1) != 0;
    const bool fromCodesetBytes = (data[2] & 2) != 0;
    const std::size_t room = (data[3] | data[4] << 8) % (largestRoom + 1);
    const std::size_t cutCount = std::min<std::size_t>(data[5] % (mostCuts + 1), size - headerSize);
    const std::span<const std::uint8_t> cuts(data + headerSize, cutCount);
    const std::span<const std::uint8_t> rest(data + headerSize + cutCount, size - headerSize - cutCount);

    const std::vector<std::uint8_t> text =
        encode && fromCodesetBytes ? asUcs2(codeset, rest) : std::vector<std::uint8_t>(rest.begin(), rest.end());
    const std::vector<std::size_t> pieceEnds = corvid::fuzz::pieceEndsFrom(cuts, text.size());
    const corvid::fuzz::CallerPlan plan{text, pieceEnds, room, encode ? 2u : 1u};

    // Every entry this CPU runs, the plain loop last: the reference.
    const auto running = corvid::bundled::singleByteKernelsThatRun();
    SingleByteDescriptor descriptor = descriptorFor(codeset);
    const auto execOf = [&](const SingleByteKernels &entry) { return encode ? entry.encodeExec : entry.decodeExec; };
    const auto expected = corvid::fuzz::runCaller(execOf(running.back().kernels), &descriptor.base, plan);
    for (const auto &entry : running) {
        if (&entry != &running.back()) {
            fuzzCheck(corvid::fuzz::runCaller(execOf(entry.kernels), &descriptor.base, plan) == expected,
                      "a kernel's calls differ from the plain loop's");
        }
    }
    return 0;
}
