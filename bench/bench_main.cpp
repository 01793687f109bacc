// corvid_bench: this library's table conversions and conversions through
// UCS-2 beside memcpy, glibc's iconv and ICU, for throughput, open cost and
// the system calls of an open.
//
//   corvid_bench [--quick] [--opens-only] [--real-text-only] [--svg FILE] [--samples N]
//                [--sample-seconds S] [--first-open-processes N] [--bundled DIR | --no-bundled]
//
// The open figures come from processes of their own, one per locale
// directory: the bundled one alone on LOCPATH, and beside it a tiny one that
// holds only what the measured opens need (its lists three lines long).
//
// The library copies the environment when it is loaded, so LOCPATH must be
// set before this program starts: the process started by hand writes a
// temporary locale tree with the table files, runs itself again with
// LOCPATH naming that tree (and the bundled locale directory behind it),
// and removes the tree when that run ends. That inner run starts probe
// processes of its own for first opens and for strace.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_config.hpp"
#include "bench_locale.hpp"
#include "child_process.hpp"
#include "conversions.hpp"
#include "failure.hpp"
#include "goal_rows.hpp"
#include "harness.hpp"
#include "machine.hpp"
#include "open_cost.hpp"
#include "open_figures.hpp"
#include "open_subjects.hpp"
#include "reference_text.hpp"
#include "svg_chart.hpp"
#include "syscall_count.hpp"
#include "throughput.hpp"
#include "cjk_texts.hpp"
#include "unicode_texts.hpp"

namespace corvid::bench {
namespace {

// Both lists run in ascending order, and the code relies on it: `sizes.back()` is taken as the
// largest size, texts are generated for that length, and every smaller workload is cut from the
// front of the same text.
const std::vector<std::size_t> fullSizes = {4u << 10, 64u << 10, 1u << 20, 16u << 20};
// --quick: enough to show that every part still runs, in a few seconds.
const std::vector<std::size_t> quickSizes = {4u << 10, 64u << 10};
// This value has to stand in both fullSizes and quickSizes. The closing summary looks it up with
// rateAt, which matches sizes exactly and gives 0 for one that was not measured, and that 0 would
// land in a division.
constexpr std::size_t ratioSize = 64u << 10; // the size the summary quotes
constexpr unsigned textSeed = 20240611;

// The conversion the tables make, in each library's spelling.
constexpr const char *latinFrom = "ISO-8859-1";
constexpr const char *latinTo = "ISO-8859-15";
// Joined by "_", this name and one of the two below form a table's file name, such as
// ISO8859-1_ISO8859-15. The same constants are passed to openCorvid, so the files written and the
// conversions opened stay in step.
constexpr const char *corvidLatinFrom = "ISO8859-1";
constexpr const char *corvidPlainTo = "ISO8859-15";
// Not a codeset of its own but a second name for the same target, so that two tables for one
// mapping can lie side by side and be opened separately.
constexpr const char *corvidMarkedTo = "ISO8859-15-MARKED";
// A single-byte codeset that takes no tables, for a chain between two
// single-byte codesets.
constexpr const char *singleByteChainTo = "MACINTOSH";

// The parsed command line of every process this program runs as. The mode tells them apart: with
// no mode option it stays at launch, and the other modes are set by options that the program
// passes to the copies of itself.
struct Options {
    enum class Mode { launch, inside, firstOpen, syscallProbe, openFigures } mode = Mode::launch;
    std::string probeKey; // or the locale's label, for openFigures
    bool quick = false;
    bool opensOnly = false;
    bool realTextOnly = false; // the real-text rows and nothing else
    std::string svgPath = "performance.svg";
    // The three figures stay unset unless given, so that their defaults can depend on --quick
    // wherever it stands on the command line; harnessSettings and openRunSettings fill them in
    // later.
    std::optional<int> samples;
    std::optional<double> sampleSeconds;
    std::optional<int> firstOpenProcesses;
    std::optional<std::string> bundled; // empty text: none
    std::vector<std::string> forwarded; // what the inner run gets
};

// Declared as not returning, so parseOptions and runProbe can call it in a branch and carry on
// below as if the bad case were gone. That holds only as long as fail itself does not return.
[[noreturn]] void usage(const std::string &problem) {
    fail(problem + "\nusage: corvid_bench [--quick] [--opens-only] [--svg FILE] [--samples N] [--sample-seconds S] "
                   "[--first-open-processes N] [--bundled DIR | --no-bundled]");
}

// Walks the arguments once, filling the options and at the same time collecting in `forwarded`
// what a child process must be told again. Mode options and their keys are left out of that list,
// so a child never inherits its parent's mode: `--inside --quick --samples 5` forwards `--quick
// --samples 5`.
Options parseOptions(int argc, char **argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Takes the argument after the current option and moves `i` past it, so the loop does not
        // read the value as an option. The option's own name has already been forwarded by then,
        // which keeps name and value next to each other in the list.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage(std::string(argument) + " needs a value");
            }
            options.forwarded.push_back(argv[i + 1]);
            return argv[++i];
        };
        if (argument == "--inside") {
            options.mode = Options::Mode::inside;
            continue;
        }
        // These modes take a key as well, but neither part is forwarded: whoever starts such a
        // process writes both explicitly in front of the forwarded options.
        if (argument == "--first-open" || argument == "--syscall-probe" || argument == "--open-figures") {
            options.mode = argument == "--first-open"      ? Options::Mode::firstOpen
                           : argument == "--syscall-probe" ? Options::Mode::syscallProbe
                                                           : Options::Mode::openFigures;
            if (i + 1 >= argc) {
                usage(std::string(argument) + " needs a key");
            }
            options.probeKey = argv[++i];
            continue;
        }
        // Forwarded before it is recognised, which does no harm: an unknown option ends the
        // program in the last branch below.
        options.forwarded.emplace_back(argument);
        if (argument == "--quick") {
            options.quick = true;
        } else if (argument == "--opens-only") {
            options.opensOnly = true;
        } else if (argument == "--svg") {
            options.svgPath = value();
        } else if (argument == "--samples") {
            options.samples = std::atoi(value().c_str());
        } else if (argument == "--sample-seconds") {
            options.sampleSeconds = std::atof(value().c_str());
        } else if (argument == "--first-open-processes") {
            options.firstOpenProcesses = std::atoi(value().c_str());
        } else if (argument == "--bundled") {
            options.bundled = value();
        } else if (argument == "--no-bundled") {
            // An empty string is not the same as an unset value: it keeps bundledDirectory from
            // falling back to the configured default.
            options.bundled = "";
        } else if (argument == "--real-text-only") {
            options.realTextOnly = true;
        } else {
            usage("unknown option " + std::string(argument));
        }
    }
    return options;
}

std::string bundledDirectory(const Options &options) {
    // The default is used only when neither --bundled nor --no-bundled was given. A directory
    // named by hand that does not exist gives the empty string, meaning none, and not the default.
    const std::string directory = options.bundled.value_or(std::string(bundledLocaleDirectory));
    // With an error code passed in, is_directory reports a path it cannot examine as false where
    // it would otherwise throw.
    std::error_code error;
    return !directory.empty() && std::filesystem::is_directory(directory, error) ? directory : "";
}

// ---- The tables -------------------------------------------------------------------

ByteMapping latinMapping() { return byteMappingFromGlibc(latinTo, latinFrom); }

// The plain table sends refused bytes to '?'; the marked one marks them
// invalid and names a substitute marker that no accepted byte produces, so
// both markers are in force while the benchmark's text meets neither.
struct Markers {
    std::uint8_t invalid;
    std::uint8_t substitute;
};

// Picks the first two output values that the mapping never produces. Two different ones are needed
// because each marker has a meaning of its own, and a value that an accepted byte also produces
// could not be told from converted text.
Markers markersFor(const ByteMapping &mapping) {
    const std::vector<std::uint8_t> unused = mapping.unusedOutputs();
    if (unused.size() < 2) {
        fail("the ISO-8859-1 -> ISO-8859-15 mapping leaves no two output values free for markers");
    }
    return {unused[0], unused[1]};
}

// Builds both tables from one mapping, so they agree on every accepted byte and differ only in
// refused ones and in the marker fields. Byte 0xA4, for example, is the currency sign in
// ISO-8859-1 and has no place in ISO-8859-15: the plain table holds '?' there, the marked one the
// invalid marker.
void writeLocaleTree(const TemporaryLocaleTree &tree) {
    const ByteMapping mapping = latinMapping();
    const Markers markers = markersFor(mapping);
    TableFileSpec plain;
    TableFileSpec marked;
    marked.type = '2';
    marked.invalidFlag = 1;
    marked.invalidMarker = markers.invalid;
    marked.substituteFlag = 1;
    marked.substituteMarker = markers.substitute;
    marked.substituteByte = '?';
    // All 256 entries are filled in both tables, since any byte value can serve as an index.
    for (int b = 0; b < 256; ++b) {
        plain.map[b] = mapping.refused[b] ? std::uint8_t{'?'} : mapping.map[b];
        marked.map[b] = mapping.refused[b] ? markers.invalid : mapping.map[b];
    }
    tree.write(std::string("iconvTab/") + corvidLatinFrom + "_" + corvidPlainTo, tableFileBytes(plain));
    tree.write(std::string("iconvTab/") + corvidLatinFrom + "_" + corvidMarkedTo, tableFileBytes(marked));
    // What an installation holds; without it every open would search the
    // path for the file again.
    tree.write("uconvTab/ucs.als", "# Names of UCS-2\nUCS-2LE\nUNICODELITTLE\n");
}

// The tree is a local object, so its destructor removes the files only after runChild has
// delivered the exit code in the return statement. That exit code becomes this process's own, so a
// failed inner run shows in the shell.
int launch(const Options &options, const char *argv0) {
    const TemporaryLocaleTree tree;
    writeLocaleTree(tree);
    std::string locpath = tree.searchDirectory().string();
    const std::string bundled = bundledDirectory(options);
    if (!bundled.empty()) {
        // The bundled directory is added only if it exists; otherwise LOCPATH names the temporary
        // tree alone, and the inner run leaves out everything that needs the bundled modules.
        locpath += ";" + bundled;
    }
    std::vector<std::string> arguments = {ownExecutable(argv0), "--inside"};
    arguments.insert(arguments.end(), options.forwarded.begin(), options.forwarded.end());
    // When the user made no choice, the one found here is spelled out. The inner run then works
    // with the same directory that went into LOCPATH, and so do the processes it starts, since the
    // added option is forwarded in turn. A choice by the user is already among the forwarded
    // options.
    if (!options.bundled) {
        arguments.push_back(bundled.empty() ? "--no-bundled" : "--bundled");
        if (!bundled.empty()) {
            arguments.push_back(bundled);
        }
    }
    // The second variable tells the inner run where the tree lies, so it can put its scratch files
    // there and have them removed along with it.
    return runChild(arguments, {{"LOCPATH", locpath}, {"CORVID_BENCH_TREE", tree.root().string()}}, false).exitCode;
}

// ---- Reporting --------------------------------------------------------------------

std::string sizeName(std::size_t bytes) {
    // The shifts drop any remainder, so the names are exact only for whole KiB or MiB: 65536 >> 10
    // gives "64 KiB" and 1048576 >> 20 gives "1 MiB".
    return bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes >> 10) + " KiB";
}

using Sizes = std::vector<std::size_t>;

// The widths, 44 for the label and 12 for each column, are repeated in printSeries and
// printRatios; changing them here alone would push the headings off their figures.
void printSizeHeader(const char *title, const Sizes &sizes) {
    std::printf("\n%-44s", title);
    for (const std::size_t size : sizes) {
        std::printf("%12s", sizeName(size).c_str());
    }
    std::printf("\n");
}

void printSeries(const std::vector<Series> &group, const char *title, const Sizes &sizes) {
    printSizeHeader(title, sizes);
    for (const Series &series : group) {
        std::printf("%-44s", series.label.c_str());
        for (const ThroughputPoint &point : series.points) {
            std::printf("%12.3f", point.gigabytesPerSecond());
        }
        std::printf("\n");
    }
}

// Finds the figure by exact byte count, without rounding or interpolation. A size that was not
// measured gives 0, so callers that divide must ask for measured sizes.
double rateAt(const Series &series, std::size_t size) {
    for (const ThroughputPoint &point : series.points) {
        if (point.bytes == size) {
            return point.gigabytesPerSecond();
        }
    }
    return 0;
}

// Only points at two series kept elsewhere, which must outlive the row and must not move in
// memory. A null pointer stands for a library that was not measured, and printRatios leaves such a
// row out.
struct RatioRow {
    std::string label;
    const Series *numerator;
    const Series *denominator;
};

void printRatios(const std::vector<RatioRow> &rows, const char *title, const Sizes &sizes) {
    printSizeHeader(title, sizes);
    for (const RatioRow &row : rows) {
        if (row.numerator == nullptr || row.denominator == nullptr) {
            continue;
        }
        std::printf("%-44s", row.label.c_str());
        for (const std::size_t size : sizes) {
            // Eleven characters for the number and one for the "x" make up the 12 of the column
            // heading.
            std::printf("%11.2fx", rateAt(*row.numerator, size) / rateAt(*row.denominator, size));
        }
        std::printf("\n");
    }
}

// ---- The measurements ------------------------------------------------------------

std::vector<Workload> latinWorkloads(const ByteMapping &mapping, const Sizes &sizes) {
    // One text of the largest size is drawn from accepted bytes only, so no conversion stops at a
    // refused byte. Each workload takes a prefix of it, so a larger buffer begins with the same
    // data as a smaller one.
    const std::vector<std::uint8_t> text = randomText(mapping.acceptedBytes(), sizes.back(), textSeed);
    std::vector<Workload> workloads;
    for (const std::size_t size : sizes) {
        Workload workload;
        workload.input.assign(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size));
        for (const std::uint8_t byte : workload.input) {
            // The expected output comes straight from the mapping that the table files were built
            // from, one byte for each input byte, which is why the output room equals the input
            // size.
            workload.expected.push_back(mapping.map[byte]);
        }
        workload.outputSpace = size;
        workloads.push_back(std::move(workload));
    }
    return workloads;
}

// Text for the conversions through UCS-2, each converted by glibc for the
// bytes that must come out; the output room is exactly that size.
std::vector<Workload> chainWorkloads(const char *to, const char *from, const std::vector<std::uint8_t> &text,
                                     bool utf8Input, const Sizes &sizes) {
    std::vector<Workload> workloads;
    for (const std::size_t size : sizes) {
        Workload workload;
        // A UTF-8 text cannot be cut at any byte, because a cut inside a character would leave an
        // incomplete sequence at the end. Its input may therefore fall a little short of `size`,
        // while a single-byte text can be cut anywhere.
        if (utf8Input) {
            workload.input = utf8Prefix(text, size);
        } else {
            workload.input.assign(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size));
        }
        // Four times the input is room to spare: a CP1252 byte becomes at most three bytes of
        // UTF-8, as 0x80, the euro sign, becomes E2 82 AC. The true length is then taken as the
        // output room for the measured runs.
        workload.expected = convertWithGlibc(to, from, workload.input, 4 * size);
        workload.outputSpace = workload.expected.size();
        workloads.push_back(std::move(workload));
    }
    return workloads;
}

// Owns the measured series, with pointers beside them that name single rows of `tables`. Adding to
// that vector later could move its elements and leave the pointers dangling, and a copy of this
// struct would still point into the vector of the original.
struct ThroughputResults {
    std::vector<Series> tables;
    std::vector<Series> cp1252ToUtf8;
    std::vector<Series> utf8ToLatin9;
    std::vector<Series> singleByteChain;
    const Series *memcpy = nullptr;
    const Series *corvidPlain = nullptr;
    const Series *corvidMarked = nullptr;
    const Series *glibc = nullptr;
    const Series *icu = nullptr;
};

void measureTables(ThroughputResults &results, const Sizes &sizes, const HarnessSettings &settings) {
    const std::vector<Workload> workloads = latinWorkloads(latinMapping(), sizes);
    // The conversion is handed over to this call and closed when the call is done, so it does not
    // stay open while the next library is measured.
    auto add = [&](const std::string &label, std::unique_ptr<Conversion> conversion) {
        results.tables.push_back(measureSeries(label, *conversion, workloads, settings));
    };
    // memcpy leaves the bytes as they are, so its expected output is the input and not the mapped
    // text.
    std::vector<Workload> copies = workloads;
    for (Workload &copy : copies) {
        copy.expected = copy.input;
    }
    results.tables.push_back(measureSeries("memcpy", *openMemcpy(), copies, settings));
    add("corvid table", openCorvid(corvidPlainTo, corvidLatinFrom));
    add("corvid table, both markers", openCorvid(corvidMarkedTo, corvidLatinFrom));
    add("glibc iconv", openGlibc(latinTo, latinFrom));
    if (haveIcu()) {
        add("ICU ucnv_convertEx", openIcu(latinTo, latinFrom));
    }
    // Taken only after the last push_back, since a growing vector moves its elements. The indexes
    // follow the order of the calls above: a row added or moved there has to be matched here. ICU
    // comes last because it may be absent.
    results.memcpy = &results.tables[0];
    results.corvidPlain = &results.tables[1];
    results.corvidMarked = &results.tables[2];
    results.glibc = &results.tables[3];
    results.icu = haveIcu() ? &results.tables[4] : nullptr;
}

// Measures the conversions that need the bundled modules. In each group corvid is stored first,
// glibc second and ICU, if present, after them; runInside reads the ratios by these positions.
void measureChains(ThroughputResults &results, const Sizes &sizes, const HarnessSettings &settings) {
    const std::size_t largest = sizes.back();
    // CP1252 leaves a few byte values undefined, 0x81 among them. Drawing only from bytes glibc
    // converts keeps such values out of the input.
    const std::vector<std::uint8_t> cp1252 = randomText(bytesGlibcAccepts("UTF-8", "CP1252"), largest, textSeed);
    const std::vector<Workload> toUtf8 = chainWorkloads("UTF-8", "CP1252", cp1252, false, sizes);
    const std::vector<std::uint8_t> latin9 = randomText(bytesGlibcAccepts("UTF-8", latinTo), largest, textSeed);
    // The UTF-8 input is made from ISO-8859-15 text, so every character in it can be converted
    // back. Three bytes for each input byte are enough, the euro sign being the longest case, and
    // since each byte yields at least one, the result is no shorter than `largest`.
    const std::vector<std::uint8_t> utf8 = convertWithGlibc("UTF-8", latinTo, latin9, 3 * largest);
    const std::vector<Workload> fromUtf8 = chainWorkloads(latinTo, "UTF-8", utf8, true, sizes);

    results.cp1252ToUtf8.push_back(
        measureSeries("corvid single-byte module, direct", *openCorvid("UTF-8", "CP1252"), toUtf8, settings));
    results.cp1252ToUtf8.push_back(measureSeries("glibc iconv", *openGlibc("UTF-8", "CP1252"), toUtf8, settings));
    results.utf8ToLatin9.push_back(
        measureSeries("corvid single-byte module, direct", *openCorvid(corvidPlainTo, "UTF-8"), fromUtf8, settings));
    results.utf8ToLatin9.push_back(measureSeries("glibc iconv", *openGlibc(latinTo, "UTF-8"), fromUtf8, settings));
    // Two single-byte codesets with no table between them: both halves are
    // the single-byte module. ICU's Macintosh mapping is not glibc's, so
    // only glibc stands beside it.
    const std::vector<std::uint8_t> bothDefine =
        randomText(bytesGlibcAccepts(singleByteChainTo, "CP1252"), largest, textSeed);
    const std::vector<Workload> betweenSingleBytes =
        chainWorkloads(singleByteChainTo, "CP1252", bothDefine, false, sizes);
    results.singleByteChain.push_back(measureSeries(
        "corvid chain through UCS-2", *openCorvid(singleByteChainTo, "CP1252"), betweenSingleBytes, settings));
    results.singleByteChain.push_back(
        measureSeries("glibc iconv", *openGlibc(singleByteChainTo, "CP1252"), betweenSingleBytes, settings));
    // Appended after the corvid and glibc rows so that their positions 0 and 1 do not depend on
    // whether ICU was built in.
    if (haveIcu()) {
        results.cp1252ToUtf8.push_back(
            measureSeries("ICU ucnv_convertEx", *openIcu("UTF-8", "windows-1252"), toUtf8, settings));
        results.utf8ToLatin9.push_back(
            measureSeries("ICU ucnv_convertEx", *openIcu(latinTo, "UTF-8"), fromUtf8, settings));
    }
}

// The Unicode family's direct conversions beside glibc's (and ICU's for
// UTF-16LE), on three texts: UTF-16LE and UTF-32 (with its byte-order
// mark, as glibc writes it) to and from UTF-8.
struct UnicodeRow {
    // Each title ends in ", GB/s", six characters that runInside cuts off again to name the ratio
    // rows. A different ending needs a different cut there.
    std::string title;
    std::vector<Series> series; // corvid, glibc, and ICU where measured
};

// Measures every form with every text in both directions: two forms, three texts and two
// directions give twelve rows. The encoded text is made by glibc from the UTF-8 one, so both
// directions work on the same characters.
std::vector<UnicodeRow> measureUnicode(const Sizes &sizes, const HarnessSettings &settings) {
    const std::size_t largest = sizes.back();
    struct Text {
        const char *name;
        std::vector<std::uint8_t> utf8;
    };
    // Far more text is asked for than the largest size, because a conversion can shrink it: a
    // character of three UTF-8 bytes takes only two in UTF-16LE.
    const Text texts[] = {{"prose", proseUtf8(4 * largest)},
                          {"random BMP", randomBmpUtf8(4 * largest, textSeed)},
                          {"ASCII", asciiText(4 * largest, textSeed)}};
    struct Form {
        const char *name;
        std::size_t unitSize;
    };
    const Form forms[] = {{"UTF-16LE", 2}, {"UTF-32", 4}};
    std::vector<UnicodeRow> rows;
    for (const Form &form : forms) {
        for (const Text &text : texts) {
            // The worst case for the output room is ASCII to UTF-32, where one byte becomes four,
            // with four more for the byte-order mark: one input byte needs 8 bytes of output.
            const std::vector<std::uint8_t> encoded = convertWithGlibc(form.name, "UTF-8", text.utf8, 4 * text.utf8.size() + 4);
            for (const bool toUtf8 : {true, false}) {
                const char *to = toUtf8 ? "UTF-8" : form.name;
                const char *from = toUtf8 ? form.name : "UTF-8";
                std::vector<Workload> workloads;
                for (const std::size_t size : sizes) {
                    Workload workload;
                    // Each form is cut by its own rule: the encoded text in steps of its unit
                    // size, the UTF-8 text between characters.
                    workload.input = toUtf8 ? unitPrefix(encoded, size, form.unitSize) : utf8Prefix(text.utf8, size);
                    // The fill is made of raw bytes in whichever form the input has. In UTF-16LE
                    // two of them, 0x61 0x61, read as the valid character U+6161, not as two
                    // letters.
                    workload.input.resize(size, 'a'); // whole sizes, for the ratios: ASCII after the last cut
                    // Converted after the fill, so that the expected output covers the whole input
                    // that is measured.
                    workload.expected = convertWithGlibc(to, from, workload.input, 4 * size + 4);
                    workload.outputSpace = workload.expected.size();
                    workloads.push_back(std::move(workload));
                }
                UnicodeRow row;
                row.title = std::string(from) + " -> " + to + ", " + text.name + ", GB/s";
                row.series.push_back(measureSeries("corvid unicode module", *openCorvid(to, from), workloads, settings));
                row.series.push_back(measureSeries("glibc iconv", *openGlibc(to, from), workloads, settings));
                // ICU's UTF-16LE is glibc's; its UTF-32 writes another mark.
                if (haveIcu() && form.unitSize == 2) {
                    row.series.push_back(measureSeries("ICU ucnv_convertEx", *openIcu(to, from), workloads, settings));
                }
                rows.push_back(std::move(row));
            }
        }
    }
    return rows;
}

// The multi-byte module's decoders and encoders beside glibc's (and ICU's),
// on Japanese, Chinese and Korean running text (cjk_texts.hpp).
std::vector<UnicodeRow> measureMultiByte(const Sizes &sizes, const HarnessSettings &settings) {
    // Two names for each codeset, because ICU does not know all of them by glibc's: CP949 is
    // windows-949 there. The first name serves both glibc and corvid.
    struct Codeset {
        const char *name;
        const char *icuName;
        CjkScript script;
    };
    const Codeset codesets[] = {{"SHIFT_JIS", "Shift_JIS", CjkScript::japanese},
                                {"EUC-JP", "EUC-JP", CjkScript::japanese},
                                {"GBK", "GBK", CjkScript::simplifiedChinese},
                                {"GB18030", "GB18030", CjkScript::simplifiedChinese},
                                {"BIG5", "Big5", CjkScript::traditionalChinese},
                                {"EUC-KR", "EUC-KR", CjkScript::korean},
                                {"CP949", "windows-949", CjkScript::korean}};
    struct Text {
        const char *name;
        // The generator is called later with the script of the codeset, so one entry here yields
        // Japanese, Chinese or Korean text as needed.
        std::vector<std::uint8_t> (*make)(CjkScript, std::size_t, unsigned);
        bool everyCodeset; // else SHIFT_JIS, GBK and EUC-KR only
    };
    const Text texts[] = {{"prose", cjkProseUtf8, true}, {"prose with ASCII runs", cjkWithAsciiRunsUtf8, false}};
    // Settles beforehand which text goes with which codeset: all seven for plain prose, then three
    // for the mixed text, ten pairs in all and twenty rows with both directions. The pointers lead
    // into the two arrays above, which live until the function returns.
    std::vector<std::pair<const Text *, const Codeset *>> subjects;
    for (const Text &text : texts) {
        for (const Codeset &codeset : codesets) {
            const std::string_view name = codeset.name;
            if (text.everyCodeset || name == "SHIFT_JIS" || name == "GBK" || name == "EUC-KR") {
                subjects.emplace_back(&text, &codeset);
            }
        }
    }
    std::vector<UnicodeRow> rows;
    for (const auto &[text, codeset] : subjects) {
        // The cut below takes `size` bytes from this text or from its encoded form without
        // checking their length, so both must be at least as long as the largest size. Most CJK
        // characters shrink from three bytes to two when encoded, hence the generous factor.
        const std::vector<std::uint8_t> utf8 = text->make(codeset->script, 4 * sizes.back(), textSeed);
        // No character takes more than four bytes in these codesets, and each takes at least one
        // in UTF-8, so this room cannot run out.
        const std::vector<std::uint8_t> encoded = convertWithGlibc(codeset->name, "UTF-8", utf8, 4 * utf8.size());
        for (const bool decoding : {true, false}) {
            const char *to = decoding ? "UTF-8" : codeset->name;
            const char *from = decoding ? codeset->name : "UTF-8";
            std::vector<Workload> workloads;
            for (const std::size_t size : sizes) {
                Workload workload;
                // Whole characters up to the size (glibc finds the cut), then ASCII to it.
                const std::vector<std::uint8_t> &source = decoding ? encoded : utf8;
                workload.input.assign(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(size));
                // Drops bytes from the end until one below 0x80 is last, or nothing is left. This
                // removes the whole closing run of high bytes, not just a split character, and the
                // fill afterwards makes up for however much went.
                while (!workload.input.empty() && (workload.input.back() & 0x80) != 0) {
                    workload.input.pop_back();
                }
                workload.input.resize(size, 'a');
                workload.expected = convertWithGlibc(to, from, workload.input, 4 * size + 4);
                workload.outputSpace = workload.expected.size();
                workloads.push_back(std::move(workload));
            }
            UnicodeRow row;
            row.title = std::string(from) + " -> " + to + ", " + text->name + ", GB/s";
            row.series.push_back(measureSeries("corvid multibyte module", *openCorvid(to, from), workloads, settings));
            row.series.push_back(measureSeries("glibc iconv", *openGlibc(to, from), workloads, settings));
            if (haveIcu()) {
                // Only ICU's own spelling of the codeset changes here; the UTF-8 side has the same
                // name in each library.
                row.series.push_back(measureSeries("ICU ucnv_convertEx",
                                                   *openIcu(decoding ? "UTF-8" : codeset->icuName,
                                                            decoding ? codeset->icuName : "UTF-8"),
                                                   workloads, settings));
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// A figure given by hand wins over --quick: `--quick --samples 5` takes 5 samples of at least
// 0.002 seconds each.
HarnessSettings harnessSettings(const Options &options) {
    HarnessSettings settings;
    settings.samples = options.samples.value_or(options.quick ? 3 : 11);
    settings.sampleSeconds = options.sampleSeconds.value_or(options.quick ? 0.002 : 0.02);
    return settings;
}

OpenRunSettings openRunSettings(const Options &options) {
    OpenRunSettings settings;
    settings.harness = harnessSettings(options);
    settings.firstOpenProcesses = options.firstOpenProcesses.value_or(options.quick ? 3 : 15);
    // Unlike the other figures this one has no option of its own and follows --quick alone.
    settings.threadSeconds = options.quick ? 0.02 : 0.3;
    return settings;
}

// One process per locale directory, since the library reads LOCPATH once.
void measureOpens(const Options &options, const std::string &self, const std::string &bundled) {
    // An empty path means there are no bundled modules, and the tiny locale is made from the
    // bundled one, so neither of the two runs could take place.
    if (bundled.empty()) {
        std::printf("\nNo bundled locale directory: the open figures are skipped.\n");
        return;
    }
    std::fflush(stdout); // the children write to the same output
    // The third entry is a slot for the locale's label, which parseOptions in the child reads as
    // the key of --open-figures. Filling it anew lets both runs share the rest, including --quick
    // and the sample settings.
    std::vector<std::string> arguments = {self, "--open-figures", ""};
    arguments.insert(arguments.end(), options.forwarded.begin(), options.forwarded.end());
    arguments[2] = "bundled";
    // LOCPATH is replaced for the child, so the temporary tree that the launching process put
    // there plays no part in these figures.
    if (runChild(arguments, {{"LOCPATH", bundled}}, false).exitCode != 0) {
        fail("the open figures on the bundled locale failed");
    }
    // Has to stay alive until the second child has ended, since its destructor removes the
    // directory that child's LOCPATH names.
    const TemporaryLocaleTree tiny;
    writeTinyLocale(tiny.searchDirectory(), bundled);
    arguments[2] = "tiny";
    if (runChild(arguments, {{"LOCPATH", tiny.searchDirectory().string()}}, false).exitCode != 0) {
        fail("the open figures on the tiny locale failed");
    }
}

// Traces each open in a probe process under strace and prints twice: first one line of totals for
// each subject, then the breakdown by call. What cannot run here, for want of strace, the bundled
// locale or ICU, is left out without failing the benchmark.
void countCalls(const std::string &self, bool withBundled, const std::filesystem::path &scratch) {
    const std::optional<std::string> strace = findOnPath("strace");
    std::printf("\nSystem calls of one open and one close (strace -f)\n");
    if (!strace) {
        std::printf("  strace is not on PATH: skipped\n");
        return;
    }
    std::printf("%-66s%8s%8s%10s%8s\n", "", "1st open", "close", "2nd open", "close");
    // Kept for the second listing, so the table above it is not broken up by the details. The
    // entries hold pointers to the subjects, which openSubjects must therefore keep in place
    // beyond the loop.
    std::vector<std::pair<const OpenSubject *, SyscallCounts>> counted;
    for (const OpenSubject &subject : openSubjects()) {
        if ((subject.needsBundledLocale && !withBundled) || (subject.needsIcu && !haveIcu())) {
            continue;
        }
        const std::optional<SyscallCounts> counts = countSyscalls(*strace, self, subject, scratch);
        // A missing trace costs only this one row; the remaining subjects are still tried.
        if (!counts) {
            std::printf("%-66s  (no trace: strace may lack permission to trace)\n", subject.label);
            continue;
        }
        std::printf("%-66s%8d%8d%10d%8d\n", subject.label, counts->firstOpen.total, counts->firstClose.total,
                    counts->steadyOpen.total, counts->steadyClose.total);
        counted.emplace_back(&subject, *counts);
    }
    for (const auto &[subject, counts] : counted) {
        std::printf("  %s\n    first open:  %s\n    second open: %s\n", subject->key,
                    describe(counts.firstOpen).c_str(), describe(counts.steadyOpen).c_str());
    }
}

void writeChart(const std::string &path, const ThroughputResults &results, const HarnessSettings &settings) {
    // An empty name, as in `--svg ""`, turns the chart off.
    if (path.empty()) {
        return;
    }
    const ChartText text{"Table conversion ISO-8859-1 -> ISO-8859-15: throughput by buffer size",
                         cpuModel() + ", " + std::to_string(logicalCpus()) + " CPUs; median of " +
                             std::to_string(settings.samples) + " samples"};
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        fail("cannot write " + path);
    }
    const std::string svg = throughputChartSvg(text, results.tables);
    const bool written = std::fwrite(svg.data(), 1, svg.size(), file) == svg.size();
    // The file is closed first in this condition, so that happens even after a short write. The
    // result of fclose matters too, because buffered data may reach the disk only then and a full
    // disk would show up here.
    if (std::fclose(file) != 0 || !written) {
        fail("cannot write " + path);
    }
    std::printf("\nChart written to %s\n", path.c_str());
}

// The benchmark proper, run with LOCPATH already in place. It prints the heading, then measures
// real text, tables, modules, opens and system calls in that order, printing results as it goes so
// that a late failure does not lose the earlier figures. The chart comes last.
int runInside(const Options &options, char **argv) {
    const HarnessSettings settings = harnessSettings(options);
    const std::string self = ownExecutable(argv[0]);
    const Sizes &sizes = options.quick ? quickSizes : fullSizes;
    const bool withBundled = !bundledDirectory(options).empty();
    const char *tree = std::getenv("CORVID_BENCH_TREE");
    // The fallback serves a run started with --inside by hand, where no launching process has set
    // the variable.
    const std::filesystem::path scratch = tree != nullptr ? tree : std::filesystem::temp_directory_path();

    std::string command = "corvid_bench";
    for (const std::string &argument : options.forwarded) {
        command += " " + argument;
    }
    std::printf("corvid iconv benchmark: %s\n", command.c_str());
    std::printf("CPU: %s, %u logical CPUs; %s; glibc %s; ICU %s\n", cpuModel().c_str(), logicalCpus(),
                operatingSystem().c_str(), glibcVersion().c_str(), icuVersion().c_str());
    std::printf("Each figure: the median of %d samples of at least %.0f ms; GB/s counts input bytes.\n",
                settings.samples, settings.sampleSeconds * 1e3);
    const char *locpath = std::getenv("LOCPATH");
    std::printf("LOCPATH=%s\n", locpath != nullptr ? locpath : "(unset)");
    // Leaves before any throughput is measured, and so also without system call counts, summary or
    // chart.
    if (options.opensOnly) {
        measureOpens(options, self, bundledDirectory(options));
        return 0;
    }
    printMachineForKernels();
    if (withBundled) {
        measureRealText(settings);
    }
    // Stands outside the check for the bundled locale, so the run ends here even when there was no
    // real text to measure.
    if (options.realTextOnly) {
        return 0;
    }
    ThroughputResults results;
    measureTables(results, sizes, settings);
    printSeries(results.tables, "Table conversion ISO-8859-1 -> ISO-8859-15, GB/s", sizes);
    // Without ICU the last two rows hold a null pointer and are skipped, so they need no condition
    // here.
    printRatios({{"corvid table / memcpy", results.corvidPlain, results.memcpy},
                 {"corvid table / glibc", results.corvidPlain, results.glibc},
                 {"corvid table, both markers / memcpy", results.corvidMarked, results.memcpy},
                 {"corvid table, both markers / glibc", results.corvidMarked, results.glibc},
                 {"corvid table / ICU", results.corvidPlain, results.icu},
                 {"ICU / glibc", results.icu, results.glibc}},
                "Throughput ratios", sizes);

    // Conversions through UCS-2 need the bundled converter modules.
    if (withBundled) {
        measureChains(results, sizes, settings);
        printSeries(results.cp1252ToUtf8, "CP1252 -> UTF-8, GB/s", sizes);
        printSeries(results.utf8ToLatin9, "UTF-8 -> ISO-8859-15, GB/s", sizes);
        printSeries(results.singleByteChain, "CP1252 -> MACINTOSH, GB/s", sizes);
        printRatios(
            {{"corvid direct / glibc, CP1252 -> UTF-8", &results.cp1252ToUtf8[0], &results.cp1252ToUtf8[1]},
             {"corvid direct / glibc, UTF-8 -> ISO-8859-15", &results.utf8ToLatin9[0], &results.utf8ToLatin9[1]},
             {"corvid chain / glibc, CP1252 -> MACINTOSH", &results.singleByteChain[0],
              &results.singleByteChain[1]}},
            "Throughput ratios through the modules", sizes);
        // The ratio rows below point into the series kept in this vector, so it must stay
        // unchanged until they have been printed. All series are printed first, then the ratios in
        // tables of their own.
        const std::vector<UnicodeRow> unicode = measureUnicode(sizes, settings);
        std::vector<RatioRow> unicodeRatios;
        for (const UnicodeRow &row : unicode) {
            printSeries(row.series, row.title.c_str(), sizes);
        }
        std::vector<RatioRow> unicodeIcuRatios;
        for (const UnicodeRow &row : unicode) {
            // Takes the ", GB/s" off the end, since a ratio has no unit: "UTF-16LE -> UTF-8,
            // prose, GB/s" becomes "UTF-16LE -> UTF-8, prose".
            const std::string name = row.title.substr(0, row.title.size() - 6);
            unicodeRatios.push_back({name, &row.series[0], &row.series[1]});
            // A third series exists only where ICU was measured, which leaves out the UTF-32 rows
            // even when ICU is present.
            if (row.series.size() > 2) {
                unicodeIcuRatios.push_back({name, &row.series[0], &row.series[2]});
            }
        }
        printRatios(unicodeRatios, "Throughput ratios, unicode module / glibc", sizes);
        if (!unicodeIcuRatios.empty()) {
            printRatios(unicodeIcuRatios, "Throughput ratios, unicode module / ICU", sizes);
        }
        const std::vector<UnicodeRow> multiByte = measureMultiByte(sizes, settings);
        std::vector<RatioRow> multiByteRatios;
        for (const UnicodeRow &row : multiByte) {
            printSeries(row.series, row.title.c_str(), sizes);
        }
        for (const UnicodeRow &row : multiByte) {
            const std::string name = row.title.substr(0, row.title.size() - 6);
            // Both comparisons go into one table here, so the name of the other library is added
            // to the label.
            multiByteRatios.push_back({name + " / glibc", &row.series[0], &row.series[1]});
            if (row.series.size() > 2) {
                multiByteRatios.push_back({name + " / ICU", &row.series[0], &row.series[2]});
            }
        }
        printRatios(multiByteRatios, "Throughput ratios, multibyte module", sizes);
    } else {
        std::printf("\nNo bundled locale directory: the conversions through UCS-2 and the module opens are "
                    "skipped.\n");
    }

    measureOpens(options, self, bundledDirectory(options));
    // Unlike measureOpens, this also runs without a bundled locale, as subjects that do not need
    // one can still be traced.
    countCalls(self, withBundled, scratch);

    // Dividing by glibc tells how many times faster the table is, dividing by memcpy what share of
    // plain copying speed it reaches. The figures come from the series already measured; nothing
    // is run again.
    std::printf("\nAt %s: corvid table %.1fx glibc and %.2f of memcpy; with both markers %.1fx glibc.\n",
                sizeName(ratioSize).c_str(),
                rateAt(*results.corvidPlain, ratioSize) / rateAt(*results.glibc, ratioSize),
                rateAt(*results.corvidPlain, ratioSize) / rateAt(*results.memcpy, ratioSize),
                rateAt(*results.corvidMarked, ratioSize) / rateAt(*results.glibc, ratioSize));
    // The three groups are empty unless measureChains ran, and reading their first two elements
    // would then go out of bounds.
    if (withBundled) {
        std::printf("At %s through the modules: CP1252 -> UTF-8 %.1fx glibc; UTF-8 -> ISO-8859-15 %.1fx; "
                    "CP1252 -> MACINTOSH %.1fx.\n",
                    sizeName(ratioSize).c_str(),
                    rateAt(results.cp1252ToUtf8[0], ratioSize) / rateAt(results.cp1252ToUtf8[1], ratioSize),
                    rateAt(results.utf8ToLatin9[0], ratioSize) / rateAt(results.utf8ToLatin9[1], ratioSize),
                    rateAt(results.singleByteChain[0], ratioSize) / rateAt(results.singleByteChain[1], ratioSize));
    }
    writeChart(options.svgPath, results, settings);
    return 0;
}

// Runs one of the short-lived processes that the benchmark starts. For the open figures the key is
// the label of a locale directory and is handed on as it is; for the other two modes it must name
// a known open subject.
int runProbe(const Options &options, char **argv) {
    if (options.mode == Options::Mode::openFigures) {
        return runOpenFigures(ownExecutable(argv[0]), options.probeKey, openRunSettings(options));
    }
    const OpenSubject *subject = findOpenSubject(options.probeKey);
    if (subject == nullptr) {
        usage("no open called " + options.probeKey);
    }
    return options.mode == Options::Mode::firstOpen ? runFirstOpenProbe(*subject) : runSyscallProbe(*subject);
}

} // namespace
} // namespace corvid::bench

int main(int argc, char **argv) {
    using corvid::bench::Options;
    // The modes split here: a process started by hand goes to launch, which starts this program
    // again with --inside, and that run starts the probe processes. The result of each branch
    // becomes the exit code the parent process checks.
    const Options options = corvid::bench::parseOptions(argc, argv);
    switch (options.mode) {
    case Options::Mode::launch:
        return corvid::bench::launch(options, argv[0]);
    case Options::Mode::inside:
        return corvid::bench::runInside(options, argv);
    case Options::Mode::firstOpen:
    case Options::Mode::syscallProbe:
    case Options::Mode::openFigures:
        return corvid::bench::runProbe(options, argv);
    }
    // Every mode returns from the switch, so this is reached only by a value outside the
    // enumeration.
    return 1;
}
