// Prints what the bundled locale directory costs: the sizes of its alias
// lists, the time an open takes by each route through them, and the speed
// of the bundled converters. Not a test; run it by hand:
//
//   build/tests/bundled/corvid_bundled_benchmark [opens] [megabytes]
//
// It restarts itself with LOCPATH set to the build's locale directory when
// LOCPATH is not already that: the library reads LOCPATH when it is loaded.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "corvid/iconv.h"

#ifndef CORVID_BUNDLED_LOCALE_DIR
#error "CORVID_BUNDLED_LOCALE_DIR must name the build's locale directory"
#endif

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The clock covers iconvClose as well as iconvOpen, so a row gives the cost of the full cycle. The
// first open that fails ends the row with its error and no average.
void timeOpens(const char *route, const char *to, const char *from, int opens) {
    const auto start = Clock::now();
    for (int i = 0; i < opens; ++i) {
        const IconvHandle handle = iconvOpen(to, from);
        if (handle == ICONV_INVALID_HANDLE) {
            std::printf("  %-34s iconvOpen(%s, %s) failed: error %d\n", route, to, from, iconvError());
            return;
        }
        iconvClose(handle);
    }
    std::printf("  %-34s %-28s %8.1f us per open\n", route, (std::string(from) + " -> " + to).c_str(),
                1e6 * secondsSince(start) / opens);
}

// Opens once and converts the whole input again and again through that handle, which keeps the
// cost of the open out of the rate.
void timeConversion(const char *what, const char *to, const char *from, const std::string &input) {
    const IconvHandle handle = iconvOpen(to, from);
    if (handle == ICONV_INVALID_HANDLE) {
        std::printf("  %-34s open failed: error %d\n", what, iconvError());
        return;
    }
    // Four output bytes per input byte leave slack for the rows in main: the largest growth there
    // is from one byte to a two-byte UCS-2 unit.
    std::vector<char> output(4 * input.size());
    // The input is const, while iConv takes a pointer to writable chars, hence the copy.
    std::vector<char> source(input.begin(), input.end());
    const auto start = Clock::now();
    int rounds = 0;
    do {
        // iConv moves the pointers and lowers the counts, so each round sets them anew; otherwise
        // the second would start where the first ended.
        char *in = source.data();
        char *out = output.data();
        auto inLeft = static_cast<std::uint32_t>(source.size());
        auto outLeft = static_cast<std::uint32_t>(output.size());
        if (iConv(handle, &in, &inLeft, &out, &outLeft) == -1) {
            std::printf("  %-34s stopped: error %d after %zu bytes\n", what, iconvError(), source.size() - inLeft);
            iconvClose(handle);
            return;
        }
        // The time is checked after a round, so even a slow converter completes one, and the last
        // round may run past the half second. The rate below therefore divides by a fresh reading.
        ++rounds;
    } while (secondsSince(start) < 0.5);
    // 100 rounds of 4 MiB make 400 MiB; over 0.5 s that is 800 MiB/s.
    const double megabytes = static_cast<double>(input.size()) * rounds / (1024.0 * 1024.0);
    std::printf("  %-34s %8.0f MiB/s of input\n", what, megabytes / secondsSince(start));
    iconvClose(handle);
}

// Appends whole pieces, so a multi-byte character is not cut and the result can exceed size: a
// 4-byte piece and size 10 give 12 bytes. The piece must not be empty, or the loop would not end.
std::string repeated(const std::string &piece, std::size_t size) {
    std::string text;
    while (text.size() < size) {
        text += piece;
    }
    return text;
}

} // namespace

int main(int argc, char **argv) {
    const char *locpath = std::getenv("LOCPATH");
    if (locpath == nullptr || std::strcmp(locpath, CORVID_BUNDLED_LOCALE_DIR) != 0) {
        setenv("LOCPATH", CORVID_BUNDLED_LOCALE_DIR, 1);
        // execv returns only on failure. On success the program starts over with the same
        // arguments, finds LOCPATH equal and goes on, so there is no second restart.
        execv("/proc/self/exe", argv);
        std::perror("corvid_bundled_benchmark: cannot restart with LOCPATH set");
        return 1;
    }
    const int opens = argc > 1 ? std::atoi(argv[1]) : 2000;
    // atof takes fractions: an argument of 0.5 gives 524288 bytes.
    const auto size = static_cast<std::size_t>((argc > 2 ? std::atof(argv[2]) : 4.0) * 1024 * 1024);

    namespace fs = std::filesystem;
    const fs::path locale = CORVID_BUNDLED_LOCALE_DIR;
    std::size_t tables = 0;
    for (const auto &entry : fs::directory_iterator(locale / "iconvTab")) {
        tables += entry.path().filename() != "iconv.lst" ? 1 : 0;
    }
    std::printf("bundled locale directory %s\n", locale.c_str());
    std::printf("  %zu table files; iconvTab/iconv.lst %ju bytes; iconv/iconv.lst %ju bytes\n", tables,
                static_cast<std::uintmax_t>(fs::file_size(locale / "iconvTab" / "iconv.lst")),
                static_cast<std::uintmax_t>(fs::file_size(locale / "iconv" / "iconv.lst")));

    std::printf("open and close, %d times each:\n", opens);
    // Every table open first misses the module by name and searches the
    // module alias list; an aliased table also searches the table list.
    timeOpens("table by conversion name", "ISO8859-15", "ISO8859-1", opens);
    timeOpens("table by alias", "ISO-8859-15", "ISO-8859-1", opens);
    timeOpens("single-byte module by alias", "UCS-2", "CP1252", opens);
    timeOpens("single-byte module, UCS-2LE key", "UCS-2LE", "windows-1252", opens);
    timeOpens("UTF-8 module by alias", "UTF-8", "UCS-2", opens);

    std::printf("conversion of %zu bytes:\n", size);
    // Printable ASCII and the Latin-1 letters, which ISO8859-15 and CP1252 share.
    std::string latin1;
    for (int byte = 0x20; byte < 0x100; ++byte) {
        // Keeps 0x20 to 0x7E, 95 bytes, then 0xC0 to 0xFF, 64 bytes.
        if (byte < 0x7F || byte >= 0xC0) {
            latin1 += static_cast<char>(byte);
        }
    }
    const std::string ascii = repeated("The quick brown fox jumps over the lazy dog. ", size);
    timeConversion("table ISO8859-1 -> ISO8859-15", "ISO8859-15", "ISO8859-1", repeated(latin1, size));
    timeConversion("CP1252 -> UCS-2, ASCII text", "UCS-2", "CP1252", ascii);
    // 0x5F is 95, so substr skips the ASCII part and leaves the 64 bytes from 0xC0 up.
    timeConversion("CP1252 -> UCS-2, Latin-1 letters", "UCS-2", "CP1252", repeated(latin1.substr(0x5F), size));
    timeConversion("IBM037 -> UCS-2 (no ASCII path)", "UCS-2", "IBM037", repeated("\xC8\x85\x93\x93\x96", size));
    std::string ucs2Ascii;
    for (const char c : ascii) {
        ucs2Ascii += c;
        // The zero high byte follows the character, low byte first: 'T' becomes 54 00.
        ucs2Ascii += '\0';
    }
    timeConversion("UCS-2 -> CP1252, ASCII text", "CP1252", "UCS-2", ucs2Ascii);
    timeConversion("UTF-8 -> UCS-2, ASCII text", "UCS-2", "UTF-8", ascii);
    timeConversion("UTF-8 -> UCS-2, mixed text", "UCS-2", "UTF-8",
                   repeated("caf\xC3\xA9 \xE2\x82\xAC \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 ", size));
    timeConversion("UCS-2 -> UTF-8, ASCII text", "UTF-8", "UCS-2", ucs2Ascii);
    return 0;
}
