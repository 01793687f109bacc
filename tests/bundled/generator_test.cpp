// The charmap generator's pieces on small fixtures: the charmap syntax it
// must read (including the irregular files Debian ships), the byte maps it
// derives, the table files it writes and the amendments it applies.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "amendments.hpp"
#include "byte_map.hpp"
#include "charmap.hpp"
#include "codeset_list.hpp"
#include "gconv_aliases.hpp"
#include "glibc_byte_maps.hpp"
#include "glibc_multibyte_maps.hpp"
#include "glibc_iso2022_sets.hpp"
#include "glibc_compositions.hpp"
#include "table_file.hpp"

namespace charmapgen {
namespace {

// Parses inline charmap text and builds its byte map in one step. buildByteMap reports skipped
// lines through a reference, so a caller that passes no pointer has the count put in a local that
// is thrown away.
ByteMap mapOf(const char *text, std::size_t *skipped = nullptr) {
    std::size_t ignored = 0;
    return buildByteMap(parseCharmap(text, "TEST"), skipped != nullptr ? *skipped : ignored);
}

TEST(CharmapParser, ReadsTheHeaderAliasesAndEveryByteNotation) {
    // The three byte notations stand side by side: /x41 is hexadecimal, /d66 decimal (0x42) and
    // /103 octal (0x43). The two alias lines differ only in the space after the comment character,
    // and both must count.
    const Charmap charmap = parseCharmap("<code_set_name> TEST-1\n"
                                         "<comment_char> %\n"
                                         "<escape_char> /\n"
                                         "% alias FIRST\n"
                                         "%alias SECOND\n"
                                         "% not an alias line\n"
                                         "CHARMAP\n"
                                         "<U0041>     /x41         LATIN CAPITAL LETTER A\n"
                                         "<U0042>     /d66         decimal\n"
                                         "<U0043>     /103         octal\n"
                                         "% <U0044> /x44 commented out\n"
                                         "END CHARMAP\n"
                                         "<U0045>     /x45         after the end\n",
                                         "TEST");
    // The name declared in the header wins over the "TEST" handed to the parser.
    EXPECT_EQ(charmap.codeSetName, "TEST-1");
    EXPECT_EQ(charmap.aliases, (std::vector<std::string>{"FIRST", "SECOND"}));
    // Six lines look like entries or comments about them, but the commented-out <U0044>, the plain
    // comments and the line behind END CHARMAP add nothing. ASSERT, because the lines below index
    // the entries.
    ASSERT_EQ(charmap.entries.size(), 3u);
    EXPECT_EQ(charmap.entries[0].bytes, std::vector<std::uint8_t>{0x41});
    EXPECT_EQ(charmap.entries[1].bytes, std::vector<std::uint8_t>{66});
    // 0103 is a C++ octal literal, 67 or 0x43, matching the /103 of the fixture; without the
    // leading zero it would be another number.
    EXPECT_EQ(charmap.entries[2].bytes, std::vector<std::uint8_t>{0103});
    EXPECT_EQ(charmap.entries[2].codePoints, std::vector<std::uint32_t>{0x43});
    EXPECT_TRUE(isSingleByte(charmap));
}

// A symbolic name says nothing about its character, so the <U....> field behind the bytes has to
// supply it. An escaped character inside the name must not end it, or the fields after it would be
// cut in the wrong place.
TEST(CharmapParser, TakesTheCharacterOfASymbolicNameFromTheThirdField) {
    // As JIS_C6220-1969-JP writes it: "</>'>" is the symbol >' with an
    // escaped ">", "<//>" the symbol "/".
    const ByteMap map = mapOf("<comment_char> %\n<escape_char> /\nCHARMAP\n"
                              "<NU>      /x00   <U0000> NULL\n"
                              "</>'>     /x23   <U300D> RIGHT CORNER BRACKET\n"
                              "<//>      /x2F   <U002F> SOLIDUS\n"
                              "<sym>     /x30   no character named\n"
                              "END CHARMAP\n");
    // NUL is a real mapping: an optional holding 0 equals 0x0000, an empty one does not, so this
    // also tells a defined zero from an undefined byte.
    EXPECT_EQ(map.toUcs2[0x00], 0x0000);
    EXPECT_EQ(map.toUcs2[0x23], 0x300D);
    EXPECT_EQ(map.toUcs2[0x2F], 0x002F);
    // With neither a <U....> name nor a <U....> third field there is no character to map, and the
    // byte stays undefined instead of getting a made-up value.
    EXPECT_FALSE(map.toUcs2[0x30].has_value());
}

TEST(CharmapParser, AcceptsAFileWithoutHeaderOrCharmapLine) {
    // EBCDIC-PT: entries from the first line, "/" never declared.
    const Charmap charmap = parseCharmap("<U0000>     /x00         NULL\n"
                                         "<U00E7>     /x48         C CEDILLA\n"
                                         "END CHARMAP\n",
                                         "EBCDIC-PT");
    // A parser that waited for a CHARMAP line before collecting would find nothing here.
    ASSERT_EQ(charmap.entries.size(), 2u);
    EXPECT_EQ(charmap.entries[1].bytes, std::vector<std::uint8_t>{0x48});
    EXPECT_EQ(charmap.entries[1].codePoints, std::vector<std::uint32_t>{0xE7});
}

TEST(CharmapParser, ExpandsRangesAndStopsAtTheWidthSection) {
    // One range line stands for four entries in which byte and code point advance together: 0x80
    // with U+0080 up to 0x83 with U+0083. The WIDTH line also looks like a range, so reading on
    // past END CHARMAP would push the count above four.
    const Charmap charmap = parseCharmap("<escape_char> /\nCHARMAP\n"
                                         "<U0080>..<U0083> /x80 <control>\n"
                                         "END CHARMAP\nWIDTH\n<U0080>...<U0083> 0\nEND WIDTH\n",
                                         "TEST");
    ASSERT_EQ(charmap.entries.size(), 4u);
    EXPECT_EQ(charmap.entries[3].bytes, std::vector<std::uint8_t>{0x83});
    EXPECT_EQ(charmap.entries[3].codePoints, std::vector<std::uint32_t>{0x83});
}

TEST(CharmapParser, KeepsTheSequencesOfSeveralCodePointsListedInComments) {
    // As JIS X 0213's charmaps list a kana and the semi-voiced mark; other
    // comments, one code point or outside the body, are no sequence.
    const Charmap charmap = parseCharmap("<comment_char> %\n<escape_char> /\n% <U0041><U0300> /x41 header comment\nCHARMAP\n"
                                         "<U304B> /xa4/xab HIRAGANA LETTER KA\n"
                                         "%<U304B><U309A> /xa4/xf7\n"
                                         "%<U3042> /xa4/xa2\n"
                                         "% alias NOT-AN-ENTRY\n"
                                         "END CHARMAP\n%<U304D><U309A> /xa4/xf8\n",
                                         "TEST");
    // Only the uncommented KA is an entry; the commented sequence goes to a list of its own and
    // does not raise this count.
    ASSERT_EQ(charmap.entries.size(), 1u);
    // Five comment lines are candidates. The first and the last have two code points but lie
    // outside the body, <U3042> has only one and the alias line has none, which leaves
    // <U304B><U309A>.
    ASSERT_EQ(charmap.commentedSequences.size(), 1u);
    EXPECT_EQ(charmap.commentedSequences[0].bytes, (std::vector<std::uint8_t>{0xA4, 0xF7}));
    EXPECT_EQ(charmap.commentedSequences[0].codePoints, (std::vector<std::uint32_t>{0x304B, 0x309A}));
}

TEST(CharmapParser, TellsMultiByteCharmapsApart) {
    // The declared <mb_cur_max> 2 decides by itself, though the only entry has one byte.
    EXPECT_FALSE(isSingleByte(parseCharmap("<mb_cur_max> 2\n<escape_char> /\nCHARMAP\n<U0041> /x41 A\nEND CHARMAP\n",
                                           "TEST")));
    // Nothing is declared here, so the two-byte /xc1/x41 has to be noticed among the entries.
    EXPECT_FALSE(isSingleByte(parseCharmap("<escape_char> /\nCHARMAP\n<U0041> /x41 A\n<U00C0> /xc1/x41 A GRAVE\n"
                                           "END CHARMAP\n",
                                           "TEST")));
    // A charmap without entries does not count as single-byte either, although no entry in it is
    // longer than one byte.
    EXPECT_FALSE(isSingleByte(parseCharmap("<escape_char> /\nCHARMAP\nEND CHARMAP\n", "TEST")));
}

TEST(ByteMapBuilder, FirstLineWinsAndCharactersWithoutAUcs2FormStayUndefined) {
    std::size_t skipped = 0;
    // Bytes 0x41 and 0x42 test the two kinds of duplicate, the same byte twice and the same
    // character twice; 0x43 to 0x45 hold what a single 16-bit value cannot stand for.
    const ByteMap map = mapOf("<escape_char> /\nCHARMAP\n"
                              "<U0041>          /x41 A\n"
                              "<U0061>          /x41 a, the same byte again\n"
                              "<U0041>          /x42 A, the same character again\n"
                              "<U0041><U0300>   /x43 a sequence\n"
                              "<U0001F600>      /x44 beyond U+FFFF\n"
                              "<UD800>          /x45 a surrogate\n"
                              "END CHARMAP\n",
                              &skipped);
    EXPECT_EQ(map.toUcs2[0x41], 0x41);
    // Reading may be many to one: 0x42 still decodes to A, while the next line shows that A is
    // written as 0x41, the byte of the first line.
    EXPECT_EQ(map.toUcs2[0x42], 0x41);
    EXPECT_EQ(map.fromUcs2.at(0x41), 0x41);
    // The losing line is dropped in both directions. Were U+0061 kept for writing, it would go out
    // as 0x41 and come back as A.
    EXPECT_FALSE(map.fromUcs2.contains(0x61));
    for (const std::size_t byte : {0x43, 0x44, 0x45}) {
        EXPECT_FALSE(map.toUcs2[byte].has_value()) << byte;
    }
    // The sequence, the character beyond U+FFFF and the surrogate are counted; the two repeated
    // lines are not, since they lose to an earlier line but are representable.
    EXPECT_EQ(skipped, 3u);
}

// Maps bytes 0 to definedBytes - 1 to the code points of the same number, both ways, and leaves
// the rest undefined. The callers pass at most 256, since a larger value would wrap in the cast to
// a byte. The counter is an int because an 8-bit one could never reach 256.
ByteMap identity(int definedBytes) {
    ByteMap map;
    for (int byte = 0; byte < definedBytes; ++byte) {
        map.toUcs2[static_cast<std::size_t>(byte)] = static_cast<std::uint16_t>(byte);
        map.fromUcs2[static_cast<std::uint16_t>(byte)] = static_cast<std::uint8_t>(byte);
    }
    return map;
}

TEST(TableBuilder, EveryByteMappingGivesAPlainTable) {
    // The table joins the two maps: a source byte is read to UCS-2 through the first and written
    // through the second. With two full identities no byte is refused, so the header names no
    // marker.
    const std::optional<TableFile> table = buildTable(identity(256), identity(256));
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->bytes[0], 's');
    EXPECT_FALSE(table->hasInvalidBytes);
    for (std::size_t i = 1; i < 32; ++i) {
        EXPECT_EQ(table->bytes[i], 0) << i;
    }
    // The 256 results follow a 32-byte header and are indexed by source byte, so the result for
    // 0x41 sits at offset 32 + 0x41.
    for (std::size_t byte = 0; byte < 256; ++byte) {
        EXPECT_EQ(table->bytes[32 + byte], byte);
    }
}

TEST(TableBuilder, RefusedBytesMapToTheLowestValueNoValidByteProduces) {
    // The source has bytes 0..0xFE; the target cannot write 0x10 or 0x20.
    ByteMap target = identity(256);
    // Erasing only the writing direction leaves the source able to read 0x10 and 0x20 while the
    // target has no byte for them. Source byte 0xFF is refused for the other reason: identity(255)
    // gives it no character.
    target.fromUcs2.erase(0x10);
    target.fromUcs2.erase(0x20);
    const std::optional<TableFile> table = buildTable(identity(255), target);
    ASSERT_TRUE(table.has_value());
    EXPECT_TRUE(table->hasInvalidBytes);
    // The first header byte differs from the 's' of a plain table, and the marker stands in the
    // third, so a reader can tell a refused byte from a real result.
    EXPECT_EQ(table->bytes[0], '2');
    EXPECT_EQ(table->bytes[1], 1);
    EXPECT_EQ(table->bytes[2], 0x10); // 0x10 is produced by nothing now
    for (std::size_t i = 3; i < 32; ++i) {
        EXPECT_EQ(table->bytes[i], 0) << i;
    }
    // This slot looks like an identity mapping but means refusal: 0x10, 0x20 and 0xFF are the
    // values no valid byte produces, and the lowest of them serves as the marker for all refused
    // bytes.
    EXPECT_EQ(table->bytes[32 + 0x10], 0x10);
    EXPECT_EQ(table->bytes[32 + 0x20], 0x10);
    EXPECT_EQ(table->bytes[32 + 0xFF], 0x10);
    EXPECT_EQ(table->bytes[32 + 0x41], 0x41);
}

TEST(TableBuilder, AMarkerExistsWheneverAByteIsRefused) {
    // Each of 255 valid bytes hits a different value: one value stays free.
    ByteMap source = identity(256);
    // One refused byte leaves at most 255 valid ones for 256 possible values, so a free value must
    // exist. Here the valid bytes produce everything except 0x80, which makes 0x80 the marker.
    source.toUcs2[0x80].reset();
    const std::optional<TableFile> table = buildTable(source, identity(256));
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->bytes[2], 0x80);
}

// Puts a fixture text into a temporary file for as long as the object lives, because the readers
// under test take a path. It also serves for codeset lists and lists of glibc names. The file name
// depends on the process id alone, so objects alive together share one file: read the first before
// constructing the next, as the tests do.
class AmendmentFile {
public:
    explicit AmendmentFile(const std::string &text)
        : path_(std::filesystem::temp_directory_path() / ("corvid-amendments-" + std::to_string(::getpid()))) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // it; the whole text is in the file before a reader opens it.
        std::ofstream(path_) << text;
    }
    // Removing a file that is already gone is no error for std::filesystem::remove. That matters
    // where an inner object with the same path has been destroyed first.
    ~AmendmentFile() { std::filesystem::remove(path_); }
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

TEST(Amendments, DecodeEncodeAndRemapChangeOnlyWhatTheySay) {
    AmendmentFile file("# comment\n"
                       "TEST decode 0x80 U+0041\n"
                       "TEST encode U+263A 0x01\n"
                       "TEST remap  0x42 U+0490\n"
                       "OTHER decode 0x81 U+0041\n");
    // Only 0x00 to 0x7F are defined, so 0x80 and U+263A are free for new mappings while 0x42 has a
    // meaning to replace.
    ByteMap map = identity(128);
    applyAmendments(readAmendments(file.path()), "TEST", map, file.path());
    EXPECT_EQ(map.toUcs2[0x80], 0x41);
    EXPECT_EQ(map.fromUcs2.at(0x41), 0x41) << "decode is one way";
    EXPECT_EQ(map.fromUcs2.at(0x263A), 0x01);
    EXPECT_EQ(map.toUcs2[0x01], 0x01) << "encode is one way";
    // Unlike decode and encode, remap moves both directions: 0x42 now reads as U+0490, U+0490 is
    // written as 0x42, and U+0042 can no longer be written.
    EXPECT_EQ(map.toUcs2[0x42], 0x0490);
    EXPECT_EQ(map.fromUcs2.at(0x0490), 0x42);
    EXPECT_FALSE(map.fromUcs2.contains(0x42)) << "the old meaning of a remapped byte is gone";
    // The line for OTHER sits in the same file, and applying the amendments for TEST must pass it
    // over.
    EXPECT_FALSE(map.toUcs2[0x81].has_value());
}

TEST(Amendments, OneThatNoLongerFitsTheCharmapStopsTheGenerator) {
    // These lines are well formed but clash with the map: 0x41 already reads as A, A is already
    // written as 0x41, and 0x80 has no meaning that remap could replace. Throwing keeps an
    // outdated amendment from quietly overriding a charmap that has changed.
    for (const char *line : {"TEST decode 0x41 U+0042\n", "TEST encode U+0041 0x01\n", "TEST remap 0x80 U+0041\n"}) {
        AmendmentFile file(line);
        ByteMap map = identity(128);
        EXPECT_THROW(applyAmendments(readAmendments(file.path()), "TEST", map, file.path()), std::runtime_error)
            << line;
    }
    // These fail while being read, before a map is involved: three hex digits where accepted
    // values have two per byte, operands in the wrong order, an unknown verb and a missing
    // character.
    for (const char *line : {"TEST decode 0x100 U+0041\n", "TEST decode U+0041 0x41\n", "TEST swap 0x41 U+0041\n",
                             "TEST decode 0x41\n"}) {
        AmendmentFile file(line);
        EXPECT_THROW(readAmendments(file.path()), std::runtime_error) << line;
    }
}

TEST(CharmapParser, ReadsOneWayLinesApartFromTheEntries) {
    // U+7E8A occurs twice, as the one-way 0xED40 and as the ordinary 0xFA5C. Kept among the
    // entries, the one-way line would come first and compete for how the character is written. The
    // marker counts only when spelled exactly %IRREVERSIBLE% and followed by an entry.
    const Charmap charmap = parseCharmap("<comment_char> %\n<escape_char> /\nCHARMAP\n"
                                         "<U2170>     /xfa/x40     SMALL ROMAN NUMERAL ONE\n"
                                         "%IRREVERSIBLE%<U7E8A>     /xed/x40     <CJK>\n"
                                         "%IRREVERSIBLE% not an entry\n"
                                         "% IRREVERSIBLE <U7E8B> /xed/x41 a plain comment\n"
                                         "<U7E8A>     /xfa/x5c     <CJK>\n"
                                         "END CHARMAP\n",
                                         "TEST");
    ASSERT_EQ(charmap.entries.size(), 2u);
    EXPECT_EQ(charmap.entries[1].codePoints, std::vector<std::uint32_t>{0x7E8A});
    ASSERT_EQ(charmap.oneWayEntries.size(), 1u);
    EXPECT_EQ(charmap.oneWayEntries[0].bytes, (std::vector<std::uint8_t>{0xED, 0x40}));
    EXPECT_EQ(charmap.oneWayEntries[0].codePoints, std::vector<std::uint32_t>{0x7E8A});
}

TEST(Amendments, MultiByteLeadRangesPairsAndOneWayReadings) {
    AmendmentFile file("TEST lead 0x8EA1FE..0x8EA1FF\n"
                       "TEST lead 0x85\n"
                       "TEST decode 0x8862 U+00CA+U+0304\n"
                       "TEST decode 0x8866 U+00CA\n"
                       "TEST encode U+00A5 0x5C\n");
    // Not const, because addOneWayReadings appends to it further down.
    MultiByteAmendments amendments = multiByteAmendments(readAmendments(file.path()), "TEST", file.path());
    // A range becomes one element per value, 0x8EA1FE and 0x8EA1FF, and the order of the file is
    // kept.
    EXPECT_EQ(amendments.leads, (std::vector<std::vector<std::uint8_t>>{{0x8E, 0xA1, 0xFE}, {0x8E, 0xA1, 0xFF}, {0x85}}));
    ASSERT_EQ(amendments.pairs.size(), 1u) << "a letter and a mark write both ways";
    EXPECT_EQ(amendments.pairs[0].first, (std::vector<std::uint8_t>{0x88, 0x62}));
    EXPECT_EQ(amendments.pairs[0].second, (std::vector<std::uint32_t>{0xCA, 0x304}));
    // The number of code points sorts decode lines: 0x8862 with a letter and a mark went to pairs,
    // so only 0x8866 with its single character remains here.
    ASSERT_EQ(amendments.decodes.size(), 1u);
    EXPECT_EQ(amendments.decodes[0].second, std::vector<std::uint32_t>{0xCA});
    ASSERT_EQ(amendments.encodes.size(), 1u);
    // The second reading has no code points, as a one-way line can name no character. The first is
    // appended behind the decode from the file, hence index 1 below.
    addOneWayReadings(amendments, {{{0xED, 0x40}, {0x7E8A}}, {{0xED, 0x41}, {}}});
    ASSERT_EQ(amendments.decodes.size(), 2u) << "a one-way line without a character is passed over";
    EXPECT_EQ(amendments.decodes[1].first, (std::vector<std::uint8_t>{0xED, 0x40}));

    // In order: range ends of different length, an end below its start, ends that differ before
    // the last byte, a "U+" without digits, and an encode of two code points where only one is
    // taken.
    for (const char *line : {"TEST lead 0x8EA1..0x8EA2A0\n", "TEST lead 0x8EA2..0x8EA1\n", "TEST lead 0x8EA1..0x8FA2\n",
                             "TEST decode 0x8862 U+00CA+U+\n", "TEST encode U+00CA+U+0304 0x8862\n"}) {
        AmendmentFile bad(line);
        EXPECT_THROW(readAmendments(bad.path()), std::runtime_error) << line;
    }
    // The line itself is well formed, since a multi-byte codeset may use it, but a ByteMap holds a
    // single 16-bit value per byte and has no room for a pair.
    AmendmentFile singleByte("TEST decode 0x80 U+0041+U+0301\n");
    ByteMap map = identity(128);
    EXPECT_THROW(applyAmendments(readAmendments(singleByte.path()), "TEST", map, singleByte.path()), std::runtime_error)
        << "a single byte reads as one character";
}

// drop and prefer belong to multi-byte charmaps, beside lead and range.
TEST(Amendments, DropAndPreferAreReadForMultiByteCharmapsOnly) {
    // 0xC9 is named by both drop and lead. The two do not exclude each other, and each goes into
    // its own list.
    AmendmentFile file("TEST drop 0xC9\n"
                       "TEST lead 0xC9\n"
                       "TEST prefer U+0023 0xA6\n"
                       "OTHER drop 0xCC\n");
    const MultiByteAmendments amendments = multiByteAmendments(readAmendments(file.path()), "TEST", file.path());
    EXPECT_EQ(amendments.drops, (std::vector<std::vector<std::uint8_t>>{{0xC9}}));
    EXPECT_EQ(amendments.leads, (std::vector<std::vector<std::uint8_t>>{{0xC9}}));
    ASSERT_EQ(amendments.preferred.size(), 1u);
    EXPECT_EQ(amendments.preferred[0].first, 0x23u);
    EXPECT_EQ(amendments.preferred[0].second, (std::vector<std::uint8_t>{0xA6}));
    // The verb is refused whatever it asks for: prefer U+0041 0x41 agrees with the identity map
    // and still throws.
    for (const char *line : {"TEST drop 0x41\n", "TEST prefer U+0041 0x41\n"}) {
        AmendmentFile singleByte(line);
        ByteMap map = identity(128);
        EXPECT_THROW(applyAmendments(readAmendments(singleByte.path()), "TEST", map, singleByte.path()),
                     std::runtime_error)
            << line;
    }
    // drop takes bytes and nothing else, while prefer takes the character first and then its
    // bytes; extra, swapped and missing operands are each refused on reading.
    for (const char *line : {"TEST drop 0xC9 U+0041\n", "TEST prefer 0xA6 U+0023\n", "TEST prefer U+0023\n"}) {
        AmendmentFile malformed(line);
        EXPECT_THROW(readAmendments(malformed.path()), std::runtime_error) << line;
    }
}

// "composes" belongs to a multi-byte codeset of a module family.
TEST(CodesetList, ComposesNeedsAModuleAndItsCharmap) {
    AmendmentFile good("codeset TCVN module=multibyte charmap=TCVN5712-1 composes\n"
                       "codeset OTHER module=multibyte charmap=EUC-KR\n");
    const std::vector<ListedCodeset> codesets = readCodesetList(good.path());
    ASSERT_EQ(codesets.size(), 2u);
    EXPECT_TRUE(codesets[0].composes);
    EXPECT_FALSE(codesets[1].composes);
    // The first line has a charmap but no module, the second a module but no charmap; composes
    // needs both.
    for (const char *line : {"codeset TCVN charmap=TCVN5712-1 composes\n", "codeset TCVN module=multibyte composes\n"}) {
        AmendmentFile bad(line);
        EXPECT_THROW(readCodesetList(bad.path()), std::runtime_error) << line;
    }
}

// Read from the build machine's iconv: TCVN5712-1's letters take the marks
// after them, those with a byte of their own too; a codeset glibc lacks
// stops the generator.
TEST(GlibcCompositions, AreWhatIconvReadsALetterAndAMarkAs) {
    // Indexed by byte, with the code point that byte reads as; 0 marks the bytes this test gives
    // no reading.
    std::vector<std::uint32_t> readAs(256, 0);
    readAs[0x41] = 0x41;   // A
    readAs[0x31] = 0x31;   // 1
    readAs[0xB0] = 0x300;  // COMBINING GRAVE ACCENT
    readAs[0xB3] = 0x301;  // COMBINING ACUTE ACCENT
    // Two letters and two marks make four pairs to try. The digit 1 forms no single character with
    // either accent, so only A with grave (U+00C0) and A with acute (U+00C1) come back, ordered by
    // letter and then by mark.
    const std::vector<Composition> compositions = glibcCompositions("TCVN5712-1", {0x31, 0x41}, {0xB0, 0xB3}, readAs);
    ASSERT_EQ(compositions.size(), 2u);
    EXPECT_EQ(compositions[0].base, 0x41u);
    EXPECT_EQ(compositions[0].mark, 0x300u);
    EXPECT_EQ(compositions[0].composed, 0xC0u);
    EXPECT_EQ(compositions[1].composed, 0xC1u);
    EXPECT_THROW(glibcCompositions("NO-SUCH-CODESET-HERE", {0x41}, {0xB0}, readAs), std::runtime_error);
}

// glibc's configuration as its files write it: the main file first, then
// gconv-modules.d/*.conf by name; names without their slashes, upper-cased;
// module lines and comments passed over.
TEST(GconvAliases, ReadsTheMainFileThenTheConfParts) {
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("corvid-gconv-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory / "gconv-modules.d");
    // Each call opens, writes and closes its file within one statement, so the files are complete
    // when readGconvAliases runs.
    auto write = [&](const std::filesystem::path &path, const char *text) { std::ofstream(path) << text; };
    write(directory / "gconv-modules", "# comment\nalias\tlatin1//\t\tISO-8859-1//  # trailing\n"
                                       "module\tISO-8859-1//\tINTERNAL\tISO8859-1\t1\n");
    // b.conf is created before a.conf on purpose of order: the result must follow the names, not
    // the order of creation or whatever order the directory is listed in.
    write(directory / "gconv-modules.d" / "b.conf", "alias UCS4// ISO-10646/UCS4/\n");
    write(directory / "gconv-modules.d" / "a.conf", "alias MAC// MACINTOSH//\n");
    // Without the .conf ending this file must be passed over, or there would be four aliases.
    write(directory / "gconv-modules.d" / "c.txt", "alias NOT// READ//\n");
    const std::vector<GconvAlias> aliases = readGconvAliases(directory);
    ASSERT_EQ(aliases.size(), 3u);
    EXPECT_EQ(aliases[0].alias, "LATIN1");
    EXPECT_EQ(aliases[0].module, "ISO-8859-1");
    EXPECT_EQ(aliases[1].alias, "MAC");
    // Only trailing slashes go: ISO-10646/UCS4/ keeps the one inside the name.
    EXPECT_EQ(aliases[2].module, "ISO-10646/UCS4");

    // An alias without a target is an error, not a line to skip. It is written last because it
    // makes every later read of this directory throw.
    write(directory / "gconv-modules.d" / "d.conf", "alias LONELY//\n");
    EXPECT_THROW(readGconvAliases(directory), std::runtime_error);
    // Cleans up and at the same time sets up the next check, which reads a directory that no
    // longer exists.
    std::filesystem::remove_all(directory);
    EXPECT_TRUE(readGconvAliases(directory).empty()) << "no configuration: no aliases";
    EXPECT_TRUE(readGconvAliases({}).empty());
}

// The byte maps read from the build machine's iconv: glibc's ISO-8859-1 is
// every byte as itself; a name glibc lacks and a codeset whose bytes are
// not single characters are passed over with a note.
TEST(GlibcByteMaps, ReadEachByteFromIconvAndPassOverWhatIsNoByteMap) {
    AmendmentFile list("ISO-8859-1\nNO-SUCH-CODESET-HERE\nUTF-16\n");
    std::vector<std::string> notes;
    const std::vector<Charmap> charmaps = charmapsFromGlibc(list.path(), notes);
    ASSERT_EQ(charmaps.size(), 1u);
    EXPECT_EQ(charmaps[0].codeSetName, "ISO-8859-1");
    std::size_t skipped = 0;
    ByteMap map = buildByteMap(charmaps[0], skipped);
    for (int byte = 0; byte < 256; ++byte) {
        EXPECT_EQ(map.toUcs2[byte], byte);
    }
    // One note for the unknown name and one for UTF-16; the codeset that was read leaves none.
    EXPECT_EQ(notes.size(), 2u);

    // Plants an encoding that must disappear: takeGlibcEncodings replaces the writing direction
    // instead of adding to it, leaving 256 encodings, one for each byte.
    map.fromUcs2.emplace(0x20AC, 0x80); // glibc's ISO-8859-1 writes no euro sign
    takeGlibcEncodings("ISO-8859-1", map);
    EXPECT_FALSE(map.fromUcs2.contains(0x20AC));
    EXPECT_EQ(map.fromUcs2.size(), 256u);
}

// The double-byte maps read from the build machine's iconv: a shifted
// codeset's pairs come behind SO and are written with it, a stateless
// one's pairs as they are; a name glibc lacks has a note and no sequences,
// and a line with another word than "shifted" stops the generator.
TEST(GlibcMultiByteMaps, ReadPairsBehindTheShiftOrAsTheyAre) {
    AmendmentFile list("IBM930 shifted\nIBM943\nNO-SUCH-CODESET-HERE\n");
    std::vector<std::string> notes;
    const auto maps = multiByteMapsFromGlibc(list.path(), notes);
    // The unknown name keeps its key with an empty map, which is why at() below finds it instead
    // of throwing.
    ASSERT_EQ(maps.size(), 3u);
    EXPECT_EQ(notes.size(), 1u);
    EXPECT_TRUE(maps.at("NO-SUCH-CODESET-HERE").sequences.empty());

    // Looks up the reading of an exact byte sequence; an empty result means the sequence is not
    // listed.
    auto readsAs = [](const GlibcMultiByteMap &map, std::vector<std::uint8_t> bytes) {
        for (const CharmapEntry &entry : map.sequences) {
            if (entry.bytes == bytes) {
                return entry.codePoints;
            }
        }
        return std::vector<std::uint32_t>{};
    };
    const GlibcMultiByteMap &ebcdic = maps.at("IBM930");
    // 0x0E is SO, stored as part of the sequence, so a pair takes three bytes here. Single bytes
    // such as 0xC1 for A stand without a shift.
    EXPECT_EQ(readsAs(ebcdic, {0x0E, 0x40, 0x40}), std::vector<std::uint32_t>{0x3000});
    EXPECT_EQ(readsAs(ebcdic, {0xC1}), std::vector<std::uint32_t>{'A'});
    // The shift alone produces no character and must not be listed as a sequence.
    EXPECT_TRUE(readsAs(ebcdic, {0x0E}).empty());
    EXPECT_EQ(ebcdic.encodings.at(0x3000), (std::vector<std::uint8_t>{0x0E, 0x40, 0x40}));
    EXPECT_EQ(ebcdic.encodings.at('A'), std::vector<std::uint8_t>{0xC1});
    const GlibcMultiByteMap &shiftJis = maps.at("IBM943");
    EXPECT_EQ(readsAs(shiftJis, {0x82, 0xA0}), std::vector<std::uint32_t>{0x3042});
    EXPECT_EQ(shiftJis.encodings.at(0x3042), (std::vector<std::uint8_t>{0x82, 0xA0}));
    // A stateless codeset has no shift byte in front, so an entry of three bytes would mean that
    // one had slipped in.
    for (const CharmapEntry &entry : shiftJis.sequences) {
        EXPECT_LE(entry.bytes.size(), 2u);
    }

    AmendmentFile wrong("IBM930 stateful\n");
    EXPECT_THROW(multiByteMapsFromGlibc(wrong.path(), notes), std::runtime_error);
}

TEST(CodesetList, SetsListsTheGraphicSetsOfAModuleCodeset) {
    AmendmentFile list("codeset ISO-2022-X module=multibyte direct=unicode sets=ISO-8859-7,ISO-IR-165\n"
                       "codeset ISO-2022-Y module=multibyte\n");
    const std::vector<ListedCodeset> codesets = readCodesetList(list.path());
    ASSERT_EQ(codesets.size(), 2u);
    // The value is split at the commas and keeps its order.
    EXPECT_EQ(codesets[0].moduleSets, (std::vector<std::string>{"ISO-8859-7", "ISO-IR-165"}));
    EXPECT_TRUE(codesets[1].moduleSets.empty());
    AmendmentFile withoutModule("codeset LATIN charmap=ISO-8859-1 sets=ISO-8859-7\n");
    EXPECT_THROW(readCodesetList(withoutModule.path()), std::runtime_error);
}

// ISO-IR-165 as glibc's ISO-2022-CN-EXT reads it: GB 2312's pairs and its
// own, those glibc writes otherwise apart, and the ones it writes with no
// set designated among those it writes.
TEST(GlibcIso2022Sets, ReadEveryPairOfTheSetFromIconv) {
    EXPECT_FALSE(iso2022SetFromGlibc("NO-SUCH-SET"));
    const std::optional<GlibcSet> set = iso2022SetFromGlibc("ISO-IR-165");
    ASSERT_TRUE(set);
    EXPECT_GT(set->bothWays.size(), 7445u); // more than GB 2312
    // Matches only entries that read as exactly this one code point; a sequence that merely
    // contains it does not count.
    auto holds = [](const std::vector<CharmapEntry> &entries, std::uint32_t codePoint) {
        return std::any_of(entries.begin(), entries.end(), [&](const CharmapEntry &entry) {
            return entry.codePoints == std::vector<std::uint32_t>{codePoint};
        });
    };
    EXPECT_TRUE(holds(set->bothWays, 0x4E2D)); // as in GB 2312, 0x5650
    EXPECT_TRUE(holds(set->alone, 0x00A5));
    EXPECT_FALSE(holds(set->alone, 0x4E2D)); // written in GB 2312 when alone
    for (const CharmapEntry &entry : set->bothWays) {
        // ASSERT rather than EXPECT, since the next two lines index both bytes. They are stored
        // with the high bit set: the pair 0x5650 appears as 0xD6 0xD0, and the lowest possible
        // byte 0x21 becomes 0xA1.
        ASSERT_EQ(entry.bytes.size(), 2u);
        EXPECT_GE(entry.bytes[0], 0xA1);
        EXPECT_GE(entry.bytes[1], 0xA1);
    }
}

} // namespace
} // namespace charmapgen
