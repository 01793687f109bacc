// The unicode module through the library as an application uses it: each
// form's bytes for a text with a character beyond U+FFFF, both ways, and
// the refusals, from a table of cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvid/iconv.h"

namespace {

struct Result {
    int error = 0;
    std::size_t consumed = 0;
    std::string output;
    bool operator==(const Result &) const = default;
};

void PrintTo(const Result &result, std::ostream *out) {
    *out << "error " << result.error << " after " << result.consumed << " bytes, " << result.output.size()
         << " bytes out";
}

// One call with ample room, then a reset with room for what ends the text.
Result convert(const char *to, const char *from, const std::string &input) {
    IconvHandle cd = iconvOpen(to, from);
    if (cd == ICONV_INVALID_HANDLE) {
        return {static_cast<int>(iconvError()), 0, "(no conversion)"};
    }
    std::string in = input;
    std::vector<char> out(4 * input.size() + 16);
    char *inPointer = in.data();
    char *outPointer = out.data();
    auto inLeft = static_cast<std::uint32_t>(in.size());
    auto outLeft = static_cast<std::uint32_t>(out.size());
    Result result;
    if (iConv(cd, &inPointer, &inLeft, &outPointer, &outLeft) == -1) {
        result.error = static_cast<int>(iconvError());
    }
    result.consumed = in.size() - inLeft;
    std::uint32_t noInput = 0;
    iConv(cd, nullptr, &noInput, &outPointer, &outLeft);
    result.output.assign(out.data(), outPointer);
    EXPECT_EQ(iconvClose(cd), 0);
    return result;
}

const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80"; // a, U+00E9, U+1F600

struct FormBytes {
    const char *name;
    std::string bytes; // `text` in the form
};

void PrintTo(const FormBytes &form, std::ostream *out) { *out << form.name; }

const std::vector<FormBytes> forms{
    {"UTF-8", text},
    {"UTF-16", std::string("\xFF\xFE" "a\0\xE9\0\x3D\xD8\x00\xDE", 10)},
    {"UTF-16LE", std::string("a\0\xE9\0\x3D\xD8\x00\xDE", 8)},
    {"UNICODEFFFE", std::string("\0a\0\xE9\xD8\x3D\xDE\x00", 8)},
    {"utf-32", std::string("\xFF\xFE\0\0" "a\0\0\0" "\xE9\0\0\0" "\x00\xF6\x01\x00", 16)},
    {"UTF-32BE", std::string("\0\0\0a" "\0\0\0\xE9" "\x00\x01\xF6\x00", 12)},
    {"UCS-4", std::string("\0\0\0a" "\0\0\0\xE9" "\x00\x01\xF6\x00", 12)},
    {"UCS-4LE", std::string("a\0\0\0" "\xE9\0\0\0" "\x00\xF6\x01\x00", 12)},
#if defined(_WIN32)
    {"WCHAR_T", std::string("a\0\xE9\0\x3D\xD8\x00\xDE", 8)}, // UTF-16LE, as the compiler's wchar_t
#else
    {"WCHAR_T", std::string("a\0\0\0" "\xE9\0\0\0" "\x00\xF6\x01\x00", 12)}, // UCS-4LE
#endif
    {"UTF-7", "a+AOnYPd4A-"},
};

class UnicodeForm : public ::testing::TestWithParam<FormBytes> {};

TEST_P(UnicodeForm, WritesAndReadsTheTextByteForByte) {
    const FormBytes &form = GetParam();
    EXPECT_EQ(convert(form.name, "UTF-8", text), (Result{0, text.size(), form.bytes}));
    EXPECT_EQ(convert("UTF-8", form.name, form.bytes), (Result{0, form.bytes.size(), text}));
    // Every other form reads it directly: the character beyond U+FFFF survives.
    for (const FormBytes &other : forms) {
        EXPECT_EQ(convert(other.name, form.name, form.bytes), (Result{0, form.bytes.size(), other.bytes}))
            << form.name << " -> " << other.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Bundled, UnicodeForm, ::testing::ValuesIn(forms),
                         [](const ::testing::TestParamInfo<FormBytes> &row) {
                             std::string name = row.param.name;
                             for (char &c : name) {
                                 c = (c == '-' || c == '_') ? 'x' : c;
                             }
                             return name;
                         });

struct Refusal {
    const char *to;
    const char *from;
    std::string input;
    Result expected;
};

TEST(UnicodeRefusals, StopAtTheFirstByteOfWhatCannotConvert) {
    const std::vector<Refusal> cases{
        {"UTF-16LE", "UTF-8", "a\xC0\x80", {ICONV_EILSEQ, 1, std::string("a\0", 2)}},         // overlong
        {"UTF-16LE", "UTF-8", "a\xED\xA0\x80", {ICONV_EILSEQ, 1, std::string("a\0", 2)}},     // a surrogate
        {"UTF-16LE", "UTF-8", "a\xF4\x90\x80\x80", {ICONV_EILSEQ, 1, std::string("a\0", 2)}}, // U+110000
        {"UTF-16LE", "UTF-8", "a\xF0\x9F\x98", {ICONV_EINVAL, 1, std::string("a\0", 2)}},     // cut short
        {"UTF-8", "UTF-16LE", std::string("a\0\x00\xDC", 4), {ICONV_EILSEQ, 2, "a"}},        // a lone low surrogate
        {"UTF-8", "UTF-16LE", std::string("a\0\x3D\xD8", 4), {ICONV_EINVAL, 2, "a"}},        // half a pair
        {"UTF-8", "UTF-16LE", std::string("a\0b", 3), {ICONV_EINVAL, 2, "a"}},               // an odd final byte
        {"UTF-8", "UTF-32LE", std::string("a\0\0\0\0\0\x11\0", 8), {ICONV_EILSEQ, 4, "a"}},  // U+110000
        {"UCS-2", "UTF-8", "a\xF0\x9F\x98\x80", {ICONV_EILSEQ, 1, std::string("a\0", 2)}},    // no UCS-2 form
        {"UTF-8", "UTF-8", "a\xFF", {ICONV_EILSEQ, 1, "a"}},                                   // validated
        {"KOI8-R", "UTF-16", std::string("\xFF\xFE\x10\x04\xAC\x20", 6), {ICONV_EILSEQ, 4, "\xE1"}}, // the chain
    };
    for (const Refusal &c : cases) {
        EXPECT_EQ(convert(c.to, c.from, c.input), c.expected) << c.from << " -> " << c.to << ", case " << (&c - cases.data());
    }
}

} // namespace
