// Codeset names as glibc's iconv_open reads them; each row was checked
// against glibc 2.36.
#include <gtest/gtest.h>

#include "codeset_request.hpp"

namespace corvid::posix {
namespace {

// An empty `name` in a usable row is a real expectation, as for "//TRANSLIT"; in an unusable row
// it is a filler.
struct RequestCase {
    const char *text;
    bool usable;
    const char *name;
    bool translit;
    bool ignore;
};

class CodesetRequests : public ::testing::TestWithParam<RequestCase> {};

TEST_P(CodesetRequests, ReadAsGlibcReadsThem) {
    const RequestCase &c = GetParam();
    // The flags come back apart from the name: "ASCII//TRANSLIT" must give the name "ASCII" with
    // translit set, not the whole text.
    const CodesetRequest request = readCodesetRequest(c.text);
    EXPECT_EQ(request.usable, c.usable);
    // Without this condition the filler values of the unusable rows would turn into demands on the
    // reader.
    if (c.usable) {
        EXPECT_EQ(request.name, c.name);
        EXPECT_EQ(request.translit, c.translit);
        EXPECT_EQ(request.ignore, c.ignore);
    }
}

// The rows are the same as those for readCharsetSpec in charset_spec_test.cpp, so both readers are
// held to the same answers. A single slash followed by text makes the request unusable, as in
// "ASCII/TRANSLIT" and "/ASCII", whereas an unknown word after the second slash, as in
// "ASCII//FOO", is passed over. An empty name is usable, and both flags may be set in either
// order.
INSTANTIATE_TEST_SUITE_P(
    Glibc, CodesetRequests,
    ::testing::Values(RequestCase{"ASCII", true, "ASCII", false, false}, RequestCase{"ASCII/", true, "ASCII", false, false},
                      RequestCase{"ASCII//", true, "ASCII", false, false}, RequestCase{"ASCII///", true, "ASCII", false, false},
                      RequestCase{"ASCII/ /", true, "ASCII", false, false}, RequestCase{" ASCII ", true, "ASCII", false, false},
                      RequestCase{"ASCII//TRANSLIT", true, "ASCII", true, false},
                      RequestCase{"ascii//translit", true, "ascii", true, false},
                      RequestCase{"ASCII//IGNORE", true, "ASCII", false, true},
                      RequestCase{"ASCII//TRANSLIT//IGNORE", true, "ASCII", true, true},
                      RequestCase{"ASCII//IGNORE//TRANSLIT", true, "ASCII", true, true},
                      RequestCase{"ASCII//translit,Ignore", true, "ASCII", true, true},
                      RequestCase{"ASCII//TRANSLIT/IGNORE", true, "ASCII", true, true},
                      RequestCase{"ASCII///TRANSLIT", true, "ASCII", true, false},
                      RequestCase{"ASCII//TRANSLIT ,IGNORE", true, "ASCII", true, true},
                      RequestCase{"ASCII// TRANSLIT", true, "ASCII", false, false},
                      RequestCase{"ASCII//TRANSLITX", true, "ASCII", false, false},
                      RequestCase{"ASCII//FOO", true, "ASCII", false, false},
                      RequestCase{"ASCII//X,TRANSLIT", true, "ASCII", true, false},
                      RequestCase{"ASCII //TRANSLIT", true, "ASCII", true, false},
                      RequestCase{"//TRANSLIT", true, "", true, false}, RequestCase{"", true, "", false, false},
                      RequestCase{"/", true, "", false, false}, RequestCase{"ASCII/TRANSLIT", false, "", false, false},
                      RequestCase{"ASCII/X/TRANSLIT", false, "", false, false}, RequestCase{"/ASCII", false, "", false, false}));

} // namespace
} // namespace corvid::posix
