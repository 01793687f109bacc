/*
 * Turns a list of probe commands into one child run and returns its exit code with its output
 * split into lines.
 */
#include "support/probe_client.hpp"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace corvid::test {

ProbeRun runProbe(const std::vector<std::string> &commands, const std::optional<std::string> &locpath,
                  EnvironmentChanges extra) {
    const char *probe = std::getenv("CORVID_PROBE");
    if (probe == nullptr) {
        throw std::runtime_error("CORVID_PROBE is not set: run the tests through ctest");
    }
    // Assigned last, so locpath wins over a LOCPATH entry already in extra.
    extra["LOCPATH"] = locpath;
    const ProcessResult process = runProcess(probe, commands, extra);
    ProbeRun run;
    run.exitCode = process.exitCode;
    std::istringstream lines(process.output);
    for (std::string line; std::getline(lines, line);) {
        // Text-mode output on Windows ends lines with CR LF, and getline removes only the LF.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        run.lines.push_back(line);
    }
    return run;
}

} // namespace corvid::test
