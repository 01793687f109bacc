// Table files of any bytes and conversions of any input through them:
// the built descriptor and every conversion call (whichever byte loop the
// machine chose) agree with a plain model of the table converter's rules,
// in place and into a separate buffer, at any output limit.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "converters/table_converter.hpp"
#include "corvid/iconv.h"
#include "fuzz_check.hpp"

namespace {

using corvid::TableImage;

// What one call leaves behind. model and run both fill it, so the two can be compared field by
// field. A table maps one byte to one byte, so consumed is also the length of output.
struct Outcome {
    std::int32_t result;
    std::int32_t error;
    std::uint32_t consumed;
    std::vector<std::uint8_t> output;
};

// The rules, written once more as plainly as they read.
Outcome model(const TableImage &table, const std::vector<std::uint8_t> &input, std::uint32_t space,
              std::int32_t entryError) {
    // Markers count only for table type '2' with at least one flag set; otherwise every mapped
    // byte is written as it is.
    const bool marked = table.tableType == '2' && (table.invalidFlag != 0 || table.substituteFlag != 0);
    // The error starts as the number the thread held on entry, because a call that succeeds is
    // expected to leave that number in place.
    Outcome outcome{0, entryError, 0, {}};
    const auto count = static_cast<std::uint32_t>(input.size());
    std::uint32_t n = count < space ? count : space;
    bool failed = space < count;
    if (failed) {
        const std::uint8_t next = table.byteMap[input[n]];
        // The first byte that does not fit still decides the error. With 5 input bytes and room
        // for 3, input[3] is looked up: if it maps to the invalid marker the error is EILSEQ,
        // otherwise E2BIG. The index is in range because space < count here.
        outcome.error = marked && table.invalidFlag != 0 && next == table.invalidMarker ? ICONV_EILSEQ : ICONV_E2BIG;
    }
    std::int32_t substituted = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t mapped = table.byteMap[input[i]];
        // Tested before the substitute marker, so the invalid rule wins when both markers have the
        // same value. It also replaces an E2BIG set above, since this byte comes earlier in the
        // input.
        if (marked && table.invalidFlag != 0 && mapped == table.invalidMarker) {
            failed = true;
            outcome.error = ICONV_EILSEQ;
            n = i;
            break;
        }
        if (marked && table.substituteFlag != 0 && mapped == table.substituteMarker) {
            outcome.output.push_back(table.substituteByte);
            ++substituted;
        } else {
            outcome.output.push_back(mapped);
        }
    }
    outcome.consumed = n;
    // A failure hides the number of substitutions made before it; an unmarked table reports 0.
    outcome.result = failed ? -1 : (marked ? substituted : 0);
    return outcome;
}

Outcome run(ConversionDescriptor *cd, const std::vector<std::uint8_t> &input, std::uint32_t space,
            bool inPlace, std::int32_t entryError) {
    // Exactly sized buffers, so that AddressSanitizer sees any overrun.
    std::vector<std::uint8_t> in(input);
    std::vector<std::uint8_t> separate(space);
    std::uint8_t *outStart = inPlace ? in.data() : separate.data();
    // Output room beyond the input needs a longer buffer. Resizing may move the storage, so
    // outStart is taken again.
    if (inPlace && space > in.size()) {
        in.resize(space);
        outStart = in.data();
    }
    char *inPointer = reinterpret_cast<char *>(in.data());
    char *outPointer = reinterpret_cast<char *>(outStart);
    // Counts the original input, not in.size(), which may have grown just above.
    auto inLeft = static_cast<std::uint32_t>(input.size());
    std::uint32_t outLeft = space;
    // Set right before the call, so that the number exec finds on entry is known.
    errno = entryError;
    const std::int32_t result = cd->header.exec(cd, &inPointer, &inLeft, &outPointer, &outLeft);
    const std::uint32_t consumed = static_cast<std::uint32_t>(input.size()) - inLeft;
    fuzzCheck(reinterpret_cast<std::uint8_t *>(inPointer) == in.data() + consumed, "input pointer advanced");
    // Input and output must advance by the same distance, which holds only because each byte maps
    // to exactly one byte.
    fuzzCheck(reinterpret_cast<std::uint8_t *>(outPointer) == outStart + consumed, "output pointer advanced");
    fuzzCheck(outLeft == space - consumed, "output count lowered by the same amount");
    fuzzCheck(cd->header.error == errno, "error field holds the thread's number");
    return {result, cd->header.error, consumed, std::vector<std::uint8_t>(outStart, outStart + consumed)};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // The input is a table image, two bytes of output room (low byte first), a flag byte and then
    // the text. Room bytes 10 01 mean 0x0110, or 272.
    if (size < sizeof(TableImage) + 3) {
        return 0;
    }
    TableImage table;
    // Copied because data need not be aligned for a TableImage.
    std::memcpy(&table, data, sizeof table);
    const std::uint32_t space = data[sizeof table] | (std::uint32_t{data[sizeof table + 1]} << 8);
    const bool inPlace = (data[sizeof table + 2] & 1) != 0;
    const std::vector<std::uint8_t> input(data + sizeof table + 3, data + size);

    const corvid::TableOpenResult opened = corvid::makeTableConverter(table, false);
    const bool isTable = table.tableType == 's' || table.tableType == '2';
    // Checked both ways: types 's' and '2' must give a descriptor and every other type must not.
    // Below the early return, opened.descriptor can therefore be used.
    fuzzCheck((opened.outcome == corvid::TableOpenOutcome::descriptor) == isTable, "table types");
    if (!isTable) {
        return 0;
    }
    ConversionDescriptor *cd = opened.descriptor;
    // Not zero and neither of the errors the model sets, so a call that clears or overwrites the
    // number on success is noticed.
    const std::int32_t entryError = 7;
    const Outcome expected = model(table, input, space, entryError);
    const Outcome actual = run(cd, input, space, inPlace, entryError);
    fuzzCheck(actual.result == expected.result, "result");
    fuzzCheck(actual.error == expected.error, "error number");
    fuzzCheck(actual.consumed == expected.consumed, "bytes consumed");
    fuzzCheck(actual.output == expected.output, "output bytes");
    fuzzCheck(cd->header.close(cd) == 0, "close");
    return 0;
}
