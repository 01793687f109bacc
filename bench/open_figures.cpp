/*
 * Measures what opening and closing a conversion costs and prints three tables: the time for one
 * pair of calls, the rate with one and with many threads, and ratios to glibc. The times are taken
 * with the process pinned to one CPU; the pinning ends before the thread rates, which need the
 * full CPU mask. Figures for each subject are gathered in one list, filled in by the first two
 * stages and looked up by key in the last. Another function writes a small locale directory
 * holding a few bundled files and its own alias list.
 */
#include "open_figures.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "failure.hpp"
#include "open_cost.hpp"
#include "open_subjects.hpp"
#include "conversions.hpp"

namespace corvid::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void copyInto(const fs::path &from, const fs::path &to) {
    std::error_code error;
    fs::create_directories(to.parent_path(), error);
    // This call sets error afresh, so a directory that could not be made shows up here as a failed
    // copy.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error) {
        fail("cannot copy " + from.string() + " to " + to.string() + ": " + error.message());
    }
}

std::string microseconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    return text;
}

// Keeps this thread (and the processes it starts) on one CPU while it
// lives, so that figures measured side by side share a core; the mask that
// was in force comes back at the end.
class PinnedToOneCpu {
public:
    // Takes the lowest-numbered CPU the process may use. If the mask cannot be read or set,
    // pinned_ stays false and measuring goes on unpinned.
    PinnedToOneCpu() {
        if (sched_getaffinity(0, sizeof saved_, &saved_) != 0) {
            return;
        }
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &saved_)) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
                cpu_ = cpu;
                return;
            }
        }
    }
    ~PinnedToOneCpu() {
        // Without a successful pin there is nothing to undo, and saved_ may never have been
        // filled.
        if (pinned_) {
            sched_setaffinity(0, sizeof saved_, &saved_);
        }
    }
    // A copy would put the old mask back when it died, while the original still counted on the
    // pin.
    PinnedToOneCpu(const PinnedToOneCpu &) = delete;
    PinnedToOneCpu &operator=(const PinnedToOneCpu &) = delete;
    std::optional<int> cpu() const { return pinned_ ? std::optional<int>(cpu_) : std::nullopt; }

private:
    cpu_set_t saved_{};
    bool pinned_ = false;
    int cpu_ = -1;
};

// Opens and closes per second on `threads` threads at once, all of them
// released together and stopped together.
double openRate(const OpenSubject &subject, int threads, double seconds) {
    // Workers count themselves in and then wait for go, so the cost of starting threads stays
    // outside the measured time.
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<bool> stop{false};
    std::atomic<long> total{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            ready.fetch_add(1);
            while (!go.load()) {
                std::this_thread::yield();
            }
            // Each thread counts on its own and adds to the total once; a shared counter in the
            // loop would make the threads contend for it and lower the rate.
            long count = 0;
            // Relaxed order is enough because the flag only ends the loop and hands over no data.
            while (!stop.load(std::memory_order_relaxed)) {
                subject.close(subject.open());
                ++count;
            }
            total.fetch_add(count);
        });
    }
    while (ready.load() < threads) {
        std::this_thread::yield();
    }
    const Clock::time_point start = Clock::now();
    go.store(true);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop.store(true);
    for (std::thread &worker : workers) {
        worker.join();
    }
    // The clock is read after the joins, so opens still under way when stop is set count in both
    // the total and the time.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    return static_cast<double>(total.load()) / elapsed;
}

struct Figures {
    double steady = 0;
    double first = 0;
    double oneThreadRate = 0;
    double manyThreadRate = 0;
};

// The result points into the list, so it holds only while the list is not changed. Null means that
// the subject was not measured.
const Figures *find(const std::vector<std::pair<const OpenSubject *, Figures>> &all, std::string_view key) {
    for (const auto &[subject, figures] : all) {
        if (key == subject->key) {
            return &figures;
        }
    }
    return nullptr;
}

} // namespace

void writeTinyLocale(const fs::path &root, const std::string &bundled) {
    const fs::path from(bundled);
    // The copies come first because they create the iconv directory; opening the list file below
    // would not create it.
    copyInto(from / "iconvTab" / "ISO8859-1_ISO8859-15", root / "iconvTab" / "ISO8859-1_ISO8859-15");
    copyInto(from / "iconv" / "singlebyte.so", root / "iconv" / "singlebyte.so");
    copyInto(from / "iconv" / "utf8.so", root / "iconv" / "utf8.so");
    copyInto(from / "uconvTab" / "ucs.als", root / "uconvTab" / "ucs.als");
    std::ofstream list(root / "iconv" / "iconv.lst", std::ios::binary);
    list << "# The module alias list of the benchmark's tiny locale\nCP1252_UCS-2 singlebyte\n"
            "CP1252_UTF-8 singlebyte\nUCS-2_MACINTOSH singlebyte\nUCS-2_UTF-8 utf8\n";
    if (!list) {
        fail("cannot write the tiny locale's module alias list");
    }
}

int runOpenFigures(const std::string &self, const std::string &label, const OpenRunSettings &settings) {
    std::vector<std::pair<const OpenSubject *, Figures>> all;
    {
        // The block limits the pin to the timings. Threads inherit the mask of the thread that
        // starts them, so a pin still in force would hold all the workers on one CPU.
        const PinnedToOneCpu pinned;
        std::printf("\nOpen + close, %s locale directory (%s); one thread %s\n", label.c_str(),
                    std::getenv("LOCPATH") != nullptr ? std::getenv("LOCPATH") : "LOCPATH unset",
                    pinned.cpu() ? ("pinned to CPU " + std::to_string(*pinned.cpu())).c_str() : "not pinned");
        std::printf("%-58s%14s%18s\n", "", "steady state", "first in process");
        for (const OpenSubject &subject : openSubjects()) {
            if (subject.needsIcu && !haveIcu()) {
                continue;
            }
            Figures figures;
            figures.steady = steadyOpenAndClose(subject, settings.harness);
            figures.first = firstOpenAndClose(self, subject, settings.firstOpenProcesses);
            std::printf("%-58s%14s%18s\n", subject.label, microseconds(figures.steady).c_str(),
                        microseconds(figures.first).c_str());
            // The address is used after this loop, so the list behind openSubjects() must outlive
            // it.
            all.emplace_back(&subject, figures);
            // Shows each row as soon as it is measured, even when the output goes to a file or a
            // pipe.
            std::fflush(stdout);
        }
    }
    // Threads can only run side by side on the CPUs this process may use,
    // so the ideal is that many times one thread, however many threads start.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // If the mask cannot be read, one CPU per thread is assumed.
    const int cpus = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : settings.threads;
    // With 8 threads on 4 allowed CPUs the ideal is 4 times the rate of one thread; with 2 threads
    // on 4 CPUs it is 2 times.
    const int parallel = std::min(settings.threads, std::max(cpus, 1));
    std::printf("%d threads opening and closing at once on %d allowed CPU%s, opens per second:\n", settings.threads,
                cpus, cpus == 1 ? "" : "s");
    if (parallel < settings.threads) {
        std::printf("(fewer CPUs than threads: run without taskset to see how opens scale)\n");
    }
    std::printf("%-58s%14s%14s%12s\n", "", "one thread", "all threads", "of ideal");
    for (auto &[subject, figures] : all) {
        if (subject->needsIcu) {
            continue;
        }
        figures.oneThreadRate = openRate(*subject, 1, settings.threadSeconds);
        figures.manyThreadRate = openRate(*subject, settings.threads, settings.threadSeconds);
        // With 4 usable CPUs, 100000 opens per second on one thread and 300000 on all, this prints
        // 300000 / 400000, or 75%.
        std::printf("%-58s%14.0f%14.0f%11.0f%%\n", subject->label, figures.oneThreadRate, figures.manyThreadRate,
                    100.0 * figures.manyThreadRate / (parallel * figures.oneThreadRate));
    }

    std::printf("Ratios to glibc's iconv_open of the same pair (lower is faster):\n");
    const struct {
        const char *label;
        const char *ours;
        const char *theirs;
    } pairs[] = {{"table ISO8859-1 -> ISO8859-15", "corvid-table", "glibc-table"},
                 {"module CP1252 -> UCS-2", "corvid-module", "glibc-module"},
                 {"direct CP1252 -> UTF-8", "corvid-direct", "glibc-utf8"},
                 {"chain CP1252 -> MACINTOSH", "corvid-chain", "glibc-chain"}};
    for (const auto &pair : pairs) {
        const Figures *ours = find(all, pair.ours);
        const Figures *theirs = find(all, pair.theirs);
        // A pair is left out unless both of its subjects were measured.
        if (ours != nullptr && theirs != nullptr) {
            // These divide times, not rates: 2 us against glibc's 4 us prints 0.5x, so below 1
            // corvid is the faster.
            std::printf("  %-40s steady %8.1fx   first in process %6.2fx\n", pair.label, ours->steady / theirs->steady,
                        ours->first / theirs->first);
        }
    }
    return 0;
}

} // namespace corvid::bench
