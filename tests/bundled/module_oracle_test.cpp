// The single-byte module, every codeset in both directions, against glibc's
// iconv(3) (or, where glibc has no converter, the charmap file): every
// byte, every UCS-2 character, random texts and a full output.
#include <gtest/gtest.h>

#include <random>

#include "bundled_fixture.hpp"
#include "conversion_trace.hpp"
#include "references.hpp"
#include "sanitizer_rows.hpp"

namespace corvid::bundled_test {
namespace {

struct ModuleRow {
    std::string codeset;
    bool decoding; // codeset -> UCS-2
};

void PrintTo(const ModuleRow &row, std::ostream *out) {
    *out << (row.decoding ? row.codeset + " -> UCS-2" : "UCS-2 -> " + row.codeset);
}

std::vector<ModuleRow> singleByteRows() {
    std::vector<ModuleRow> rows;
    for (const ManifestCodeset &codeset : bundledManifest().codesets) {
        if (!codeset.charmapFile.empty()) {
            rows.push_back({codeset.canonical, true});
            rows.push_back({codeset.canonical, false});
        }
    }
    return rows;
}

std::string unitBytes(std::uint32_t unit) {
    return {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
}

class SingleByteModuleOracle : public ::testing::TestWithParam<ModuleRow> {
protected:
    void SetUp() override {
        ASSERT_TRUE(startedWithBundledLocpath());
        const ModuleRow &row = GetParam();
        codeset_ = &bundledManifest().codeset(row.codeset);
        // "UCS-2" on one side: the module alias list names the module.
        ours_ = row.decoding ? openCorvid("UCS-2", row.codeset) : openCorvid(row.codeset, "UCS-2");
        ASSERT_NE(ours_, nullptr) << "iconvOpen failed for " << row.codeset;
        reference_ = openReference(*codeset_, row.decoding);
        ASSERT_NE(reference_, nullptr) << "no reference for " << row.codeset;
    }

    bool decoding() const { return GetParam().decoding; }
    std::size_t unitSize() const { return decoding() ? 1 : 2; }

    // The units the reference writes as one byte.
    std::vector<std::uint16_t> encodableUnits() {
        std::vector<std::uint16_t> units;
        for (std::uint32_t unit = 0; unit < 0x10000; ++unit) {
            const Step step = reference_->convert(unitBytes(unit), 8);
            if (step.stop == Stop::none && step.output.size() == 1) {
                units.push_back(static_cast<std::uint16_t>(unit));
            }
        }
        return units;
    }

    void everyByteOrCharacter();
    void randomText();
    void fullOutput();

    const ManifestCodeset *codeset_ = nullptr;
    std::unique_ptr<Converter> ours_;
    std::unique_ptr<Converter> reference_;
};

// One row per codeset and direction, three checks: each byte (or each
// UCS-2 character) alone, a random text, and a full output.
TEST_P(SingleByteModuleOracle, ConvertsAsTheReferenceDoes) {
    {
        SCOPED_TRACE(decoding() ? "each of the 256 bytes alone" : "each of the 65536 UCS-2 characters alone");
        everyByteOrCharacter();
    }
    {
        SCOPED_TRACE("a random text");
        randomText();
    }
    {
        SCOPED_TRACE("an output space too small");
        fullOutput();
    }
}

void SingleByteModuleOracle::everyByteOrCharacter() {
    std::vector<std::string> differences;
    const std::uint32_t inputs = decoding() ? 0x100 : 0x10000;
    for (std::uint32_t value = 0; value < inputs; ++value) {
        const std::string input = decoding() ? std::string(1, static_cast<char>(value)) : unitBytes(value);
        const Step ours = ours_->convert(input, 8);
        const Step reference = reference_->convert(input, 8);
        if (!(ours == reference)) {
            differences.push_back(hex(input) + ": ours " + stopName(ours.stop) + " " + hex(ours.output) + ", " +
                                  referenceFor(*codeset_).describe() + " " + stopName(reference.stop) + " " +
                                  hex(reference.output));
        }
        // Without room: EILSEQ for what cannot convert, E2BIG for the rest.
        const Step oursFull = ours_->convert(input, 0);
        const Step referenceFull = reference_->convert(input, 0);
        if (!(oursFull == referenceFull)) {
            differences.push_back(hex(input) + " with no room: ours " + stopName(oursFull.stop) + ", " +
                                  referenceFor(*codeset_).describe() + " " + stopName(referenceFull.stop));
        }
    }
    EXPECT_TRUE(differences.empty()) << firstLines(differences);
}

void SingleByteModuleOracle::randomText() {
    std::mt19937 random(seedOf(GetParam().codeset + (decoding() ? "-decode" : "-encode")));
    std::string text;
    if (decoding()) {
        std::uniform_int_distribution<int> byte(0, 255);
        text.resize(16384);
        for (char &c : text) {
            c = static_cast<char>(byte(random));
        }
    } else {
        // Mostly characters of the codeset, a quarter anything at all
        // (surrogates included), so that refusals come often but not always.
        const std::vector<std::uint16_t> repertoire = encodableUnits();
        ASSERT_FALSE(repertoire.empty());
        std::uniform_int_distribution<std::size_t> pick(0, repertoire.size() - 1);
        std::uniform_int_distribution<std::uint32_t> anyUnit(0, 0xFFFF);
        std::uniform_int_distribution<int> quarter(0, 3);
        for (int i = 0; i < 8192; ++i) {
            const std::uint32_t unit = quarter(random) == 0 ? anyUnit(random) : repertoire[pick(random)];
            text += unitBytes(unit);
        }
    }
    const Trace ours = traceText(*ours_, text, unitSize());
    const Trace reference = traceText(*reference_, text, unitSize());
    EXPECT_EQ(ours, reference) << "against " << referenceFor(*codeset_).describe();
}

void SingleByteModuleOracle::fullOutput() {
    std::string text;
    if (decoding()) {
        for (int byte = 0; byte < 256 && text.size() < 64; ++byte) {
            const std::string input(1, static_cast<char>(byte));
            if (reference_->convert(input, 8).stop == Stop::none) {
                text += input;
            }
        }
    } else {
        for (const std::uint16_t unit : encodableUnits()) {
            if (text.size() >= 128) {
                break;
            }
            text += unitBytes(unit);
        }
    }
    ASSERT_FALSE(text.empty());
    const std::size_t needed = decoding() ? 2 * text.size() : text.size() / 2;
    // No room, room for less than one character, and one byte short.
    for (const std::size_t space : {std::size_t{0}, std::size_t{1}, needed - 1}) {
        const Step ours = ours_->convert(text, space);
        const Step reference = reference_->convert(text, space);
        EXPECT_EQ(ours.stop, Stop::full) << "space " << space;
        EXPECT_EQ(ours, reference) << "space " << space << ": ours consumed " << ours.consumed << ", reference "
                                   << reference.consumed;
    }
    const Step exact = ours_->convert(text, needed);
    EXPECT_EQ(exact.stop, Stop::none);
    EXPECT_EQ(exact.consumed, text.size());
}

INSTANTIATE_TEST_SUITE_P(Bundled, SingleByteModuleOracle, ::testing::ValuesIn(rowsForThisBuild(singleByteRows())),
                         [](const ::testing::TestParamInfo<ModuleRow> &row) {
                             return testName(row.param.codeset) + (row.param.decoding ? "_to_UCS2" : "_from_UCS2");
                         });

// UCS-2 comes in pairs of bytes: a lone byte at the end is half a character,
// which the module leaves unconsumed with EINVAL, as glibc does.
TEST(SingleByteModule, HalfACharacterAtTheEndWaitsForTheRest) {
    ASSERT_TRUE(startedWithBundledLocpath());
    std::vector<std::string> differences;
    for (const ManifestCodeset &codeset : bundledManifest().codesets) {
        if (codeset.charmapFile.empty()) {
            continue;
        }
        const auto ours = openCorvid(codeset.canonical, "UCS-2");
        const auto reference = openReference(codeset, false);
        ASSERT_TRUE(ours && reference) << codeset.canonical;
        // A character the codeset has, then one byte.
        std::string text;
        for (std::uint32_t unit = 0; unit < 0x10000 && text.empty(); ++unit) {
            if (reference->convert(unitBytes(unit), 8).stop == Stop::none) {
                text = unitBytes(unit);
            }
        }
        text += '\x42';
        const Step step = ours->convert(text, 8);
        if (step.stop != Stop::incomplete || step.consumed != 2 || !(step == reference->convert(text, 8))) {
            differences.push_back(codeset.canonical + ": " + stopName(step.stop) + " after " +
                                  std::to_string(step.consumed) + " bytes");
        }
    }
    EXPECT_TRUE(differences.empty()) << firstLines(differences);
}

} // namespace
} // namespace corvid::bundled_test

namespace corvid::bundled_test {
namespace {

// The eight-byte (and four-character) ASCII steps of the single-byte
// module: runs of every length up to 40, ended by a letter outside ASCII,
// by a refused byte or character, or by the end, each converted whole and
// into one byte too little room.
TEST(SingleByteModule, AsciiRunsOfEveryLengthConvertAsGlibcConvertsThem) {
    ASSERT_TRUE(startedWithBundledLocpath());
    const auto decode = openCorvid("UCS-2", "CP1252");
    const auto encode = openCorvid("CP1252", "UCS-2");
    const auto glibcDecode = openGlibc(glibcUcs2, "CP1252");
    const auto glibcEncode = openGlibc("CP1252", glibcUcs2);
    ASSERT_TRUE(decode && encode && glibcDecode && glibcEncode);
    for (std::size_t run = 0; run <= 40; ++run) {
        // 0xE9 is a letter of CP1252, 0x81 a byte it leaves undefined.
        for (const std::string &tail : {std::string("\xE9"), std::string("\x81"), std::string()}) {
            const std::string bytes = std::string(run, 'x') + tail + std::string(run % 5, 'y');
            EXPECT_EQ(traceText(*decode, bytes, 1), traceText(*glibcDecode, bytes, 1)) << run << hex(tail);
            if (!bytes.empty()) {
                const std::size_t short1 = 2 * bytes.size() - 1;
                EXPECT_EQ(decode->convert(bytes, short1), glibcDecode->convert(bytes, short1)) << run << hex(tail);
            }
        }
        // U+00E9, and U+0101, which CP1252 cannot write.
        for (const std::string &tail : {unitBytes(0xE9), unitBytes(0x101), std::string()}) {
            std::string units;
            for (std::size_t i = 0; i < run; ++i) {
                units += unitBytes('x');
            }
            units += tail + unitBytes('y');
            EXPECT_EQ(traceText(*encode, units, 2), traceText(*glibcEncode, units, 2)) << run << hex(tail);
            const std::size_t short1 = units.size() / 2 - 1;
            EXPECT_EQ(encode->convert(units, short1), glibcEncode->convert(units, short1)) << run << hex(tail);
        }
    }
}

} // namespace
} // namespace corvid::bundled_test
