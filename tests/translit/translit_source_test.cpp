// The transliteration generator's reading of locale sources, on small
// files written for each rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "table_source.hpp"
#include "translit_source.hpp"

namespace translitgen {
namespace {

// Checks how locale sources become transliteration entries, and how entries become table text. The
// fixture gives each test a directory under the system's temporary one and removes it afterwards;
// tests write small sources there, name the roots to readTransliterations, and inspect the
// entries, the files read and the skipped lines. The last test fills the entries by hand and
// passes them to tableSource, so it needs no source file.
class TranslitSources : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ = std::filesystem::temp_directory_path() /
                     ("corvid-translit-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(directory_);
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }
    void write(const std::string &name, const std::string &text) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a test reads it; binary mode keeps line feeds as written.
        std::ofstream(directory_ / name, std::ios::binary) << text;
    }
    std::filesystem::path directory_;
};

// Makes "/" the escape character and "%" the comment character, which the continued line and the
// comments in the sources below rely on.
const std::string header = "escape_char /\ncomment_char %\nLC_CTYPE\n";

TEST_F(TranslitSources, ReadsSymbolsStringsAlternativesAndSkipsWhatUcs2CannotHold) {
    write("root", header + "translit_start\n"
                           "% a comment line\n"
                           "<U00E9> <U0065> % e-acute\n"
                           "<U20AC> \"<U0045><U0055><U0052>\";<U0045>\n"
                           "<U00BD> \" 1/2\"\n"
                           "<U0301> \"\"\n"
                           "<U1D400> <U0041>\n"
                           "<U3382> \"<U03BC><U0041>\";\"<U0075><U0041>\"\n"
                           "<U2100> \"<U0061><U1D400>\";\"<U0061>/\n"
                           "<U002F><U0063>\"\n"
                           "translit_end\n"
                           "<U00E8> <U0065>\n"
                           "END LC_CTYPE\n");
    const Transliterations t = readTransliterations(directory_, {"root"});
    EXPECT_EQ(t.entries.at(0x00E9), std::vector<Spelling>{u"e"});
    EXPECT_EQ(t.entries.at(0x20AC), (std::vector<Spelling>{u"EUR", u"E"}));
    EXPECT_EQ(t.entries.at(0x00BD), std::vector<Spelling>{u" 1/2"});
    EXPECT_EQ(t.entries.at(0x0301), std::vector<Spelling>{u""}) << "an empty spelling drops the character";
    EXPECT_EQ(t.entries.at(0x3382), (std::vector<Spelling>{u"\u03BCA", u"uA"}));
    EXPECT_EQ(t.entries.at(0x2100), std::vector<Spelling>{u"a/c"})
        << "a spelling outside UCS-2 is left out; a line ending in the escape character goes on";
    EXPECT_EQ(t.entries.count(0x00E8), 0u) << "outside translit_start ... translit_end";
    EXPECT_EQ(t.entries.size(), 6u);
    // Only a key outside UCS-2 counts here: the alternative dropped from U+2100 does not add to
    // the number.
    EXPECT_EQ(t.linesSkipped, 1u) << "the key U+1D400";
}

TEST_F(TranslitSources, FollowsIncludesAndKeepsTheFirstDefinition) {
    // The include stands before root's own U+00E9 line, so "e" from second is defined first and
    // root's "E" is ignored.
    write("root", header + "translit_start\ninclude \"second\";\"\"\n<U00E9> <U0045>\ntranslit_end\n");
    write("second", header + "translit_start\n<U00E9> <U0065>\n<U00DF> \"<U0073><U0073>\"\ntranslit_end\n");
    write("third", header + "translit_start\n<U00DF> <U0042>\n<U00E6> \"<U0061><U0065>\"\ntranslit_end\n");
    const Transliterations t = readTransliterations(directory_, {"root", "third"});
    EXPECT_EQ(t.entries.at(0x00E9), std::vector<Spelling>{u"e"}) << "the include comes first in root";
    EXPECT_EQ(t.entries.at(0x00DF), std::vector<Spelling>{u"ss"});
    EXPECT_EQ(t.entries.at(0x00E6), std::vector<Spelling>{u"ae"});
    // An included file is listed after the file that names it and before the next root.
    EXPECT_EQ(t.filesRead, (std::vector<std::string>{"root", "second", "third"}));
}

TEST_F(TranslitSources, RefusesMissingFilesAndIncludeCycles) {
    // A file that includes itself is the shortest cycle.
    write("loop", header + "translit_start\ninclude \"loop\";\"\"\ntranslit_end\n");
    EXPECT_THROW(readTransliterations(directory_, {"loop"}), std::runtime_error);
    EXPECT_THROW(readTransliterations(directory_, {"missing"}), std::runtime_error);
}

TEST_F(TranslitSources, TheTableHoldsEachCharactersSpellingsBetweenItsStarts) {
    Transliterations t;
    t.entries[0x00E9] = {u"e"};
    t.entries[0x20AC] = {u"EUR", u"E"};
    const TableSource source = tableSource(t, "// test\n");
    EXPECT_EQ(source.keyCount, 2u);
    // Each spelling takes one unit for its length plus its characters: "e" takes 2, "EUR" 4 and
    // "E" 2, 8 in all.
    EXPECT_EQ(source.poolUnits, 2u + 4u + 2u) << "length and characters of each spelling";
    EXPECT_NE(source.text.find("0x00E9, 0x20AC,"), std::string::npos);
    // U+00E9 owns pool units 0 to 1 and U+20AC units 2 to 7; the extra last start, 8, closes the
    // final range.
    EXPECT_NE(source.text.find("0, 2, 8,"), std::string::npos) << source.text;
}

} // namespace
} // namespace translitgen
