/*
 * Measures conversion speed on two generated texts, prose and random bytes, and prints it beside a
 * reference. Each text is made once in ISO-8859-1 and converted by glibc to UTF-8 and UCS-2LE, so
 * that the rows of a table start from the same characters. For each row, workloads of both sizes
 * are cut from the fitting form, then corvid and its reference, memcpy or glibc, are timed one
 * after the other with the same settings. A separate function prints the CPU features, kernel
 * setting and CPU pinning that the figures depend on.
 */
#include "goal_rows.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sched.h>
#include <string>
#include <string_view>
#include <vector>

#include "conversions.hpp"
#include "kernels/cpu_features.hpp"
#include "reference_text.hpp"
#include "throughput.hpp"

namespace corvid::bench {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The largest size must stay last: the texts are made to that length and the smaller workloads are
// cut from their beginning. A larger size placed earlier would read past the end of the input.
constexpr std::size_t sizes[] = {64u << 10, 1u << 20};
constexpr unsigned proseSeed = 20261218;

// Prose of a western European kind in ISO-8859-1 (the same bytes in
// CP1252): words drawn from a list in which about one letter in fourteen
// is accented, so that about 93% of the bytes are ASCII, in sentences.
Bytes proseText(std::size_t n) {
    // The bytes are ISO-8859-1 whatever the encoding of the source. Some literals are split
    // because a hex escape takes in every hex digit that follows: without the break after \xe7,
    // the letters of "ade" would become part of the number.
    static const char *const words[] = {
        "the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with", "be", "by", "on",
        "not", "he", "this", "are", "or", "his", "from", "at", "which", "but", "have", "an", "had", "they",
        "you", "were", "their", "one", "all", "we", "can", "her", "has", "there", "been", "if", "more", "when",
        "will", "would", "who", "so", "no", "caf\xe9", "na\xefve", "d\xe9j\xe0", "fa\xe7" "ade", "r\xe9sum\xe9",
        "\xfc" "ber", "M\xfcnchen", "se\xf1or", "cr\xe8me", "br\xfbl\xe9" "e", "K\xf8" "benhavn", "\xe9t\xe9",
        "Stra\xdf" "e", "co\xf6peration", "\xe0", "fianc\xe9" "e", "gar\xe7on", "pi\xf1" "ata", "S\xe3o",
        "Jos\xe9", "\xe9l\xe8ve", "na\xefvet\xe9", "\xe0 la", "Z\xfcrich", "Espa\xf1" "a", "m\xeame", "o\xf9",
        "communication", "government", "development", "information", "particular", "important",
        "understanding", "international", "performance", "conversion", "character", "library", "between",
    };
    std::mt19937 random(proseSeed);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(words) - 1);
    std::uniform_int_distribution<int> sentence(6, 18);
    Bytes text;
    while (text.size() < n) {
        const int length = sentence(random);
        for (int w = 0; w < length; ++w) {
            std::string word = words[pick(random)];
            // Only a to z is raised, so a sentence that begins with an accented letter keeps it in
            // lower case.
            if (w == 0 && word[0] >= 'a' && word[0] <= 'z') {
                word[0] = static_cast<char>(word[0] - 'a' + 'A');
            }
            text.insert(text.end(), word.begin(), word.end());
            // The last word of a sentence gets a full stop instead of a space; the space after the
            // stop is added below the loop.
            text.push_back(w + 1 == length ? '.' : ' ');
        }
        text.push_back(' ');
    }
    // The last sentence usually passes n and is cut here, perhaps inside a word. Each character is
    // one byte, so any cut leaves valid text.
    text.resize(n);
    return text;
}

// The percentage of bytes below 0x80; an empty text gives 0 instead of a division by zero.
double asciiShare(const Bytes &text) {
    const auto ascii = std::count_if(text.begin(), text.end(), [](std::uint8_t b) { return b < 0x80; });
    return text.empty() ? 0 : 100.0 * static_cast<double>(ascii) / static_cast<double>(text.size());
}

// The first 72 characters as UTF-8 for the report; the text must have at least 72 bytes. Control
// characters become spaces so that the excerpt stays on one line of the terminal.
std::string excerpt(const Bytes &latin1) {
    const Bytes utf8 = convertWithGlibc("UTF-8", "ISO-8859-1", Bytes(latin1.begin(), latin1.begin() + 72), 4 * 72);
    std::string text(utf8.begin(), utf8.end());
    for (char &c : text) {
        // The cast matters where char is signed: the bytes of an accented letter would be
        // negative, count as less than 0x20 and be blanked.
        if (c == '\n' || c == '\r' || (static_cast<unsigned char>(c) < 0x20)) {
            c = ' ';
        }
    }
    return text;
}

struct Texts {
    Bytes latin1; // ISO-8859-1, which is also CP1252 here
    Bytes utf8;   // the same text
    Bytes ucs2;   // the same text, UCS-2LE
};

// The text and its two other forms, for sizes.back() bytes of every input.
Texts formsOf(const Bytes &latin1) {
    Texts texts;
    texts.latin1 = latin1;
    // A byte of ISO-8859-1 takes one or two bytes in UTF-8 and exactly two in UCS-2, so twice the
    // length is enough room for both.
    texts.utf8 = convertWithGlibc("UTF-8", "ISO-8859-1", latin1, 2 * latin1.size());
    texts.ucs2 = convertWithGlibc("UCS-2LE", "ISO-8859-1", latin1, 2 * latin1.size());
    return texts;
}

// Makes one workload for each entry of sizes, in the same order, which the printing in measureRows
// relies on when it pairs points with sizes.
std::vector<Workload> workloadsFor(const char *glibcTo, const char *glibcFrom, const Bytes &input, bool utf8Input) {
    std::vector<Workload> workloads;
    for (const std::size_t size : sizes) {
        Workload workload;
        // UTF-8 has characters of differing length, so a cut at a fixed byte could split one. The
        // other forms can be cut directly: one has single bytes, and both sizes are even, so UCS-2
        // is cut between two units.
        if (utf8Input) {
            workload.input = utf8Prefix(input, size);
        } else {
            workload.input.assign(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(size));
        }
        // glibc's result sets both the expected bytes and the output space, which therefore has no
        // slack. Four times the size is ample for it: a CP1252 byte needs at most three bytes in
        // UTF-8, and two bytes of UCS-2 also need at most three.
        workload.expected = convertWithGlibc(glibcTo, glibcFrom, workload.input, 4 * size);
        workload.outputSpace = workload.expected.size();
        workloads.push_back(std::move(workload));
    }
    return workloads;
}

struct Row {
    const char *label;
    const char *corvidTo, *corvidFrom; // bundled names
    const char *glibcTo, *glibcFrom;
    // A pointer to member lets the static table name the form a row reads, before there is a Texts
    // to read it from.
    const Bytes Texts::*input;
    bool againstMemcpy; // else against glibc
};

void measureRows(const char *title, const Texts &texts, const HarnessSettings &settings) {
    static const Row rows[] = {
        {"table ISO8859-1 -> ISO8859-15", "ISO8859-15", "ISO8859-1", "ISO-8859-15", "ISO-8859-1", &Texts::latin1,
         true},
        {"CP1252 -> UTF-8", "UTF-8", "CP1252", "UTF-8", "CP1252", &Texts::latin1, false},
        {"UTF-8 -> CP1252", "CP1252", "UTF-8", "CP1252", "UTF-8", &Texts::utf8, false},
        {"ISO8859-1 -> UCS-2", "UCS-2", "ISO8859-1", "UCS-2LE", "ISO-8859-1", &Texts::latin1, false},
        {"UTF-8 -> UCS-2", "UCS-2", "UTF-8", "UCS-2LE", "UTF-8", &Texts::utf8, false},
        {"UCS-2 -> UTF-8", "UTF-8", "UCS-2", "UTF-8", "UCS-2LE", &Texts::ucs2, false},
    };
    std::printf("\n%s\n%-32s", title, "");
    for (const std::size_t size : sizes) {
        std::printf("  %-40s", (std::to_string(size >> 10) + " KiB: corvid / reference GB/s, ratio").c_str());
    }
    std::printf("\n");
    for (const Row &row : rows) {
        const std::vector<Workload> workloads =
            workloadsFor(row.glibcTo, row.glibcFrom, texts.*row.input, row.input == &Texts::utf8);
        // The temporary converter lives until the end of this statement, so it stays open for the
        // whole series and is closed before the reference is measured.
        const Series ours = measureSeries("corvid", *openCorvid(row.corvidTo, row.corvidFrom), workloads, settings);
        Series reference;
        if (row.againstMemcpy) {
            std::vector<Workload> copies = workloads;
            // A copy must yield its own input, not the converted text. The table conversion maps
            // one byte to one byte, so both sides still move the same number of bytes.
            for (Workload &copy : copies) {
                copy.expected = copy.input;
                copy.outputSpace = copy.input.size();
            }
            reference = measureSeries("memcpy", *openMemcpy(), copies, settings);
        } else {
            reference = measureSeries("glibc", *openGlibc(row.glibcTo, row.glibcFrom), workloads, settings);
        }
        std::printf("%-32s", row.label);
        for (std::size_t i = 0; i < std::size(sizes); ++i) {
            const double corvid = ours.points[i].gigabytesPerSecond();
            const double other = reference.points[i].gigabytesPerSecond();
            char cell[64];
            // The ratio is corvid's rate over the reference's, so above 1 means corvid is faster:
            // 12.00 against 6.00 GB/s prints 2.00x.
            std::snprintf(cell, sizeof cell, "%7.2f / %6.2f %-6s %6.2fx", corvid, other,
                          row.againstMemcpy ? "memcpy" : "glibc", corvid / other);
            std::printf("  %-40s", cell);
        }
        std::printf("\n");
    }
}

} // namespace

void printMachineForKernels() {
    const std::uint32_t features = kernels::cpuFeatures();
    std::string sets;
    const struct {
        std::uint32_t bit;
        const char *name;
    } known[] = {{kernels::CpuFeature::popcnt, "popcnt"},     {kernels::CpuFeature::bmi2, "bmi2"},
                 {kernels::CpuFeature::avx2, "avx2"},         {kernels::CpuFeature::avx512bw, "avx512bw"},
                 {kernels::CpuFeature::avx512vl, "avx512vl"}, {kernels::CpuFeature::avx512vbmi, "avx512vbmi"},
                 {kernels::CpuFeature::avx512vbmi2, "avx512vbmi2"}};
    for (const auto &set : known) {
        if ((features & set.bit) != 0) {
            sets += std::string(sets.empty() ? "" : " ") + set.name;
        }
    }
    std::printf("Instruction sets for the kernels: %s\n", sets.empty() ? "(none beyond the baseline)" : sets.c_str());
    const char *setting = std::getenv("CORVID_KERNEL");
    std::printf("CORVID_KERNEL=%s\n", setting != nullptr ? setting : "(unset: each family takes its best kernel)");
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // Pinned means that the mask holds exactly one CPU. A mask that cannot be read is reported
    // like one with several.
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) == 1) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                std::printf("Pinned to CPU %d\n", cpu);
            }
        }
    } else {
        std::printf("Not pinned to one CPU (run under taskset -c N for steadier figures)\n");
    }
}

void measureRealText(const HarnessSettings &settings) {
    const std::size_t n = sizes[std::size(sizes) - 1];
    const Bytes prose = proseText(n);
    // Bytes ISO-8859-1 and CP1252 read alike (0x80..0x9F differ) and the
    // table to ISO-8859-15 converts.
    const std::vector<std::uint8_t> alphabet = bytesGlibcAccepts("ISO-8859-15", "ISO-8859-1");
    std::vector<std::uint8_t> shared;
    for (const std::uint8_t byte : alphabet) {
        // The two code pages part in this range: 0x80 is a control character in ISO-8859-1 but the
        // euro sign in CP1252. Leaving it out lets the same bytes serve as input for the rows of
        // both.
        if (byte < 0x80 || byte >= 0xA0) {
            shared.push_back(byte);
        }
    }
    const Bytes random = randomText(shared, n, proseSeed);
    std::printf("\nReal text. Prose: %.1f%% ASCII, \"%s...\"\n", asciiShare(prose), excerpt(prose).c_str());
    std::printf("Random: the bytes ISO-8859-1 and CP1252 read alike and ISO-8859-15 has, %.1f%% ASCII, \"%s...\"\n",
                asciiShare(random), excerpt(random).c_str());
    measureRows("Prose", formsOf(prose), settings);
    measureRows("Random", formsOf(random), settings);
}

} // namespace corvid::bench
