// corvid_probe: runs library calls named on its command line, in order, and
// prints one line for each, so that a test can watch a process that has its
// own environment and its own first load of the UCS-2 alias file.
//
//   open TO FROM       -> "open ok" | "open fail ERR"
//   conv HEXIN SPACE   -> "conv RESULT ERR INLEFT OUTLEFT OUTHEX"  (HEXIN "-": empty, "null": null inbuf)
//   close              -> "close RESULT ERR"
//   ucs2 NAME          -> "ucs2 ANSWER ERR"
//   seterr N           sets the thread's error number (no output)
//   failalloc N        lets N allocations succeed and fails the next one (no output)
//   live               -> "live COUNT": platform heap blocks not yet released
//   err                -> "err ERR": the thread's error number as iconvError reports it
//   trace              from now on prints "step STEP SUBJECT" for every step an open reports
//   chdir DIR          makes DIR the working directory (no output; exit code 3 on failure)
//   fds                -> "fds COUNT": open file descriptors of the process (-1 where unknown)
//   setenv NAME VALUE  sets a variable in the process environment (no output), after
//                      the library took its copy
//   module PATH        -> "module absent" when the module at PATH is not loaded in
//                         this process, else "module loaded CALLS" (CALLS: what its
//                         export testModuleInstantiateCalls returns, "-" without one)
//   writefile PATH HEX -> "writefile ok" | "writefile fail" (HEX "-": empty file)
//   removefile PATH    -> "removefile ok" | "removefile fail"
//   ucs2race THREADS NAMES
//                      -> "ucs2race DISTINCT ANSWERS ALLOCATIONS": THREADS threads
//                         released together each ask isUcs2Name about the
//                         comma-separated NAMES; DISTINCT is how many different
//                         answer strings they got, ANSWERS the first thread's ("1"
//                         or "0" per name), ALLOCATIONS the platform heap
//                         allocations made meanwhile
//
// A name "null" is a null pointer; "hex:..." gives a name by its bytes.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "converters/conversion_calls.hpp"
#include "corvid/iconv.h"
#include "discovery/open_observer.hpp"
#include "discovery/ucs2_names.hpp"
#include "open/open_conversion.hpp"
#include "platform/fault_injection.hpp"
#include "platform/platform.hpp"
#include "live_blocks.hpp"

namespace {

std::string fromHex(const char *hex) {
    auto value = [](char digit) {
        return digit <= '9' ? digit - '0' : (digit | 0x20) - 'a' + 10;
    };
    std::string bytes;
    for (std::size_t i = 0; hex[i] != '\0' && hex[i + 1] != '\0'; i += 2) {
        bytes += static_cast<char>(value(hex[i]) * 16 + value(hex[i + 1]));
    }
    return bytes;
}

std::string toHex(const char *bytes, std::size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex = count == 0 ? "-" : "";
    for (std::size_t i = 0; i < count; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

struct Name {
    std::string text;
    bool null = false;
    const char *pointer() const { return null ? nullptr : text.c_str(); }
};

Name nameArgument(const char *argument) {
    if (std::strcmp(argument, "null") == 0) {
        return {"", true};
    }
    if (std::strncmp(argument, "hex:", 4) == 0) {
        return {fromHex(argument + 4), false};
    }
    return {argument, false};
}

// Whether the module at `path` is loaded, without loading it, and what its
// instantiate counter says.
std::string moduleState(const char *path) {
    using Counter = int (*)();
    Counter counter = nullptr;
#if defined(_WIN32)
    // Without an extension, GetModuleHandleA would look for PATH.dll; the
    // trailing "." asks for the name exactly, as the library's loader does.
    std::string name = path;
    if (!std::filesystem::path(name).has_extension()) {
        name += '.';
    }
    HMODULE module = GetModuleHandleA(name.c_str());
    if (module == nullptr) {
        return "absent";
    }
    counter = reinterpret_cast<Counter>(GetProcAddress(module, "testModuleInstantiateCalls"));
#else
    void *module = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (module == nullptr) {
        return "absent";
    }
    counter = reinterpret_cast<Counter>(dlsym(module, "testModuleInstantiateCalls"));
#endif
    return "loaded " + (counter != nullptr ? std::to_string(counter()) : std::string("-"));
}

bool writeFile(const char *path, const std::string &bytes) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::vector<std::string> commaSeparated(const std::string &list) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        items.push_back(list.substr(start, comma - start));
        if (comma == std::string::npos) {
            return items;
        }
        start = comma + 1;
    }
}

// All threads wait on one flag so that their first questions meet the
// first load of the alias text together.
std::string ucs2Race(unsigned threadCount, const std::vector<std::string> &names) {
    std::vector<std::string> answers(threadCount);
    std::atomic<unsigned> ready{0};
    std::atomic<bool> go{false};
    const long allocationsBefore = liveOutsideTheListCache();
    {
        std::vector<std::jthread> threads;
        for (unsigned t = 0; t < threadCount; ++t) {
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                while (!go.load()) {
                    std::this_thread::yield();
                }
                for (const auto &name : names) {
                    answers[t] += corvid::isUcs2Name(name) ? '1' : '0';
                }
            });
        }
        while (ready.load() < threadCount) {
            std::this_thread::yield();
        }
        go.store(true);
    }
    const long allocations = liveOutsideTheListCache() - allocationsBefore;
    const std::set<std::string> distinct(answers.begin(), answers.end());
    return std::to_string(distinct.size()) + " " + (answers.empty() ? "-" : answers.front()) + " " +
           std::to_string(allocations);
}

const char *stepName(corvid::OpenStep step) {
    using corvid::OpenStep;
    switch (step) {
    case OpenStep::conversionName: return "conversionName";
    case OpenStep::aliasKey: return "aliasKey";
    case OpenStep::searchDirectory: return "searchDirectory";
    case OpenStep::lengthRuleRefused: return "lengthRuleRefused";
    case OpenStep::moduleNotLoaded: return "moduleNotLoaded";
    case OpenStep::moduleNoEntry: return "moduleNoEntry";
    case OpenStep::moduleRefused: return "moduleRefused";
    case OpenStep::moduleFound: return "moduleFound";
    case OpenStep::aliasListMissing: return "aliasListMissing";
    case OpenStep::aliasNotListed: return "aliasNotListed";
    case OpenStep::aliasListed: return "aliasListed";
    case OpenStep::aliasPathTooLong: return "aliasPathTooLong";
    case OpenStep::modifierRefused: return "modifierRefused";
    case OpenStep::initFailed: return "initFailed";
    case OpenStep::tableMissing: return "tableMissing";
    case OpenStep::notATable: return "notATable";
    case OpenStep::tableRefused: return "tableRefused";
    case OpenStep::tableOpened: return "tableOpened";
    case OpenStep::searchExhausted: return "searchExhausted";
    case OpenStep::ucs2NoFallback: return "ucs2NoFallback";
    case OpenStep::universalFallback: return "universalFallback";
    case OpenStep::chainFirstHalf: return "chainFirstHalf";
    case OpenStep::chainSecondHalf: return "chainSecondHalf";
    case OpenStep::openSucceeded: return "openSucceeded";
    case OpenStep::openFailed: return "openFailed";
    }
    return "unknown";
}

class PrintingObserver final : public corvid::OpenObserver {
public:
    void observe(const corvid::OpenEvent &event) noexcept override {
        std::printf("step %s %.*s\n", stepName(event.step), static_cast<int>(event.subject.size()),
                    event.subject.data());
    }
};

// Descriptors open in this process, not counting the one the count itself uses.
long openDescriptorCount() {
#if defined(__linux__)
    std::error_code error;
    long count = 0;
    for (std::filesystem::directory_iterator entry("/proc/self/fd", error), end; !error && entry != end;
         entry.increment(error)) {
        ++count;
    }
    return error ? -1 : count - 1;
#elif defined(_WIN32)
    // The C runtime's descriptors, behind every FILE that fopen opens (the
    // handle count of GetProcessHandleCount is not kept by Wine). msvcrt has
    // at most 2048 and answers -1 for a descriptor that is not open, after
    // calling the invalid-parameter handler, which must not end the probe,
    // and setting errno, which must stay the script's.
    constexpr int runtimeDescriptorLimit = 2048;
    const int savedErrno = errno;
    const _invalid_parameter_handler previous =
        _set_invalid_parameter_handler([](const wchar_t *, const wchar_t *, const wchar_t *, unsigned, uintptr_t) {});
    long count = 0;
    for (int descriptor = 0; descriptor < runtimeDescriptorLimit; ++descriptor) {
        if (_get_osfhandle(descriptor) != -1) {
            ++count;
        }
    }
    _set_invalid_parameter_handler(previous);
    errno = savedErrno;
    return count;
#else
    return -1;
#endif
}

} // namespace

int main(int argc, char **argv) {
    // "live" answers the blocks of the whole script, from before its first open.
    corvid::platform::faults::countAllocations();
    IconvHandle handle = ICONV_INVALID_HANDLE;
    PrintingObserver printingObserver;
    for (int i = 1; i < argc; ++i) {
        const std::string command = argv[i];
        auto argument = [&]() -> const char * { return i + 1 < argc ? argv[++i] : ""; };
        if (command == "open") {
            const Name to = nameArgument(argument());
            const Name from = nameArgument(argument());
            handle = iconvOpen(to.pointer(), from.pointer());
            if (handle == ICONV_INVALID_HANDLE) {
                std::printf("open fail %d\n", iconvError());
            } else {
                std::printf("open ok\n");
            }
        } else if (command == "conv") {
            const std::string input = argument();
            const unsigned long space = std::strtoul(argument(), nullptr, 10);
            std::string bytes = input == "-" || input == "null" ? std::string() : fromHex(input.c_str());
            std::vector<char> output(space + 1);
            char *in = bytes.data();
            char *out = output.data();
            auto inLeft = static_cast<std::uint32_t>(bytes.size());
            auto outLeft = static_cast<std::uint32_t>(space);
            const std::int32_t result = iConv(handle, input == "null" ? nullptr : &in, &inLeft, &out, &outLeft);
            const int error = iconvError();
            std::printf("conv %d %d %u %u %s\n", result, error, inLeft, outLeft,
                        toHex(output.data(), static_cast<std::size_t>(out - output.data())).c_str());
        } else if (command == "close") {
            const std::int32_t result = iconvClose(handle);
            const int error = iconvError();
            handle = ICONV_INVALID_HANDLE;
            std::printf("close %d %d\n", result, error);
        } else if (command == "ucs2") {
            const Name name = nameArgument(argument());
            const bool answer = corvid::isUcs2Name(name.text);
            std::printf("ucs2 %d %d\n", answer ? 1 : 0, iconvError());
        } else if (command == "seterr") {
            corvid::platform::setThreadErrorNumber(std::atoi(argument()));
        } else if (command == "failalloc") {
            corvid::platform::faults::failAllocationAfter(std::atol(argument()));
        } else if (command == "failopen") {
            corvid::platform::faults::injectFileFault(corvid::platform::faults::FileFault::openFails, argument());
        } else if (command == "live") {
            std::printf("live %ld\n", liveOutsideTheListCache());
        } else if (command == "module") {
            std::printf("module %s\n", moduleState(argument()).c_str());
        } else if (command == "writefile") {
            const char *path = argument();
            const std::string hex = argument();
            const bool written = writeFile(path, hex == "-" ? std::string() : fromHex(hex.c_str()));
            std::printf("writefile %s\n", written ? "ok" : "fail");
        } else if (command == "removefile") {
            std::error_code failure;
            std::printf("removefile %s\n", std::filesystem::remove(argument(), failure) ? "ok" : "fail");
        } else if (command == "ucs2race") {
            const unsigned long threadCount = std::strtoul(argument(), nullptr, 10);
            const std::vector<std::string> names = commaSeparated(argument());
            std::printf("ucs2race %s\n", ucs2Race(static_cast<unsigned>(threadCount), names).c_str());
        } else if (command == "err") {
            std::printf("err %d\n", iconvError());
        } else if (command == "trace") {
            corvid::setOpenObserver(&printingObserver);
        } else if (command == "chdir") {
            std::error_code error;
            std::filesystem::current_path(argument(), error);
            if (error) {
                std::fprintf(stderr, "corvid_probe: chdir failed: %s\n", error.message().c_str());
                return 3;
            }
        } else if (command == "setenv") {
            const char *name = argument();
            const char *value = argument();
#if defined(_WIN32)
            _putenv_s(name, value);
#else
            ::setenv(name, value, 1);
#endif
        } else if (command == "fds") {
            std::printf("fds %ld\n", openDescriptorCount());
        } else {
            std::fprintf(stderr, "corvid_probe: unknown command %s\n", command.c_str());
            return 2;
        }
        std::fflush(stdout);
    }
    return 0;
}
