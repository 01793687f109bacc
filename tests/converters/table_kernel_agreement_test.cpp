// Whatever byte loop a descriptor runs (the plain one, or a faster one for
// the CPU), its calls must give what the table rules give byte by byte.
// A straightforward model of those rules is checked here against the
// descriptors' exec over many lengths, alignments and marker positions,
// with fixed seeds so that a failure repeats.
#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converters/table_converter.hpp"
#include "table_fixtures.hpp"

namespace corvid::test {
namespace {

// One count is enough for input and output, since a table conversion writes one byte for each byte
// it reads. The defaulted comparison covers all four fields.
struct Outcome {
    std::int32_t result;
    std::int32_t errorNumber;
    std::uint32_t converted;
    std::string output; // the converted bytes
    bool operator==(const Outcome &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Outcome &outcome) {
    return os << "result " << outcome.result << ", errno " << outcome.errorNumber << ", converted "
              << outcome.converted << ", output " << toHex(outcome.output);
}

// A type '2' table with both flags zero counts as unmarked, and a type 's' table does so whatever
// its flags are.
bool hasMarkers(const TableSpec &table) {
    return table.type == '2' && (table.invalidFlag != 0 || table.substituteFlag != 0);
}

// The rules, written for clarity rather than speed.
Outcome modelConversion(const TableSpec &table, const std::string &input, std::uint32_t space,
                        std::int32_t errnoAtEntry) {
    const auto mapped = [&](std::size_t i) { return table.map[static_cast<std::uint8_t>(input[i])]; };
    const auto count = static_cast<std::uint32_t>(input.size());
    const bool marked = hasMarkers(table);
    // Reads input[i], so i must be below the input size. The test at index n keeps to this because
    // it runs only when space is smaller than count.
    const auto invalidAt = [&](std::size_t i) {
        return marked && table.invalidFlag != 0 && mapped(i) == table.invalidMarker;
    };
    Outcome outcome{0, errnoAtEntry, 0, ""};
    std::uint32_t n = count;
    // With too little space, the first byte that does not fit picks the error. For 10 bytes into a
    // space of 4, n is 4 and the byte at index 4 gives EILSEQ if it maps to an active invalid
    // marker, otherwise E2BIG. This outcome stands unless the loop meets an invalid byte earlier.
    if (space < count) {
        n = space;
        outcome.result = -1;
        outcome.errorNumber = invalidAt(n) ? ICONV_EILSEQ : ICONV_E2BIG;
    }
    std::int32_t substituted = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        // Tested before substitution, so invalid wins if both markers are equal. Breaking here
        // leaves the invalid byte out of the converted count and the output.
        if (invalidAt(i)) {
            outcome.result = -1;
            outcome.errorNumber = ICONV_EILSEQ;
            break;
        }
        if (marked && table.substituteFlag != 0 && mapped(i) == table.substituteMarker) {
            outcome.output += static_cast<char>(table.substituteByte);
            ++substituted;
        } else {
            outcome.output += static_cast<char>(mapped(i));
        }
        ++outcome.converted;
    }
    // The substitution count is reported only on success; a -1 set above must survive, even if
    // bytes were replaced before the stop.
    if (outcome.result == 0 && marked) {
        outcome.result = substituted;
    }
    return outcome;
}

// Runs the descriptor's exec on `input` placed at `offset` bytes into an
// exactly sized block, into an output block of exactly `space` bytes (or in
// place).
Outcome execConversion(ConversionDescriptor *cd, const std::string &input, std::size_t offset,
                       std::uint32_t space, bool inPlace) {
    // Must equal the value the tests pass to the model, which expects errno to be unchanged after
    // a success.
    constexpr std::int32_t errnoAtEntry = 4711;
    // Without in-place conversion the block ends right at the last input byte. In place, a larger
    // space needs room behind the input: length 5, offset 5 and space 6 give 5 + 5 + 1 = 11 bytes.
    ExactBuffer inputBlock(std::string(offset, '\0') + input +
                           (inPlace && space > input.size() ? std::string(space - input.size(), '\0') : ""));
    ExactBuffer outputBlock(offset + space, '\0');
    char *const start = inputBlock.data() + offset;
    char *const outStart = inPlace ? start : outputBlock.data() + offset;
    char *in = start;
    char *out = outStart;
    auto inLeft = static_cast<std::uint32_t>(input.size());
    std::uint32_t outLeft = space;
    errno = errnoAtEntry;
    Outcome outcome;
    outcome.result = cd->header.exec(cd, &in, &inLeft, &out, &outLeft);
    // Saved straight after the call, before the checks below run code that could change errno.
    outcome.errorNumber = errno;
    // This holds on success too: the field must then contain the errno from entry, even if the
    // previous call on this descriptor left an error there.
    EXPECT_EQ(cd->header.error, outcome.errorNumber) << "the error field differs from errno";
    outcome.converted = static_cast<std::uint32_t>(in - start);
    EXPECT_EQ(out - outStart, in - start) << "pointers moved apart";
    EXPECT_EQ(inLeft, input.size() - outcome.converted);
    EXPECT_EQ(outLeft, space - outcome.converted);
    // In place, this range lies in the input block, whose first bytes now hold the output.
    outcome.output.assign(outStart, out);
    return outcome;
}

// The alphabet must not be empty, because size() - 1 would wrap around. Both bounds of the
// distribution are inclusive.
std::string randomBytes(std::mt19937 &random, std::size_t length, const std::vector<std::uint8_t> &alphabet) {
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string bytes(length, '\0');
    for (char &byte : bytes) {
        byte = static_cast<char>(alphabet[pick(random)]);
    }
    return bytes;
}

TableSpec randomTable(std::mt19937 &random, char type, std::uint8_t invalidFlag, std::uint8_t substituteFlag) {
    TableSpec table;
    table.type = type;
    table.invalidFlag = invalidFlag;
    table.substituteFlag = substituteFlag;
    table.invalidMarker = 0x00;
    table.substituteMarker = 0xFF;
    table.substituteByte = '#';
    // Leaving out 0 and 255 keeps ordinary entries off both markers, so only the six inputs set
    // below reach them. The distribution uses int because the standard does not allow it character
    // types.
    std::uniform_int_distribution<int> byte(1, 254);
    for (auto &entry : table.map) {
        entry = static_cast<std::uint8_t>(byte(random));
    }
    // A few inputs reach each marker.
    for (const int input : {0x10, 0x80, 0xF0}) {
        table.map[input] = table.invalidMarker;
    }
    for (const int input : {0x20, 0x81, 0xF1}) {
        table.map[input] = table.substituteMarker;
    }
    return table;
}

struct TableKind {
    const char *name;
    char type;
    std::uint8_t invalidFlag;
    std::uint8_t substituteFlag;
};

void PrintTo(const TableKind &kind, std::ostream *os) { *os << kind.name; }

class KernelAgreement : public ::testing::TestWithParam<TableKind> {};

TEST_P(KernelAgreement, EveryLengthAlignmentAndSpaceMatchesTheRules) {
    const TableKind &kind = GetParam();
    // The table and then the inputs draw from this one generator, so an added or removed draw
    // changes all the data after it.
    std::mt19937 random(20261218u);
    const TableSpec table = randomTable(random, kind.type, kind.invalidFlag, kind.substituteFlag);
    const TableDescriptor descriptor = makeDescriptor(table);

    std::vector<std::uint8_t> everyByte(256);
    for (unsigned b = 0; b < 256; ++b) {
        everyByte[b] = static_cast<std::uint8_t>(b);
    }
    // Mostly bytes without markers, so that long clean runs occur too.
    std::vector<std::uint8_t> fewMarkers;
    for (unsigned b = 0x30; b < 0x7F; ++b) {
        fewMarkers.push_back(static_cast<std::uint8_t>(b));
    }
    // These two inputs map to the invalid and the substitution marker. They are 2 of 81 entries,
    // so a marker turns up about once in 40 bytes.
    fewMarkers.push_back(0x10);
    fewMarkers.push_back(0x20);

    for (const auto *alphabet : {&everyByte, &fewMarkers}) {
        for (std::size_t length = 0; length <= 200; ++length) {
            const std::string input = randomBytes(random, length, *alphabet);
            // The offset runs through 0 to 16, so inputs start at each position relative to a
            // 16-byte boundary.
            const std::size_t offset = length % 17;
            const auto full = static_cast<std::uint32_t>(length);
            // Covers an exact fit, one byte spare, half the space and one byte short. Length 33
            // gives 33, 34, 16 and 32. Length 0 is handled apart because full - 1 would wrap to
            // the largest 32-bit value.
            for (const std::uint32_t space : {full, full + 1, full / 2, full == 0 ? 0u : full - 1}) {
                const Outcome expected = modelConversion(table, input, space, 4711);
                for (const bool inPlace : {false, true}) {
                    const Outcome got = execConversion(descriptor.get(), input, offset, space, inPlace);
                    ASSERT_EQ(got, expected) << "length " << length << ", offset " << offset << ", space "
                                             << space << (inPlace ? ", in place" : "") << ", input "
                                             << toHex(input);
                }
            }
        }
    }
}

// Converting an input in two calls, split anywhere, gives what one call
// gives: a kernel keeps nothing from one call to the next.
TEST_P(KernelAgreement, SplittingTheInputAnywhereChangesNothing) {
    const TableKind &kind = GetParam();
    std::mt19937 random(7u);
    TableSpec table = randomTable(random, kind.type, kind.invalidFlag, kind.substituteFlag);
    // An invalid byte in the head would stop it early while the tail still started at the split,
    // so the joined output could not match the single call.
    table.map[0x10] = 0x41; // no invalid byte in this input, so both halves convert
    table.map[0x80] = 0x42;
    table.map[0xF0] = 0x43;
    const TableDescriptor descriptor = makeDescriptor(table);
    std::vector<std::uint8_t> everyByte(256);
    for (unsigned b = 0; b < 256; ++b) {
        everyByte[b] = static_cast<std::uint8_t>(b);
    }
    const std::string input = randomBytes(random, 96, everyByte);
    const Outcome whole = modelConversion(table, input, static_cast<std::uint32_t>(input.size()), 4711);
    // Both ends are included, so an empty head and an empty tail are tried as well.
    for (std::size_t split = 0; split <= input.size(); ++split) {
        // The space equals the length of the piece, so neither half can run out of room.
        const Outcome head = execConversion(descriptor.get(), input.substr(0, split), split % 5,
                                            static_cast<std::uint32_t>(split), false);
        const Outcome tail = execConversion(descriptor.get(), input.substr(split), 0,
                                            static_cast<std::uint32_t>(input.size() - split), false);
        ASSERT_EQ(head.output + tail.output, whole.output) << "split at " << split;
        // Successful results are substitution counts and therefore add up: 1 in the head and 2 in
        // the tail must match 3 for the whole.
        ASSERT_EQ(head.result + tail.result, whole.result) << "split at " << split;
    }
}

// "Plain" sets both flags on a type 's' table, so its marker values must come out as ordinary
// bytes with a result of 0. The type '2' rows go through all four flag combinations.
INSTANTIATE_TEST_SUITE_P(Tables, KernelAgreement,
                         ::testing::Values(TableKind{"Plain", 's', 1, 1}, TableKind{"MarkedNoFlags", '2', 0, 0},
                                           TableKind{"InvalidOnly", '2', 1, 0},
                                           TableKind{"SubstituteOnly", '2', 0, 1}, TableKind{"Both", '2', 1, 1}),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace corvid::test
