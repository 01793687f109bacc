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

std::vector<DirectRow> directRows() {
    std::vector<DirectRow> rows;
    for (const ManifestCodeset &codeset : bundledManifest().codesets) {
        if (codeset.charmapFile.empty()) {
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

// The UTF-8 of every byte glibc reads, for the other direction.
std::vector<std::string> charactersOf(const DirectRow &row) {
    std::vector<std::string> characters;
    const auto reader = openGlibc("UTF-8", row.glibcName);
    for (int byte = 0; reader && byte < 256; ++byte) {
        const Step step = reader->convert(std::string(1, static_cast<char>(byte)), 8);
        if (step.stop == Stop::none) {
            characters.push_back(step.output);
        }
    }
    return characters;
}

// One row: each input alone with room for all, none and one byte; then a
// random text. The differences found, described.
std::vector<std::string> compareRow(const DirectRow &row) {
    std::vector<std::string> differences;
    const std::string name = row.toUtf8 ? row.codeset + " -> UTF-8" : "UTF-8 -> " + row.codeset;
    const auto ours = row.toUtf8 ? openCorvid("UTF-8", row.codeset) : openCorvid(row.codeset, "UTF-8");
    const auto glibc = row.toUtf8 ? openGlibc("UTF-8", row.glibcName) : openGlibc(row.glibcName, "UTF-8");
    const std::vector<std::string> characters = charactersOf(row);
    if (!ours || !glibc || characters.empty()) {
        return {name + ": cannot open"};
    }
    std::vector<std::string> inputs;
    if (row.toUtf8) {
        for (int byte = 0; byte < 256; ++byte) {
            inputs.emplace_back(1, static_cast<char>(byte));
        }
    } else {
        inputs = characters;
    }
    for (const std::string &input : inputs) {
        for (const std::size_t room : {std::size_t{8}, std::size_t{0}, std::size_t{1}}) {
            const Step mine = ours->convert(input, room);
            const Step theirs = glibc->convert(input, room);
            if (!(mine == theirs)) {
                differences.push_back(name + ", " + hex(input) + " in " + std::to_string(room) + " bytes: ours " +
                                      stopName(mine.stop) + " " + hex(mine.output) + ", glibc " +
                                      stopName(theirs.stop) + " " + hex(theirs.output));
            }
        }
    }
    // Bytes of every kind one way; the other way mostly the codeset's
    // characters, with other characters, stray bytes and a sequence cut
    // short at the end among them.
    std::mt19937 random(seedOf(name));
    std::string text;
    if (row.toUtf8) {
        std::uniform_int_distribution<int> byte(0, 255);
        for (int i = 0; i < 2048; ++i) {
            text += static_cast<char>(byte(random));
        }
    } else {
        std::uniform_int_distribution<std::size_t> pick(0, characters.size() - 1);
        std::uniform_int_distribution<int> kind(0, 15);
        std::uniform_int_distribution<std::uint32_t> anyCharacter(0x80, 0xFFFF);
        std::uniform_int_distribution<int> anyByte(0x80, 0xFF);
        while (text.size() < 2048) {
            const int k = kind(random);
            if (k == 0) {
                const std::uint32_t character = anyCharacter(random);
                text += utf8Of(character >= 0xD800 && character <= 0xDFFF ? 0xFFFD : character);
            } else if (k == 1) {
                text += static_cast<char>(anyByte(random));
            } else {
                text += characters[pick(random)];
            }
        }
        text += "\xE2\x82"; // the first two bytes of a three-byte form
    }
    if (!(traceText(*ours, text, 1) == traceText(*glibc, text, 1))) {
        differences.push_back(name + ": a random text converts otherwise");
    }
    return differences;
}

// Every codeset in one process per direction: a process per row would
// cost more than the rows themselves.
void compareEveryRow(bool toUtf8) {
    ASSERT_TRUE(startedWithBundledLocpath());
    std::vector<std::string> differences;
    std::size_t rows = 0;
    for (const DirectRow &row : directRows()) {
        if (row.toUtf8 == toUtf8) {
            ++rows;
            const std::vector<std::string> found = compareRow(row);
            differences.insert(differences.end(), found.begin(), found.end());
        }
    }
    EXPECT_GT(rows, 100u) << "glibc should know most of the bundled codesets";
    EXPECT_TRUE(differences.empty()) << firstLines(differences);
}

TEST(DirectConversionOracle, EveryCodesetToUtf8ConvertsAsGlibcDoes) { compareEveryRow(true); }

TEST(DirectConversionOracle, Utf8ToEveryCodesetConvertsAsGlibcDoes) { compareEveryRow(false); }

} // namespace
} // namespace corvid::bundled_test
