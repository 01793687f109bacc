// Every table kernel this CPU can run, held against the plain loop: every
// length from 0 to 300 at every alignment of input and output, in place and
// not, over random tables with fixed seeds; then whole conversion calls with
// random output limits and marker positions, compared field by field.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converters/table_converter.hpp"
#include "converters/table_kernels.hpp"
#include "kernel_buffers.hpp"
#include "kernel_params.hpp"
#include "platform/platform.hpp"

namespace corvid::test {
namespace {

constexpr std::size_t longestInput = 300;
constexpr std::size_t alignments = AlignedBytes::boundary;
constexpr std::uint8_t untouched = 0xA5; // in every output byte before a call

using Random = std::mt19937;

std::uint8_t randomByte(Random &random) { return static_cast<std::uint8_t>(random() & 0xFF); }

std::size_t randomBelow(Random &random, std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
}

std::string differenceAt(const std::uint8_t *expected, const std::uint8_t *actual, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (expected[i] != actual[i]) {
            return "first difference at byte " + std::to_string(i) + ": expected " + std::to_string(expected[i]) +
                   ", got " + std::to_string(actual[i]);
        }
    }
    return "no difference";
}

// ---- Tables and inputs with markers -------------------------------------------------

struct MarkerSetting {
    const char *name;
    bool invalidInForce;
    bool substituteInForce;
    bool sameMarkers; // invalidMarker == substituteMarker
};

constexpr MarkerSetting markerSettings[] = {
    {"none", false, false, false}, {"invalid", true, false, false},     {"substitute", false, true, false},
    {"both", true, true, false},   {"bothSameValue", true, true, true},
};

// A random table in which a few input bytes map to each marker, and the
// input bytes sorted by what their map value means.
struct MarkedTable {
    TableImage image{};
    std::vector<std::uint8_t> invalidInputs;    // map to invalidMarker
    std::vector<std::uint8_t> substituteInputs; // map to substituteMarker (and not invalid)
    std::vector<std::uint8_t> ordinaryInputs;   // map to neither
};

std::uint8_t pick(Random &random, const std::vector<std::uint8_t> &from) {
    return from[randomBelow(random, from.size())];
}

// The table's input bytes by what they map to.
void sortInputs(MarkedTable &table) {
    const TableImage &image = table.image;
    for (int b = 0; b < 256; ++b) {
        const std::uint8_t mapped = image.byteMap[b];
        const auto input = static_cast<std::uint8_t>(b);
        if (mapped == image.invalidMarker) {
            table.invalidInputs.push_back(input);
        } else if (mapped == image.substituteMarker) {
            table.substituteInputs.push_back(input);
        } else {
            table.ordinaryInputs.push_back(input);
        }
    }
}

MarkedTable randomMarkedTable(Random &random, const MarkerSetting &setting, bool keepAscii = false) {
    MarkedTable table;
    TableImage &image = table.image;
    image.tableType = markedTableType;
    for (std::uint8_t &entry : image.byteMap) {
        entry = randomByte(random);
    }
    // A table that keeps ASCII has its markers among the upper bytes.
    const std::uint8_t markerBytes = keepAscii ? 0x80 : 0x00;
    image.invalidFlag = setting.invalidInForce ? static_cast<std::uint8_t>(1 + randomBelow(random, 255)) : 0;
    image.substituteFlag = setting.substituteInForce ? static_cast<std::uint8_t>(1 + randomBelow(random, 255)) : 0;
    image.invalidMarker = randomByte(random);
    image.substituteMarker = setting.sameMarkers
                                 ? image.invalidMarker
                                 : static_cast<std::uint8_t>(image.invalidMarker + 1 + randomBelow(random, 255));
    image.substituteByte = randomByte(random);
    if (keepAscii) {
        makeKeepAscii(image);
        if (!setting.sameMarkers && image.substituteMarker == image.invalidMarker) {
            image.substituteMarker ^= 0x01;
        }
    }
    // Invalid entries last, so that they survive whatever they overwrite.
    for (int i = 0; i < 3; ++i) {
        image.byteMap[randomByte(random) | markerBytes] = image.substituteMarker;
    }
    for (int i = 0; i < 3; ++i) {
        image.byteMap[randomByte(random) | markerBytes] = image.invalidMarker;
    }
    sortInputs(table);
    return table;
}

// A map that keeps every byte but those of `rows` rows of 16 (bytes with
// the same high nibble), whose entries are random: as between two codesets
// of one family, which a kernel may look up by the changed rows alone. For
// a table that keeps ASCII, the rows are among the upper eight.
TableImage fewRowsChanged(Random &random, int rows, bool keepAscii) {
    TableImage image{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        image.byteMap[byte] = static_cast<std::uint8_t>(byte);
    }
    std::vector<unsigned> candidates;
    for (unsigned row = keepAscii ? 8 : 0; row < 16; ++row) {
        candidates.push_back(row);
    }
    std::shuffle(candidates.begin(), candidates.end(), random);
    for (int r = 0; r < rows; ++r) {
        const unsigned row = candidates[static_cast<std::size_t>(r)];
        for (unsigned i = 0; i < 16; ++i) {
            image.byteMap[16 * row + i] = randomByte(random);
        }
        image.byteMap[16 * row] = static_cast<std::uint8_t>(16 * row + 1); // one change at least
    }
    return image;
}

// The same with both markers in force, each the entry of a byte in a
// changed row (rows > 0).
MarkedTable fewRowsChangedWithMarkers(Random &random, int rows, bool keepAscii) {
    MarkedTable table;
    table.image = fewRowsChanged(random, rows, keepAscii);
    TableImage &image = table.image;
    image.tableType = markedTableType;
    image.invalidFlag = 1;
    image.substituteFlag = 1;
    image.substituteByte = randomByte(random);
    std::vector<std::uint8_t> changed;
    for (unsigned byte = 0; byte < 256; ++byte) {
        if (image.byteMap[byte] != byte) {
            changed.push_back(static_cast<std::uint8_t>(byte));
        }
    }
    const std::uint8_t invalidAt = pick(random, changed);
    std::uint8_t substituteAt = pick(random, changed);
    image.invalidMarker = image.byteMap[invalidAt] | (keepAscii ? 0x80 : 0);
    image.substituteMarker = static_cast<std::uint8_t>(image.invalidMarker ^ 0x01);
    image.byteMap[invalidAt] = image.invalidMarker;
    if (substituteAt == invalidAt) {
        substituteAt = changed.front() == invalidAt ? changed.back() : changed.front();
    }
    image.byteMap[substituteAt] = image.substituteMarker;
    sortInputs(table);
    return table;
}

// n input bytes: about one in eight maps to the substitute marker; with the
// invalid flag set, one byte at a random position (or none, a third of the
// time) maps to the invalid marker; without it, invalid-marker values are
// scattered like ordinary bytes, since they must then pass through.
std::vector<std::uint8_t> markedInput(Random &random, const MarkedTable &table, std::size_t n,
                                      bool mostlyAscii = false) {
    std::vector<std::uint8_t> input(n);
    const bool invalidStops = table.image.invalidFlag != 0;
    for (std::uint8_t &byte : input) {
        const std::size_t kind = randomBelow(random, mostlyAscii ? 64 : 8);
        if (kind == 0 && !table.substituteInputs.empty()) {
            byte = pick(random, table.substituteInputs);
        } else if (kind == 1 && !invalidStops) {
            byte = pick(random, table.invalidInputs);
        } else if (mostlyAscii && kind > 8) {
            byte = static_cast<std::uint8_t>(randomBelow(random, 0x80)); // maps to itself: ordinary
        } else {
            byte = pick(random, table.ordinaryInputs);
        }
    }
    if (invalidStops && n > 0 && randomBelow(random, 3) != 0) {
        input[randomBelow(random, n)] = pick(random, table.invalidInputs);
    }
    return input;
}

void fill(AlignedBytes &buffer, const std::vector<std::uint8_t> &bytes) {
    std::copy(bytes.begin(), bytes.end(), buffer.data());
}

void fill(AlignedBytes &buffer, std::uint8_t value) { std::fill_n(buffer.data(), buffer.size(), value); }

// ---- Kernel lists as test parameters ------------------------------------------------

class PlainKernel : public ::testing::TestWithParam<NamedTableKernel<PlainTableKernel>> {};
class MarkedKernel : public ::testing::TestWithParam<NamedTableKernel<MarkedTableKernel>> {};

// ---- Kernels, byte for byte ---------------------------------------------------------

TEST_P(PlainKernel, MatchesThePlainLoopAtEveryLengthAndAlignment) {
    const PlainTableKernel kernel = GetParam().kernel;
    const bool keepsAscii = GetParam().keepsAscii;
    Random random(20240611);
    TableImage image{};
    std::uint8_t *const map = image.byteMap;
    for (int entry = 0; entry < 256; ++entry) {
        map[entry] = randomByte(random);
    }
    if (keepsAscii) {
        makeKeepAscii(image);
    }
    for (std::size_t n = 0; n <= longestInput; ++n) {
        std::vector<std::uint8_t> bytes(n);
        std::generate(bytes.begin(), bytes.end(), [&] { return inputByte(random, keepsAscii); });
        std::vector<std::uint8_t> expected(n);
        translatePlain(map, bytes.data(), expected.data(), n);
        for (std::size_t inAlignment = 0; inAlignment < alignments; ++inAlignment) {
            AlignedBytes input(n, inAlignment);
            fill(input, bytes);
            for (std::size_t outAlignment = 0; outAlignment < alignments; ++outAlignment) {
                AlignedBytes output(n, outAlignment);
                fill(output, untouched);
                kernel(map, input.data(), output.data(), n);
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(), output.data()))
                    << "n " << n << ", input at +" << inAlignment << ", output at +" << outAlignment << ": "
                    << differenceAt(expected.data(), output.data(), n);
            }
            kernel(map, input.data(), input.data(), n);
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), input.data()))
                << "in place, n " << n << ", at +" << inAlignment << ": "
                << differenceAt(expected.data(), input.data(), n);
        }
    }
}

TEST_P(PlainKernel, MapsEveryByteValueThroughEveryTableEntry) {
    // Each of the 256 table entries read at each of the 64 lanes of a vector:
    // catches a lookup that confuses halves, nibbles or the bytes of a word.
    const PlainTableKernel kernel = GetParam().kernel;
    Random random(7);
    for (int round = 0; round < 4; ++round) {
        TableImage image{};
        std::uint8_t *const map = image.byteMap;
        for (int entry = 0; entry < 256; ++entry) {
            map[entry] = randomByte(random);
        }
        if (GetParam().keepsAscii) {
            makeKeepAscii(image);
        }
        constexpr std::size_t n = 256 + alignments;
        AlignedBytes input(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            input[i] = static_cast<std::uint8_t>((i * 167 + static_cast<std::size_t>(round)) & 0xFF);
        }
        for (std::size_t shift = 0; shift < alignments; ++shift) {
            const std::size_t length = n - shift;
            AlignedBytes output(length, 0);
            kernel(map, input.data() + shift, output.data(), length);
            for (std::size_t i = 0; i < length; ++i) {
                ASSERT_EQ(map[input[shift + i]], output[i]) << "byte " << i << " of shift " << shift;
            }
        }
    }
}

// Maps that change 0 to 5 rows, around where a kernel may change how it
// looks a map up.
TEST_P(PlainKernel, MapsEveryByteThroughTablesThatChangeFewRows) {
    const PlainTableKernel kernel = GetParam().kernel;
    Random random(13);
    for (int rows = 0; rows <= 5; ++rows) {
        const TableImage image = fewRowsChanged(random, rows, GetParam().keepsAscii);
        constexpr std::size_t n = 256 + alignments;
        AlignedBytes input(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            input[i] = static_cast<std::uint8_t>((i * 167 + static_cast<std::size_t>(rows)) & 0xFF);
        }
        for (std::size_t shift = 0; shift < alignments; shift += 7) {
            const std::size_t length = n - shift;
            AlignedBytes output(length, 0);
            kernel(image.byteMap, input.data() + shift, output.data(), length);
            for (std::size_t i = 0; i < length; ++i) {
                ASSERT_EQ(image.byteMap[input[shift + i]], output[i])
                    << rows << " rows changed: byte " << i << " of shift " << shift;
            }
        }
    }
}

struct MarkedOutcome {
    MarkedRun run;
    std::vector<std::uint8_t> bytes; // the whole output buffer after the call
};

MarkedOutcome referenceRun(const TableImage &table, const std::vector<std::uint8_t> &input, bool inPlace) {
    MarkedOutcome outcome{{0, 0}, inPlace ? input : std::vector<std::uint8_t>(input.size(), untouched)};
    outcome.run =
        translateMarked(table, inPlace ? outcome.bytes.data() : input.data(), outcome.bytes.data(), input.size());
    return outcome;
}

::testing::AssertionResult sameOutcome(const MarkedOutcome &expected, const MarkedRun &run,
                                       const AlignedBytes &output) {
    if (run.converted != expected.run.converted || run.substituted != expected.run.substituted) {
        return ::testing::AssertionFailure()
               << "converted " << run.converted << " (expected " << expected.run.converted << "), substituted "
               << run.substituted << " (expected " << expected.run.substituted << ")";
    }
    if (!std::equal(expected.bytes.begin(), expected.bytes.end(), output.data())) {
        return ::testing::AssertionFailure() << differenceAt(expected.bytes.data(), output.data(), output.size());
    }
    return ::testing::AssertionSuccess();
}

TEST_P(MarkedKernel, MatchesThePlainLoopAtEveryLengthAndAlignment) {
    const MarkedTableKernel kernel = GetParam().kernel;
    const bool keepsAscii = GetParam().keepsAscii;
    Random random(99);
    for (const MarkerSetting &setting : markerSettings) {
        const MarkedTable table = randomMarkedTable(random, setting, keepsAscii);
        // The full cross product of alignments for the setting with both
        // markers; a rotating output alignment for the others.
        const bool everyPair = std::string(setting.name) == "both";
        for (std::size_t n = 0; n <= longestInput; ++n) {
            for (std::size_t inAlignment = 0; inAlignment < alignments; ++inAlignment) {
                const std::vector<std::uint8_t> bytes = markedInput(random, table, n, keepsAscii);
                const MarkedOutcome expected = referenceRun(table.image, bytes, false);
                AlignedBytes input(n, inAlignment);
                fill(input, bytes);
                const std::size_t firstOut = everyPair ? 0 : (inAlignment * 37 + n) % alignments;
                const std::size_t lastOut = everyPair ? alignments : firstOut + 1;
                for (std::size_t outAlignment = firstOut; outAlignment < lastOut; ++outAlignment) {
                    AlignedBytes output(n, outAlignment);
                    fill(output, untouched);
                    const MarkedRun run = kernel(table.image, input.data(), output.data(), n);
                    ASSERT_TRUE(sameOutcome(expected, run, output)) << setting.name << ", n " << n << ", input at +"
                                                                    << inAlignment << ", output at +" << outAlignment;
                }
                const MarkedOutcome expectedInPlace = referenceRun(table.image, bytes, true);
                const MarkedRun run = kernel(table.image, input.data(), input.data(), n);
                ASSERT_TRUE(sameOutcome(expectedInPlace, run, input))
                    << setting.name << ", in place, n " << n << ", at +" << inAlignment;
            }
        }
    }
}

TEST_P(MarkedKernel, MatchesThePlainLoopOnTablesThatChangeFewRows) {
    const MarkedTableKernel kernel = GetParam().kernel;
    const bool keepsAscii = GetParam().keepsAscii;
    Random random(17);
    for (int rows = 1; rows <= 5; ++rows) {
        const MarkedTable table = fewRowsChangedWithMarkers(random, rows, keepsAscii);
        for (const std::size_t n : {std::size_t{31}, std::size_t{32}, std::size_t{65}, std::size_t{200}, longestInput}) {
            const std::vector<std::uint8_t> bytes = markedInput(random, table, n, keepsAscii);
            const MarkedOutcome expected = referenceRun(table.image, bytes, false);
            AlignedBytes input(n, n % alignments);
            fill(input, bytes);
            AlignedBytes output(n, (n * 7) % alignments);
            fill(output, untouched);
            const MarkedRun run = kernel(table.image, input.data(), output.data(), n);
            ASSERT_TRUE(sameOutcome(expected, run, output)) << rows << " rows changed, n " << n;
        }
    }
}

TEST_P(MarkedKernel, StopsOnAnInvalidByteAtEveryPosition) {
    // One invalid byte at each position of a 200-byte input, nothing else
    // special: the count of converted bytes must be that position, and no
    // byte from it on may be written, also when converting in place.
    const MarkedTableKernel kernel = GetParam().kernel;
    Random random(5);
    const bool keepsAscii = GetParam().keepsAscii;
    const MarkedTable table = randomMarkedTable(random, markerSettings[3], keepsAscii);
    constexpr std::size_t n = 200;
    std::vector<std::uint8_t> bytes(n);
    std::generate(bytes.begin(), bytes.end(), [&] {
        return keepsAscii && randomBelow(random, 8) != 0 ? static_cast<std::uint8_t>(randomBelow(random, 0x80))
                                                         : pick(random, table.ordinaryInputs);
    });
    for (std::size_t position = 0; position < n; ++position) {
        std::vector<std::uint8_t> withInvalid = bytes;
        withInvalid[position] = pick(random, table.invalidInputs);
        for (const bool inPlace : {false, true}) {
            const MarkedOutcome expected = referenceRun(table.image, withInvalid, inPlace);
            ASSERT_EQ(position, expected.run.converted);
            AlignedBytes input(n, position % alignments);
            fill(input, withInvalid);
            AlignedBytes separate(n, (position * 13) % alignments);
            fill(separate, untouched);
            AlignedBytes &output = inPlace ? input : separate;
            const MarkedRun run = kernel(table.image, input.data(), output.data(), n);
            ASSERT_TRUE(sameOutcome(expected, run, output))
                << "invalid byte at " << position << (inPlace ? ", in place" : "");
        }
    }
}

TEST_P(MarkedKernel, CountsEverySubstitution) {
    // Inputs made only of substitute-marker bytes, and inputs without any:
    // the count is n and 0, and the output all substituteByte or all mapped.
    const MarkedTableKernel kernel = GetParam().kernel;
    Random random(11);
    const MarkedTable table = randomMarkedTable(random, markerSettings[2], GetParam().keepsAscii);
    for (std::size_t n = 0; n <= longestInput; ++n) {
        AlignedBytes input(n, n % alignments);
        std::generate_n(input.data(), n, [&] { return pick(random, table.substituteInputs); });
        AlignedBytes output(n, (n * 7) % alignments);
        const MarkedRun run = kernel(table.image, input.data(), output.data(), n);
        ASSERT_EQ(n, run.converted);
        ASSERT_EQ(n, run.substituted) << "n " << n;
        ASSERT_EQ(n,
                  static_cast<std::size_t>(std::count(output.data(), output.data() + n, table.image.substituteByte)));
    }
}

// Hosts without vector kernels have nothing to compare.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PlainKernel);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MarkedKernel);
INSTANTIATE_TEST_SUITE_P(Available, PlainKernel, ::testing::ValuesIn(kernelsUnderTest(&TableKernels::plain, &TableKernels::plainKeepingAscii)),
                         kernelName<PlainTableKernel>);
INSTANTIATE_TEST_SUITE_P(Available, MarkedKernel, ::testing::ValuesIn(kernelsUnderTest(&TableKernels::marked, &TableKernels::markedKeepingAscii)),
                         kernelName<MarkedTableKernel>);

} // namespace
} // namespace corvid::test
