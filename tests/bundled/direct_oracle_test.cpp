// The single-byte module's direct conversions, every codeset glibc has to
// and from UTF-8, against glibc's iconv(3): each byte (or the UTF-8 form of
// each character of the codeset) alone, with room and without, and one
// random text per direction. The chain through UCS-2 is held against glibc
// by module_oracle_test.cpp; these rows hold the one-pass path to the same.
#include <gtest/gtest.h>

#include <random>

#include "bundled_fixture.hpp"
#include "conversion_trace.hpp"
#include "references.hpp"

namespace corvid::bundled_test {
namespace {

struct DirectRow {
    std::string codeset;
    std::string glibcName;
    bool toUtf8;
};

void PrintTo(const DirectRow &row, std::ostream *out) {
    *out << (row.toUtf8 ? row.codeset + " -> UTF-8" : "UTF-8 -> " + row.codeset);
}

// Codesets glibc reads by composing (CP1255, CP1258) are left out: their
// UCS-2 rows already show how the byte maps differ from glibc there.
std::vector<DirectRow> directRows() {
    std::vector<DirectRow> rows;
    for (const ManifestCodeset &codeset : bundledManifest().codesets) {
        if (codeset.charmapFile.empty() || composingCodeset(codeset.canonical) != nullptr) {
            continue;
        }
        const std::string &glibcName = referenceFor(codeset).glibcName;
        if (!glibcName.empty()) {
            rows.push_back({codeset.canonical, glibcName, true});
            rows.push_back({codeset.canonical, glibcName, false});
        }
    }
    return rows;
}

std::string utf8Of(std::uint32_t character) {
    std::string form;
    if (character < 0x80) {
        form += static_cast<char>(character);
    } else if (character < 0x800) {
        form += static_cast<char>(0xC0 | character >> 6);
        form += static_cast<char>(0x80 | (character & 0x3F));
    } else {
        form += static_cast<char>(0xE0 | character >> 12);
        form += static_cast<char>(0x80 | (character >> 6 & 0x3F));
        form += static_cast<char>(0x80 | (character & 0x3F));
    }
    return form;
}

class DirectConversionOracle : public ::testing::TestWithParam<DirectRow> {
protected:
    void SetUp() override {
        ASSERT_TRUE(startedWithBundledLocpath());
        const DirectRow &row = GetParam();
        ours_ = row.toUtf8 ? openCorvid("UTF-8", row.codeset) : openCorvid(row.codeset, "UTF-8");
        glibc_ = row.toUtf8 ? openGlibc("UTF-8", row.glibcName) : openGlibc(row.glibcName, "UTF-8");
        ASSERT_TRUE(ours_ && glibc_) << row.codeset;
        // The UTF-8 of every byte glibc reads, for the other direction.
        const auto reader = openGlibc("UTF-8", row.glibcName);
        for (int byte = 0; byte < 256; ++byte) {
            const Step step = reader->convert(std::string(1, static_cast<char>(byte)), 8);
            if (step.stop == Stop::none) {
                characters_.push_back(step.output);
            }
        }
        ASSERT_FALSE(characters_.empty());
    }

    std::unique_ptr<Converter> ours_;
    std::unique_ptr<Converter> glibc_;
    std::vector<std::string> characters_;
};

TEST_P(DirectConversionOracle, ConvertsAsGlibcDoes) {
    const bool toUtf8 = GetParam().toUtf8;
    std::vector<std::string> inputs;
    if (toUtf8) {
        for (int byte = 0; byte < 256; ++byte) {
            inputs.emplace_back(1, static_cast<char>(byte));
        }
    } else {
        inputs = characters_;
    }
    std::vector<std::string> differences;
    for (const std::string &input : inputs) {
        // Room for all, none, and one byte (short of a two- or three-byte form).
        for (const std::size_t room : {std::size_t{8}, std::size_t{0}, std::size_t{1}}) {
            const Step ours = ours_->convert(input, room);
            const Step glibc = glibc_->convert(input, room);
            if (!(ours == glibc)) {
                differences.push_back(hex(input) + " in " + std::to_string(room) + " bytes: ours " +
                                      stopName(ours.stop) + " " + hex(ours.output) + ", glibc " + stopName(glibc.stop) +
                                      " " + hex(glibc.output));
            }
        }
    }
    EXPECT_TRUE(differences.empty()) << firstLines(differences);

    // A random text: bytes of every kind one way; the other way mostly the
    // codeset's characters, with other characters, stray bytes and a
    // sequence cut short at the end among them.
    std::mt19937 random(seedOf(GetParam().codeset + (toUtf8 ? "-to-utf8" : "-from-utf8")));
    std::string text;
    if (toUtf8) {
        std::uniform_int_distribution<int> byte(0, 255);
        for (int i = 0; i < 4096; ++i) {
            text += static_cast<char>(byte(random));
        }
    } else {
        std::uniform_int_distribution<std::size_t> pick(0, characters_.size() - 1);
        std::uniform_int_distribution<int> kind(0, 15);
        std::uniform_int_distribution<std::uint32_t> anyCharacter(0x80, 0xFFFF);
        std::uniform_int_distribution<int> anyByte(0x80, 0xFF);
        while (text.size() < 4096) {
            const int k = kind(random);
            if (k == 0) {
                const std::uint32_t character = anyCharacter(random);
                text += utf8Of(character >= 0xD800 && character <= 0xDFFF ? 0xFFFD : character);
            } else if (k == 1) {
                text += static_cast<char>(anyByte(random));
            } else {
                text += characters_[pick(random)];
            }
        }
        text += "\xE2\x82"; // the first two bytes of a three-byte form
    }
    EXPECT_EQ(traceText(*ours_, text, 1), traceText(*glibc_, text, 1));
}

INSTANTIATE_TEST_SUITE_P(Bundled, DirectConversionOracle, ::testing::ValuesIn(directRows()),
                         [](const ::testing::TestParamInfo<DirectRow> &row) {
                             return testName(row.param.codeset) + (row.param.toUtf8 ? "_to_UTF8" : "_from_UTF8");
                         });

} // namespace
} // namespace corvid::bundled_test
