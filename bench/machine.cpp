/*
 * Reads the CPU model from /proc/cpuinfo and asks the system and the C and C++ libraries for the
 * rest; a failed CPU or system lookup yields a placeholder text.
 */
#include "machine.hpp"

#include <fstream>
#include <gnu/libc-version.h>
#include <sys/utsname.h>
#include <thread>

namespace corvid::bench {

std::string cpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            // Keeps the text after the colon without its leading spaces.
            const std::size_t colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(line.find_first_not_of(' ', colon + 1));
        }
    }
    return "unknown CPU";
}

// Zero when the library cannot tell.
unsigned logicalCpus() { return std::thread::hardware_concurrency(); }

std::string operatingSystem() {
    utsname name{};
    if (uname(&name) != 0) {
        return "unknown system";
    }
    return std::string(name.sysname) + " " + name.release + " " + name.machine;
}

std::string glibcVersion() { return gnu_get_libc_version(); }

} // namespace corvid::bench
