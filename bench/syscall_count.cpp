/*
 * Counts the system calls of each phase of a probe run by cutting its strace output at marker
 * writes. countSyscalls runs this same program under strace with --syscall-probe; runSyscallProbe
 * is the sequence it expects there, five marks around four phases. Each trace line goes through
 * callName, and the number of markers seen so far decides which phase its call belongs to. The
 * number and order of marks in the probe must therefore match the phase array and the final check
 * for five.
 */
#include "syscall_count.hpp"

#include <algorithm>
#include <fstream>
#include <unistd.h>
#include <vector>

#include "child_process.hpp"

namespace corvid::bench {
namespace {

constexpr std::string_view markerText = "corvid-bench-mark";

void mark() {
    // Fails with EBADF; only the trace sees it.
    [[maybe_unused]] const ssize_t ignored = write(-1, markerText.data(), markerText.size());
}

// A trace line: "PID name(args) = result", or a line that is no call of its
// own ("<... name resumed>", "+++ exited", "--- SIGCHLD").
std::optional<std::string> callName(const std::string &line) {
    // Skips the process id: "1234 openat(AT_FDCWD" gives start 5 and the name "openat". A
    // "resumed" line is dropped because its call was already counted on the "unfinished" line.
    std::size_t start = line.find_first_not_of("0123456789 ");
    if (start == std::string::npos || line.compare(start, 3, "+++") == 0 || line.compare(start, 3, "---") == 0 ||
        line.compare(start, 4, "<...") == 0) {
        return std::nullopt;
    }
    const std::size_t parenthesis = line.find('(', start);
    if (parenthesis == std::string::npos) {
        return std::nullopt;
    }
    return line.substr(start, parenthesis - start);
}

} // namespace

int runSyscallProbe(const OpenSubject &subject) {
    mark();
    void *first = subject.open();
    mark();
    subject.close(first);
    mark();
    void *second = subject.open();
    mark();
    subject.close(second);
    mark();
    return 0;
}

std::optional<SyscallCounts> countSyscalls(const std::string &strace, const std::string &self,
                                           const OpenSubject &subject, const std::filesystem::path &scratch) {
    const std::filesystem::path tracePath = scratch / (std::string("trace-") + subject.key + ".txt");
    const ChildResult child =
        runChild({strace, "-f", "-qq", "-o", tracePath.string(), self, "--syscall-probe", subject.key}, {}, true);
    std::ifstream trace(tracePath);
    if (child.exitCode != 0 || !trace) {
        return std::nullopt;
    }
    PhaseCalls phases[4];
    int markersSeen = 0;
    std::string line;
    while (std::getline(trace, line)) {
        const std::optional<std::string> name = callName(line);
        if (!name) {
            continue;
        }
        // A write made by the subject itself lacks the marker text and is counted like other
        // calls.
        if (*name == "write" && line.find(markerText) != std::string::npos) {
            ++markersSeen;
            continue;
        }
        // Calls before the first marker (process start) and after the fifth (exit) belong to no
        // phase.
        if (markersSeen >= 1 && markersSeen <= 4) {
            PhaseCalls &phase = phases[markersSeen - 1];
            ++phase.total;
            ++phase.byName[*name];
        }
    }
    // With any other number of markers the phases would be shifted or incomplete.
    if (markersSeen != 5) {
        return std::nullopt;
    }
    return SyscallCounts{phases[0], phases[1], phases[2], phases[3]};
}

std::string describe(const PhaseCalls &calls) {
    std::vector<std::pair<std::string, int>> entries(calls.byName.begin(), calls.byName.end());
    // Equal counts keep the map's alphabetical order: close 1, openat 3, read 1 becomes "openat 3,
    // close 1, read 1".
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    std::string text;
    for (const auto &[name, count] : entries) {
        text += (text.empty() ? "" : ", ") + name + " " + std::to_string(count);
    }
    return text.empty() ? "none" : text;
}

} // namespace corvid::bench
