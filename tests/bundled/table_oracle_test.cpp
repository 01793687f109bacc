// Every generated table file against glibc's iconv(3) for the same pair:
// each of the 256 bytes alone, a long random text, and a full output.
#include <gtest/gtest.h>

#include <random>

#include "bundled_fixture.hpp"
#include "conversion_trace.hpp"
#include "references.hpp"
#include "sanitizer_rows.hpp"

namespace corvid::bundled_test {
namespace {

class TableOracle : public ::testing::TestWithParam<ManifestTable> {
protected:
    void SetUp() override {
        ASSERT_TRUE(startedWithBundledLocpath());
        const ManifestTable &row = GetParam();
        const Manifest &manifest = bundledManifest();
        source_ = &manifest.codeset(row.source);
        target_ = &manifest.codeset(row.target);
        // The table is found by its conversion name, the canonical names.
        ours_ = openCorvid(row.target, row.source);
        ASSERT_NE(ours_, nullptr) << "iconvOpen(" << row.target << ", " << row.source << ") failed";
        const std::string &from = referenceFor(*source_).glibcName;
        const std::string &to = referenceFor(*target_).glibcName;
        ASSERT_FALSE(from.empty() || to.empty()) << "every table codeset has a glibc converter";
        glibc_ = openGlibc(to, from);
        ASSERT_NE(glibc_, nullptr) << "glibc: iconv_open(" << to << ", " << from << ")";
    }

    void everyByte();
    void randomText();
    void fullOutput();

    const ManifestCodeset *source_ = nullptr;
    const ManifestCodeset *target_ = nullptr;
    std::unique_ptr<Converter> ours_;
    std::unique_ptr<Converter> glibc_;
};

// One row per table, three checks: each byte alone, a random text, and a
// full output.
TEST_P(TableOracle, ConvertsAsGlibcDoes) {
    {
        SCOPED_TRACE("each of the 256 bytes alone");
        everyByte();
    }
    {
        SCOPED_TRACE("a random text of 16 KiB");
        randomText();
    }
    {
        SCOPED_TRACE("an output space too small");
        fullOutput();
    }
}

void TableOracle::everyByte() {
    std::vector<std::string> differences;
    for (int byte = 0; byte < 256; ++byte) {
        const std::string input(1, static_cast<char>(byte));
        const Step ours = ours_->convert(input, 1);
        const Step glibc = glibc_->convert(input, 1);
        if (!(ours == glibc)) {
            differences.push_back(hex(input) + ": ours " + stopName(ours.stop) + " " + hex(ours.output) + ", glibc " +
                                  stopName(glibc.stop) + " " + hex(glibc.output));
        }
        // Without room the table decides by the byte alone: EILSEQ for every
        // byte it refuses, E2BIG for the rest. (glibc, converting in two
        // steps, says E2BIG for a byte whose character the target lacks.)
        const Step full = ours_->convert(input, 0);
        const Stop expected = glibc.stop == Stop::illegal ? Stop::illegal : Stop::full;
        if (!(full == Step{expected, 0, ""})) {
            differences.push_back(hex(input) + " with no room: ours " + std::string(stopName(full.stop)) +
                                  ", expected " + stopName(expected));
        }
    }
    EXPECT_TRUE(differences.empty()) << firstLines(differences);
}

void TableOracle::randomText() {
    std::mt19937 random(seedOf(GetParam().fileName));
    std::uniform_int_distribution<int> byte(0, 255);
    std::string text(16384, '\0');
    for (char &c : text) {
        c = static_cast<char>(byte(random));
    }
    const Trace glibc = traceText(*glibc_, text, 1);
    const Trace ours = traceText(*ours_, text, 1);
    EXPECT_EQ(ours, glibc);
}

void TableOracle::fullOutput() {
    // The bytes that convert, in a row longer than the output space.
    std::string text;
    for (int byte = 0; byte < 256 && text.size() < 100; ++byte) {
        const std::string input(1, static_cast<char>(byte));
        if (glibc_->convert(input, 1).stop == Stop::none) {
            text += input;
        }
    }
    ASSERT_GT(text.size(), 10u);
    for (const std::size_t space : {std::size_t{0}, std::size_t{1}, text.size() - 1}) {
        const Step ours = ours_->convert(text, space);
        const Step glibc = glibc_->convert(text, space);
        EXPECT_EQ(ours.stop, Stop::full) << "space " << space;
        EXPECT_EQ(ours, glibc) << "space " << space << ": ours consumed " << ours.consumed << ", glibc "
                               << glibc.consumed;
    }
}

INSTANTIATE_TEST_SUITE_P(Bundled, TableOracle, ::testing::ValuesIn(rowsForThisBuild(bundledManifest().tables)),
                         [](const ::testing::TestParamInfo<ManifestTable> &row) {
                             return testName(row.param.source + "_to_" + row.param.target);
                         });

} // namespace
} // namespace corvid::bundled_test
