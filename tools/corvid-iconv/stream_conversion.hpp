// Converts a stream of any length through one open conversion, in constant
// memory: one input buffer and one output buffer, both allocated once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "byte_streams.hpp"
#include "corvid/iconv.h"

namespace corvid::tool {

// 64 KiB of input give at most 128 KiB of UCS-2 in a chain through UCS-2,
// and at most 192 KiB of UTF-8 from that: the output buffer takes one whole
// input buffer's worth in one call for every converter we ship.
inline constexpr std::size_t defaultInputBufferSize = 64 * 1024;
inline constexpr std::size_t defaultOutputBufferSize = 256 * 1024;

struct ConversionSettings {
    std::size_t inputBufferSize = defaultInputBufferSize;
    std::size_t outputBufferSize = defaultOutputBufferSize;
    bool skipInvalid = false; // -c: leave out bytes the converter refuses
};

enum class StreamOutcome {
    converted,         // all input converted (bytes may have been skipped)
    invalidInput,      // EILSEQ at `offset` (without skipInvalid)
    incompleteAtEnd,   // the input ends inside a character that begins at `offset`
    characterTooLong,  // a character at `offset` does not fit the whole input buffer
    outputTooSmall,    // the converter made no progress for want of output space
    conversionFailed,  // another error number from iConv, in `errorNumber`
    readFailed,        // the source says why
    writeFailed,       // the sink says why
};

struct StreamResult {
    StreamOutcome outcome = StreamOutcome::converted;
    std::uint64_t offset = 0;     // in the input, of the byte concerned
    bool haveByte = false;        // whether `byte` is known
    unsigned char byte = 0;       // the byte at `offset`
    std::int32_t errorNumber = 0; // iConv's, for conversionFailed
};

class StreamConverter {
public:
    StreamConverter(IconvHandle conversion, ByteSink &sink, ConversionSettings settings = {});

    // Converts the whole of `source` to the sink. Everything converted
    // before a failure has been written when this returns.
    StreamResult convert(ByteSource &source);

    // Bytes left out under skipInvalid, over all sources so far.
    std::uint64_t skippedBytes() const noexcept { return skippedBytes_; }

private:
    enum class BlockEnd { consumed, needMoreInput, stopped };

    BlockEnd convertBlock(std::size_t held, std::size_t &position, std::uint64_t blockOffset, StreamResult &result);
    bool flushOutput(char *outputEnd);
    bool resetConversion();

    IconvHandle conversion_;
    ByteSink &sink_;
    ConversionSettings settings_;
    std::vector<char> input_;
    std::vector<char> output_;
    std::uint64_t skippedBytes_ = 0;
    std::optional<std::uint64_t> leftOutAt_; // where the converter first left characters out itself
};

} // namespace corvid::tool
