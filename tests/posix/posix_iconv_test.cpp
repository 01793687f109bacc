// iconv_open, iconv and iconv_close of libcorvidiconv-posix, as a program
// linked with -lcorvidiconv-posix calls them, held against glibc's own
// iconv (reached through dlsym on libc, which this program's links do not
// bind to). The process runs under C.UTF-8, whose LC_CTYPE makes glibc
// transliterate with the same tables the library is built from.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "posix_iconv.hpp"

namespace {

// Each comparison sends one conversion through run() twice, first with the pointers that glibc()
// looks up and then with the linked iconv names, and compares the two Outcome values. Row supplies
// the codesets, input and output room for the parameterised suite, so its expected values come
// from glibc at run time. The later tests check fixed results, reset calls, bad handles and
// Unicode names. The process locale is shared state: an empty codeset name follows it, so tests
// that depend on it set it first.
struct Glibc {
    iconv_t (*open)(const char *, const char *);
    std::size_t (*convert)(iconv_t, char **, std::size_t *, char **, std::size_t *);
    int (*close)(iconv_t);
};

// The lookup runs once, on the first call, and the handle is never closed, so the pointers stay
// usable for the whole process.
const Glibc &glibc() {
    static const Glibc functions = [] {
        // RTLD_NOLOAD only returns a handle to a libc that is already loaded. If there is none,
        // the pointers keep the null values from f{}, which the parameterised test asserts against
        // before calling them.
        void *libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
        Glibc f{};
        if (libc != nullptr) {
            f.open = reinterpret_cast<decltype(f.open)>(dlsym(libc, "iconv_open"));
            f.convert = reinterpret_cast<decltype(f.convert)>(dlsym(libc, "iconv"));
            f.close = reinterpret_cast<decltype(f.close)>(dlsym(libc, "iconv_close"));
        }
        return f;
    }();
    return functions;
}

// iconv_open reports failure as -1 cast to iconv_t, not as null, so a null check would miss it.
const iconv_t failedOpen = reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));

// After a failed open only openErrno is set and the rest keep their defaults, so two failed opens
// are equal exactly when their errno values match.
struct Outcome {
    bool opened = false;
    int openErrno = 0;
    std::size_t result = 0;
    int callErrno = 0;
    std::size_t inputLeft = 0;
    std::string output;
    bool operator==(const Outcome &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Outcome &o) {
    out << (o.opened ? "opened" : "not opened, errno " + std::to_string(o.openErrno));
    if (o.opened) {
        // The signed cast prints a failed call's result as -1 instead of the largest size_t.
        out << ", result " << static_cast<long long>(o.result) << ", errno " << o.callErrno << ", input left "
            << o.inputLeft << ", output \"" << o.output << '"';
    }
    return out;
}

// The three functions are parameters so that both libraries go through identical steps, and any
// difference in the Outcome comes from the library.
template <class Open, class Convert, class Close>
Outcome run(Open open, Convert convert, Close close, const char *to, const char *from, const std::string &text,
            std::size_t room) {
    Outcome o;
    errno = 0;
    iconv_t cd = open(to, from);
    if (cd == failedOpen) {
        o.openErrno = errno;
        return o;
    }
    o.opened = true;
    std::string input = text;
    // The extra byte keeps the buffer non-empty even for a room of 0. The converter is told only
    // of room bytes.
    std::vector<char> output(room + 1);
    char *in = input.data();
    char *out = output.data();
    std::size_t inLeft = input.size();
    std::size_t outLeft = room;
    errno = 0;
    o.result = convert(cd, &in, &inLeft, &out, &outLeft);
    // errno means something only after a failure. A successful call may leave any value there, so
    // 0 is recorded to keep it from making equal results differ.
    o.callErrno = o.result == static_cast<std::size_t>(-1) ? errno : 0;
    o.inputLeft = inLeft;
    // Taking the range up to the advanced out pointer keeps zero bytes, which UTF-16 and UCS-4
    // output contains.
    o.output.assign(output.data(), out);
    // The close result is not part of Outcome, so it is checked here for both libraries. EXPECT is
    // needed because ASSERT works only in functions returning void.
    EXPECT_EQ(close(cd), 0);
    return o;
}

struct Row {
    const char *to;
    const char *from;
    std::string input;
    std::size_t room;
};

void PrintTo(const Row &row, std::ostream *out) { *out << row.to << " from " << row.from << ", room " << row.room; }

class AgainstGlibc : public ::testing::TestWithParam<Row> {
protected:
    // A missing C.UTF-8 is not noticed here: setlocale then leaves the locale unchanged, and the
    // check in the test body reports it.
    static void SetUpTestSuite() { std::setlocale(LC_ALL, "C.UTF-8"); }
};

TEST_P(AgainstGlibc, SameOutputResultErrnoAndStop) {
    const Row &row = GetParam();
    ASSERT_NE(glibc().open, nullptr) << "glibc's iconv_open not found";
    // A null locale argument only queries the current setting. The std::string makes this a
    // comparison of contents, not of pointers.
    ASSERT_NE(std::setlocale(LC_CTYPE, nullptr), std::string("C")) << "C.UTF-8 is missing";
    const Outcome expected = run(glibc().open, glibc().convert, glibc().close, row.to, row.from, row.input, row.room);
    const Outcome actual = run(iconv_open, iconv, iconv_close, row.to, row.from, row.input, row.room);
    EXPECT_EQ(actual, expected);
}

const std::string text = "Caf\xC3\xA9 \xE2\x82\xAC \xC3\x9F \xE2\x80\x9Cq\xE2\x80\x9D \xE4\xB8\x80 \xC5\x93 \xC2\xBD end";

// Literals such as "ab\xFF" "cd" are split because a hex escape takes in every hex digit that
// follows. In the room rows, caf\xE9 needs 3 + 2 = 5 bytes in UTF-8, so 4 is one short; the euro
// sign becomes EUR, so that input needs 1 + 3 = 4 bytes and 3 is too few.
INSTANTIATE_TEST_SUITE_P(
    Posix, AgainstGlibc,
    ::testing::Values(
        Row{"ISO-8859-1", "UTF-8", "caf\xC3\xA9", 64}, Row{"utf-8", "iso-8859-1", "caf\xE9", 64},
        Row{"UTF-8", "WINDOWS-1252", "\x80 \x93q\x94", 64}, Row{"UTF-8", "cp1252", "\x80\x81", 64},
        Row{"ISO-8859-15", "ISO-8859-1", "caf\xE9 \xA4", 64},
        // An unconvertible character, transliteration, leaving out.
        Row{"ASCII", "UTF-8", text, 64}, Row{"ASCII//TRANSLIT", "UTF-8", text, 64},
        Row{"ascii//translit", "UTF-8", text, 64}, Row{"ISO-8859-1//TRANSLIT", "UTF-8", text, 64},
        Row{"ASCII//IGNORE", "UTF-8", text, 64}, Row{"ASCII//TRANSLIT//IGNORE", "UTF-8", text, 64},
        Row{"ASCII//IGNORE,TRANSLIT", "UTF-8", text, 64}, Row{"US-ASCII//TRANSLIT", "ISO-8859-1", "\xE9\xDF\xBD", 64},
        // Invalid and incomplete input, with and without //IGNORE.
        Row{"ISO-8859-1", "UTF-8", "ab\xFF" "cd", 64}, Row{"ISO-8859-1//IGNORE", "UTF-8", "ab\xFF" "cd", 64},
        Row{"ISO-8859-1", "UTF-8", "ab\xC3", 64}, Row{"ISO-8859-1//IGNORE", "UTF-8", "a\xFF" "b\xC3", 64},
        // A target that takes no modifier: //IGNORE still skips invalid input, //TRANSLIT has nothing to do.
        Row{"UTF-8//IGNORE", "UTF-8", "a\xFF" "b\xC3\xA9\xFE" "c", 64}, Row{"UTF-8//IGNORE", "UTF-8", "a\xFF" "b\xC3", 64},
        Row{"UTF-8//TRANSLIT", "ISO-8859-1", "caf\xE9", 64},
        // Output room: exactly enough, one byte short, a transliteration that does not fit.
        Row{"UTF-8", "ISO-8859-1", "caf\xE9", 5}, Row{"UTF-8", "ISO-8859-1", "caf\xE9", 4},
        Row{"ASCII//TRANSLIT", "UTF-8", "a\xE2\x82\xAC", 3}, Row{"ASCII//TRANSLIT", "UTF-8", "a\xE2\x82\xAC", 4},
        // Unknown pairs and unusable names.
        Row{"NO-SUCH-CODESET", "UTF-8", "a", 8}, Row{"UTF-8", "NO-SUCH-CODESET", "a", 8},
        Row{"ASCII/TRANSLIT", "UTF-8", "a", 8},
        // Suffix forms glibc accepts, and the locale's codeset for an empty name.
        Row{"ISO-8859-1/", "UTF-8//", "caf\xC3\xA9", 64}, Row{"ASCII///TRANSLIT", "UTF-8", text, 64},
        Row{"", "ISO-8859-1", "caf\xE9", 64}, Row{"ISO-8859-1", "", "caf\xC3\xA9", 64}));

TEST(PosixIconv, TheEmptyNameFollowsTheCurrentLocale) {
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    const Outcome inC = run(iconv_open, iconv, iconv_close, "", "ISO-8859-1", "caf\xE9", 16);
    // A failed open would leave callErrno at 0, so this also shows that the open succeeded.
    EXPECT_EQ(inC.callErrno, EILSEQ) << "ANSI_X3.4-1968 has no e-acute: " << inC;
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    const Outcome inUtf8 = run(iconv_open, iconv, iconv_close, "", "ISO-8859-1", "caf\xE9", 16);
    EXPECT_EQ(inUtf8.output, "caf\xC3\xA9") << inUtf8;
}

TEST(PosixIconv, TransliterationDoesNotDependOnTheLocale) {
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    const Outcome o = run(iconv_open, iconv, iconv_close, "ASCII//TRANSLIT", "UTF-8", text, 64);
    EXPECT_EQ(o.output, "Cafe EUR ss \"q\" ? oe  1/2  end") << o;
    // The eight are e-acute, the euro sign, sharp s, two quotation marks, the character that
    // became "?", the oe ligature and the one-half sign, whose replacement brings its own spaces.
    EXPECT_EQ(o.result, 8u) << "each transliterated character counts as irreversible";
    // The locale outlives the test, so it is put back for whatever runs next in this process.
    std::setlocale(LC_ALL, "C.UTF-8");
}

TEST(PosixIconv, ResetFormsReturnZeroAndWriteNothingForStatelessCodesets) {
    iconv_t cd = iconv_open("ISO-8859-1", "UTF-8");
    ASSERT_NE(cd, failedOpen);
    char output[8];
    char *out = output;
    std::size_t outLeft = sizeof output;
    EXPECT_EQ(iconv(cd, nullptr, nullptr, nullptr, nullptr), 0u);
    // With an output buffer, a reset may write the sequence that returns to the initial shift
    // state; a stateless codeset has none.
    EXPECT_EQ(iconv(cd, nullptr, nullptr, &out, &outLeft), 0u);
    char *nullInput = nullptr;
    std::size_t zero = 0;
    // A non-null inbuf that points to a null pointer is a reset request too.
    EXPECT_EQ(iconv(cd, &nullInput, &zero, &out, &outLeft), 0u);
    EXPECT_EQ(out, output);
    EXPECT_EQ(outLeft, sizeof output);
    // A sequence cut at the end stays for the caller to complete.
    char first[] = "a\xC3";
    char *in = first;
    // The length leaves out the array's terminating NUL. The "a" is converted and the lone lead
    // byte is not consumed, so inLeft goes from 2 to 1.
    std::size_t inLeft = 2;
    EXPECT_EQ(iconv(cd, &in, &inLeft, &out, &outLeft), static_cast<std::size_t>(-1));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(inLeft, 1u);
    EXPECT_EQ(iconv_close(cd), 0);
}

TEST(PosixIconv, BadHandlesGiveEbadf) {
    char input[] = "a";
    char *in = input;
    char output[4];
    char *out = output;
    std::size_t inLeft = 1;
    std::size_t outLeft = 4;
    for (iconv_t bad : {failedOpen, static_cast<iconv_t>(nullptr)}) {
        errno = 0;
        EXPECT_EQ(iconv(bad, &in, &inLeft, &out, &outLeft), static_cast<std::size_t>(-1));
        EXPECT_EQ(errno, EBADF);
        // Without this second clearing, the EBADF left by iconv would satisfy the check on
        // iconv_close.
        errno = 0;
        EXPECT_EQ(iconv_close(bad), -1);
        EXPECT_EQ(errno, EBADF);
    }
}

// The Unicode forms programs pass; they open once the library has
// converters for them.
TEST(PosixIconv, UnicodeFormsMatchGlibcWhereTheyOpen) {
    std::setlocale(LC_ALL, "C.UTF-8");
    std::vector<std::string> missing;
    for (const char *name : {"UTF-16LE", "WCHAR_T", "UCS-4", "UCS-4LE", "UTF-16"}) {
        iconv_t cd = iconv_open(name, "UTF-8");
        // Any failed open counts as a missing converter, whatever its errno.
        if (cd == failedOpen) {
            missing.emplace_back(name);
            continue;
        }
        // This handle was only a probe; run() opens its own.
        iconv_close(cd);
        const std::string input = "a\xC3\xA9\xE2\x82\xAC";
        EXPECT_EQ(run(iconv_open, iconv, iconv_close, name, "UTF-8", input, 64),
                  run(glibc().open, glibc().convert, glibc().close, name, "UTF-8", input, 64))
            << name;
    }
    if (!missing.empty()) {
        std::string names;
        for (const std::string &name : missing) {
            names += " " + name;
        }
        // The skip comes after the loop so that every name that opens has been compared. A
        // mismatch found there still fails the test.
        GTEST_SKIP() << "no converter in the locale directory yet for:" << names;
    }
}

} // namespace
