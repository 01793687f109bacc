#include "stream_conversion.hpp"

#include <cstring>

namespace corvid::tool {
namespace {

// iConv counts in 32 bits; the buffers never get near that.
std::uint32_t count32(std::size_t count) noexcept { return static_cast<std::uint32_t>(count); }

} // namespace

StreamConverter::StreamConverter(IconvHandle conversion, ByteSink &sink, ConversionSettings settings)
    : conversion_(conversion), sink_(sink), settings_(settings), input_(settings.inputBufferSize),
      output_(settings.outputBufferSize) {}

StreamResult StreamConverter::convert(ByteSource &source) {
    leftOutAt_.reset();
    std::size_t held = 0;         // bytes at the start of input_ still to convert
    std::uint64_t heldOffset = 0; // where input_[0] lies in the input
    bool atEnd = false;
    while (!atEnd || held > 0) {
        if (!atEnd) {
            const std::size_t room = input_.size() - held;
            const std::size_t got = source.read(input_.data() + held, room);
            held += got;
            atEnd = got < room;
        }
        std::size_t position = 0;
        StreamResult result;
        if (convertBlock(held, position, heldOffset, result) == BlockEnd::stopped) {
            return result;
        }
        // What was read before a failed read is converted and written first.
        if (source.failed()) {
            result.outcome = StreamOutcome::readFailed;
            result.offset = heldOffset + held;
            return result;
        }
        // The converter asked for more input: keep the unconverted tail, a
        // character begun at the end of this read, at the buffer's start.
        const std::size_t tail = held - position;
        if (tail > 0 && (atEnd || tail == input_.size())) {
            result.outcome = atEnd ? StreamOutcome::incompleteAtEnd : StreamOutcome::characterTooLong;
            result.offset = heldOffset + position;
            result.haveByte = true;
            result.byte = static_cast<unsigned char>(input_[position]);
            return result;
        }
        std::memmove(input_.data(), input_.data() + position, tail);
        heldOffset += position;
        held = tail;
    }
    StreamResult result;
    if (!resetConversion()) {
        result.outcome = StreamOutcome::writeFailed;
    } else if (leftOutAt_) {
        result.outcome = StreamOutcome::invalidInput;
        result.offset = *leftOutAt_;
    }
    return result;
}

// Runs iConv over input_[position, held) until the block is used up, the
// converter needs more input, or the conversion stops.
StreamConverter::BlockEnd StreamConverter::convertBlock(std::size_t held, std::size_t &position,
                                                        std::uint64_t blockOffset, StreamResult &result) {
    while (position < held) {
        char *in = input_.data() + position;
        std::uint32_t inLeft = count32(held - position);
        char *out = output_.data();
        std::uint32_t outLeft = count32(output_.size());
        const std::int32_t converted = iConv(conversion_, &in, &inLeft, &out, &outLeft);
        const std::int32_t errorNumber = iconvError();
        const auto consumed = static_cast<std::size_t>(in - (input_.data() + position));
        const bool produced = out != output_.data();
        // Whatever was converted goes out first, also before a failure is reported.
        if (!flushOutput(out)) {
            result.outcome = StreamOutcome::writeFailed;
            return BlockEnd::stopped;
        }
        position += consumed;
        if (converted != -1) {
            if (inLeft != 0 && consumed == 0) {
                return BlockEnd::needMoreInput; // a converter that waits for more without saying EINVAL
            }
            continue;
        }
        switch (errorNumber) {
        case ICONV_E2BIG:
            if (consumed == 0 && !produced) {
                result.outcome = StreamOutcome::outputTooSmall;
                result.offset = blockOffset + position;
                return BlockEnd::stopped;
            }
            continue;
        case ICONV_EINVAL:
            return BlockEnd::needMoreInput;
        case ICONV_EILSEQ:
            if (position >= held) {
                // Refused after consuming everything: a target with "@ignore"
                // left characters out, as glibc's //IGNORE does. The rest of
                // the input still converts; the loss is reported at the end.
                if (!leftOutAt_) {
                    leftOutAt_ = blockOffset + position;
                }
                continue;
            }
            if (settings_.skipInvalid) {
                ++skippedBytes_;
                ++position;
                continue;
            }
            result.outcome = StreamOutcome::invalidInput;
            result.offset = blockOffset + position;
            result.haveByte = true;
            result.byte = static_cast<unsigned char>(input_[position]);
            return BlockEnd::stopped;
        default:
            result.outcome = StreamOutcome::conversionFailed;
            result.offset = blockOffset + position;
            result.errorNumber = errorNumber;
            return BlockEnd::stopped;
        }
    }
    return BlockEnd::consumed;
}

bool StreamConverter::flushOutput(char *outputEnd) {
    return sink_.write(output_.data(), static_cast<std::size_t>(outputEnd - output_.data()));
}

// A null input ends the text: a converter with a shift state writes what
// returns it to the initial state. Ours have none and write nothing.
bool StreamConverter::resetConversion() {
    char *out = output_.data();
    std::uint32_t outLeft = count32(output_.size());
    std::uint32_t noInput = 0;
    iConv(conversion_, nullptr, &noInput, &out, &outLeft);
    return flushOutput(out);
}

} // namespace corvid::tool
