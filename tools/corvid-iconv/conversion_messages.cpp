/*
 * Words the outcome of a conversion as one line, with position and byte taken from the
 * StreamResult and the system's reason from the source or sink.
 */
#include "conversion_messages.hpp"

#include <cstdio>

#include "error_words.hpp"

namespace corvid::tool {
namespace {

std::string hexByte(unsigned char byte) {
    // Two digits at least, so 10 gives "0x0a"; those four characters and the terminating null fit
    // in the eight bytes.
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", byte);
    return text;
}

std::string atOffset(std::uint64_t offset) { return " at offset " + std::to_string(offset); }

} // namespace

std::string describeFailure(const StreamResult &result, const std::string &inputName, const std::string &outputName,
                            const ByteSource &source, const ByteSink &sink) {
    switch (result.outcome) {
    case StreamOutcome::converted:
        return {};
    case StreamOutcome::invalidInput:
        // Without a byte to show only the offset is named, since result.byte has no meaning when
        // haveByte is false.
        if (!result.haveByte) {
            return inputName + ": cannot convert the input" + atOffset(result.offset);
        }
        return inputName + ": cannot convert byte " + hexByte(result.byte) + atOffset(result.offset);
    case StreamOutcome::incompleteAtEnd:
        return inputName + ": incomplete character at the end of the input, byte " + hexByte(result.byte) +
               atOffset(result.offset);
    case StreamOutcome::characterTooLong:
        return inputName + ": a character longer than the whole input buffer, byte " + hexByte(result.byte) +
               atOffset(result.offset);
    case StreamOutcome::outputTooSmall:
        return inputName + ": the output of one character does not fit the output buffer" +
               atOffset(result.offset);
    case StreamOutcome::conversionFailed:
        return inputName + ": conversion failed" + atOffset(result.offset) + ": " + errorWords(result.errorNumber) +
               " (" + std::to_string(result.errorNumber) + ")";
    case StreamOutcome::readFailed:
        return "cannot read " + inputName + atOffset(result.offset) + ": " + source.failureText();
    // The one failure that names the output instead of the input, and the one that gives no
    // offset.
    case StreamOutcome::writeFailed:
        return "cannot write to " + outputName + ": " + sink.failureText();
    }
    // Reached only by a value outside the enumerators above; it gives an empty text, as converted
    // does.
    return {};
}

std::string describeSkipped(std::uint64_t skippedBytes) {
    // Only 1 takes the singular: 1 gives "1 byte that could not be converted left out", 2 gives "2
    // bytes ...".
    return std::to_string(skippedBytes) + (skippedBytes == 1 ? " byte" : " bytes") +
           " that could not be converted left out";
}

} // namespace corvid::tool
