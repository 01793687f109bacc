// Codeset names as glibc's iconv_open reads them; each row was checked
// against glibc 2.36.
#include <gtest/gtest.h>

#include "charset_spec.hpp"

namespace corvid::posix {
namespace {

// When `usable` is false the remaining fields are only fillers and are never compared.
struct SpecCase {
    const char *text;
    bool usable;
    const char *name;
    bool translit;
    bool ignore;
};

class CharsetSpecs : public ::testing::TestWithParam<SpecCase> {};

TEST_P(CharsetSpecs, ReadAsGlibcReadsThem) {
    const SpecCase &c = GetParam();
    const CharsetSpec spec = readCharsetSpec(c.text);
    EXPECT_EQ(spec.usable, c.usable);
    // A refused text promises nothing about the name or the flags, so they are checked only for a
    // usable one.
    if (c.usable) {
        EXPECT_EQ(spec.name, c.name);
        EXPECT_EQ(spec.translit, c.translit);
        EXPECT_EQ(spec.ignore, c.ignore);
    }
}

// The part between the first two slashes must be blank: "ASCII/ /" is usable, "ASCII/X/TRANSLIT"
// is not. After them, words are split at "/" or "," and matched whole in any letter case. Unknown
// words are skipped, so "X,TRANSLIT" still sets translit. A blank after a word is dropped, but one
// before it spoils the match, as in "// TRANSLIT". Blanks around the name go, while its letter
// case stays.
INSTANTIATE_TEST_SUITE_P(
    Glibc, CharsetSpecs,
    ::testing::Values(SpecCase{"ASCII", true, "ASCII", false, false}, SpecCase{"ASCII/", true, "ASCII", false, false},
                      SpecCase{"ASCII//", true, "ASCII", false, false}, SpecCase{"ASCII///", true, "ASCII", false, false},
                      SpecCase{"ASCII/ /", true, "ASCII", false, false}, SpecCase{" ASCII ", true, "ASCII", false, false},
                      SpecCase{"ASCII//TRANSLIT", true, "ASCII", true, false},
                      SpecCase{"ascii//translit", true, "ascii", true, false},
                      SpecCase{"ASCII//IGNORE", true, "ASCII", false, true},
                      SpecCase{"ASCII//TRANSLIT//IGNORE", true, "ASCII", true, true},
                      SpecCase{"ASCII//IGNORE//TRANSLIT", true, "ASCII", true, true},
                      SpecCase{"ASCII//translit,Ignore", true, "ASCII", true, true},
                      SpecCase{"ASCII//TRANSLIT/IGNORE", true, "ASCII", true, true},
                      SpecCase{"ASCII///TRANSLIT", true, "ASCII", true, false},
                      SpecCase{"ASCII//TRANSLIT ,IGNORE", true, "ASCII", true, true},
                      SpecCase{"ASCII// TRANSLIT", true, "ASCII", false, false},
                      SpecCase{"ASCII//TRANSLITX", true, "ASCII", false, false},
                      SpecCase{"ASCII//FOO", true, "ASCII", false, false},
                      SpecCase{"ASCII//X,TRANSLIT", true, "ASCII", true, false},
                      SpecCase{"ASCII //TRANSLIT", true, "ASCII", true, false},
                      SpecCase{"//TRANSLIT", true, "", true, false}, SpecCase{"", true, "", false, false},
                      SpecCase{"/", true, "", false, false}, SpecCase{"ASCII/TRANSLIT", false, "", false, false},
                      SpecCase{"ASCII/X/TRANSLIT", false, "", false, false}, SpecCase{"/ASCII", false, "", false, false}));

} // namespace
} // namespace corvid::posix
