// open-cost: what one open and close costs, in the steady state and as the
// first open of a process, for the kinds of open that applications meet
// most, with glibc's cached iconv_open and iconv_close beside them.
//
//   corvid_open_cost                   the figures of every case
//   corvid_open_cost --make-trees DIR  only writes the locale trees into DIR
//                                      (count-syscalls.sh traces opens in them)
//   corvid_open_cost --opens CASE K    K opens and closes of CASE, nothing else,
//                                      with LOCPATH set by the caller
//
// The library copies the environment when it is loaded, so every case runs
// in a child process started with its own LOCPATH.
#include <iconv.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "corvid/iconv.h"
#include "table_file_bytes.hpp"

extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ---- The cases ---------------------------------------------------------------

enum class Library { corvid, glibc, none };

struct OpenCase {
    const char *name;
    const char *what;
    const char *tocode;
    const char *fromcode;
    Library library;
    const char *tree; // the search directory, under the trees' root; null when LOCPATH plays no part
};

constexpr OpenCase cases[] = {
    {"table", "(a) table, first directory, no module alias list", "ISO8859-15", "ISO8859-1", Library::corvid,
     "table"},
    {"table-list", "(b) table, first directory, module alias list of 2,000 entries", "ISO8859-15", "ISO8859-1",
     Library::corvid, "table-list"},
    {"table-bundled-list", "(b') table, first directory, the bundled module alias list", "ISO8859-15",
     "ISO8859-1", Library::corvid, "table-bundled-list"},
    {"module", "(c) module by name (examples/module/upper_module.c)", "UPPER", "ASCII", Library::corvid, "module"},
    {"glibc", "glibc iconv_open ISO-8859-1 -> ISO-8859-15", "ISO-8859-15", "ISO-8859-1", Library::glibc, nullptr},
    // What a system call costs on this machine, for scale: an open that
    // makes k of them cannot cost less than k of these.
    {"syscall", "one system call (getppid), for scale", nullptr, nullptr, Library::none, nullptr},
};

const OpenCase *findCase(std::string_view name) {
    for (const OpenCase &c : cases) {
        if (name == c.name) {
            return &c;
        }
    }
    return nullptr;
}

// One open and close; false when the open failed.
bool openAndClose(const OpenCase &c) {
    if (c.library == Library::none) {
        return syscall(SYS_getppid) > 0;
    }
    if (c.library == Library::glibc) {
        const iconv_t cd = iconv_open(c.tocode, c.fromcode);
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            return false;
        }
        iconv_close(cd);
        return true;
    }
    const IconvHandle cd = iconvOpen(c.tocode, c.fromcode);
    if (cd == ICONV_INVALID_HANDLE) {
        return false;
    }
    iconvClose(cd);
    return true;
}

// ---- The locale trees ------------------------------------------------------------

void writeFile(const fs::path &path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string identityTable() {
    corvid::tablefile::Fields identity;
    for (unsigned i = 0; i < 256; ++i) {
        identity.map[i] = static_cast<std::uint8_t>(i);
    }
    return corvid::tablefile::bytesOf(identity);
}

// A list shaped like the generated one: a comment per codeset, then every
// spelling of it with every UCS-2 name in both directions, in file order
// (not sorted), none of them the key of an ISO8859-1 to ISO8859-15 open.
std::string moduleAliasList(int entries) {
    static constexpr const char *ucsNames[] = {"UCS-2", "UCS-2LE", "UNICODELITTLE"};
    std::string text = "# Module alias list of the open-cost measurement\n#\n# KEY VALUE\n";
    int written = 0;
    for (int codeset = 0; written < entries; ++codeset) {
        text += "\n# codeset " + std::to_string(codeset) + "\n";
        for (int spelling = 0; spelling < 2 && written < entries; ++spelling) {
            const std::string name = (spelling == 0 ? "CP" : "WINDOWS-") + std::to_string(1000 + codeset);
            for (const char *ucs : ucsNames) {
                for (int direction = 0; direction < 2 && written < entries; ++direction, ++written) {
                    text += direction == 0 ? name + "_" + ucs : std::string(ucs) + "_" + name;
                    text += " singlebyte\n";
                }
            }
        }
    }
    return text;
}

// The UCS-2 alias file of the bundled data, shortened to its tokens.
constexpr std::string_view ucsAliases = "# UCS-2 names\nUCS-2LE\nucs-2le\nUNICODELITTLE\nunicodelittle\n";

void makeTrees(const fs::path &root) {
    const std::string table = identityTable();
    for (const char *tree : {"table", "table-list", "table-bundled-list"}) {
        writeFile(root / tree / "iconvTab" / "ISO8859-1_ISO8859-15", table);
        writeFile(root / tree / "uconvTab" / "ucs.als", ucsAliases);
    }
    writeFile(root / "table-list" / "iconv" / "iconv.lst", moduleAliasList(2000));
    const fs::path bundledList = fs::path(CORVID_OPEN_COST_BUNDLED_LOCALE) / "iconv" / "iconv.lst";
    if (fs::exists(bundledList)) {
        fs::create_directories(root / "table-bundled-list" / "iconv");
        fs::copy_file(bundledList, root / "table-bundled-list" / "iconv" / "iconv.lst",
                      fs::copy_options::overwrite_existing);
    }
    writeFile(root / "module" / "uconvTab" / "ucs.als", ucsAliases);
    fs::create_directories(root / "module" / "iconv");
    fs::copy_file(CORVID_OPEN_COST_MODULE, root / "module" / "iconv" / "ASCII_UPPER",
                  fs::copy_options::overwrite_existing);
}

// ---- Child side: the measurements ------------------------------------------------------

double nanosecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

double threadCpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// Steady state: after a warm-up, 31 rounds of about 10 ms each. Prints the
// median and the fastest round in ns per open and close, and the fastest
// round's CPU time (user and system) of this thread: on a busy machine the
// wall clock also counts the time other processes held the processor.
int measureSteadyState(const OpenCase &c) {
    for (int i = 0; i < 1000; ++i) {
        if (!openAndClose(c)) {
            std::fprintf(stderr, "%s: the open failed\n", c.name);
            return 1;
        }
    }
    long iterations = 16;
    for (;;) {
        const Clock::time_point start = Clock::now();
        for (long i = 0; i < iterations; ++i) {
            openAndClose(c);
        }
        if (nanosecondsSince(start) > 10e6) {
            break;
        }
        iterations *= 2;
    }
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int round = 0; round < 31; ++round) {
        const double cpuStart = threadCpuNanoseconds();
        const Clock::time_point start = Clock::now();
        for (long i = 0; i < iterations; ++i) {
            openAndClose(c);
        }
        wall.push_back(nanosecondsSince(start) / static_cast<double>(iterations));
        cpu.push_back((threadCpuNanoseconds() - cpuStart) / static_cast<double>(iterations));
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("%.0f %.0f %.0f\n", wall[wall.size() / 2], wall.front(), cpu.front());
    return 0;
}

// The first open and close of this process, in ns.
int measureFirstOpen(const OpenCase &c) {
    const Clock::time_point start = Clock::now();
    const bool opened = openAndClose(c);
    const double elapsed = nanosecondsSince(start);
    if (!opened) {
        std::fprintf(stderr, "%s: the open failed\n", c.name);
        return 1;
    }
    std::printf("%.0f\n", elapsed);
    return 0;
}

int runOpens(const OpenCase &c, long count) {
    for (long i = 0; i < count; ++i) {
        if (!openAndClose(c)) {
            std::fprintf(stderr, "%s: the open failed\n", c.name);
            return 1;
        }
    }
    return 0;
}

// ---- Parent side ---------------------------------------------------------------------

// Runs this program again with `arguments` and LOCPATH set to `locpath`
// (removed when empty); gives what it printed, or nothing when it failed.
std::string runSelf(const std::vector<std::string> &arguments, const std::string &locpath) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> environment;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "LOCPATH=", 8) != 0) {
            environment.emplace_back(*entry);
        }
    }
    if (!locpath.empty()) {
        environment.push_back("LOCPATH=" + locpath);
    }
    std::vector<char *> argv{const_cast<char *>(self.c_str())};
    for (const std::string &argument : arguments) {
        argv.push_back(const_cast<char *>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (std::string &entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    if (spawned != 0) {
        return {};
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? output : std::string();
}

std::string locpathOf(const OpenCase &c, const fs::path &root) {
    return c.tree != nullptr ? (root / c.tree).string() : std::string();
}

int report(const fs::path &root) {
    std::printf("%-60s %10s %10s %10s %12s\n", "open and close, ns", "median", "fastest", "CPU", "first open");
    double glibcSteady = 0;
    double systemCall = 0;
    std::vector<std::pair<const OpenCase *, double>> steady;
    for (const OpenCase &c : cases) {
        if (std::string_view(c.name) == "table-bundled-list" && !fs::exists(root / c.tree / "iconv" / "iconv.lst")) {
            std::printf("%-60s (no bundled locale data in this build)\n", c.what);
            continue;
        }
        const std::string locpath = locpathOf(c, root);
        const std::string figures = runSelf({"--steady", c.name}, locpath);
        double median = 0;
        double fastest = 0;
        double cpu = 0;
        if (std::sscanf(figures.c_str(), "%lf %lf %lf", &median, &fastest, &cpu) != 3) {
            std::printf("%-60s failed\n", c.what);
            continue;
        }
        // The first open varies with the page cache and the loader: the
        // median of several fresh processes.
        std::vector<double> firsts;
        for (int run = 0; run < 15; ++run) {
            const std::string first = runSelf({"--first", c.name}, locpath);
            if (!first.empty()) {
                firsts.push_back(std::strtod(first.c_str(), nullptr));
            }
        }
        std::sort(firsts.begin(), firsts.end());
        const double firstMedian = firsts.empty() ? 0 : firsts[firsts.size() / 2];
        std::printf("%-60s %10.0f %10.0f %10.0f %12.0f\n", c.what, median, fastest, cpu, firstMedian);
        if (c.library == Library::glibc) {
            glibcSteady = cpu;
        } else if (c.library == Library::none) {
            systemCall = cpu;
        } else {
            steady.emplace_back(&c, cpu);
        }
    }
    if (glibcSteady > 0 && systemCall > 0) {
        std::printf("\nsteady state (CPU time of the fastest round) as a multiple of\n"
                    "%-22s %14s %14s\n", "", "glibc's open", "system calls");
        for (const auto &[c, cpu] : steady) {
            std::printf("  %-20s %13.1fx %14.1f\n", c->name, cpu / glibcSteady, cpu / systemCall);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (arguments.size() == 2 && arguments[0] == "--make-trees") {
        makeTrees(arguments[1]);
        return 0;
    }
    if (arguments.size() >= 2) {
        const OpenCase *c = findCase(arguments[1]);
        if (c == nullptr) {
            std::fprintf(stderr, "unknown case %.*s\n", static_cast<int>(arguments[1].size()), arguments[1].data());
            return 2;
        }
        if (arguments[0] == "--steady" && arguments.size() == 2) {
            return measureSteadyState(*c);
        }
        if (arguments[0] == "--first" && arguments.size() == 2) {
            return measureFirstOpen(*c);
        }
        if (arguments[0] == "--opens" && arguments.size() == 3) {
            return runOpens(*c, std::strtol(std::string(arguments[2]).c_str(), nullptr, 10));
        }
    }
    if (!arguments.empty()) {
        std::fprintf(stderr, "usage: %s [--make-trees DIR | --opens CASE COUNT]\n", argv[0]);
        return 2;
    }
    char rootTemplate[] = "/tmp/corvid-open-cost-XXXXXX";
    if (mkdtemp(rootTemplate) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = rootTemplate;
    makeTrees(root);
    const int status = report(root);
    fs::remove_all(root);
    return status;
}
