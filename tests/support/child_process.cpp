/*
 * Runs a single GoogleTest test again in a new process of the same executable, with a changed
 * environment, and checks that it passed there. The marker variable lets the test tell the child
 * from the parent.
 */
#include "support/child_process.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace corvid::test {
namespace {

constexpr const char *childMarker = "CORVID_TEST_CHILD";

std::string currentExecutable() {
#if defined(_WIN32)
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, length);
#else
    return std::filesystem::read_symlink("/proc/self/exe").string();
#endif
}

} // namespace

// Only the marker's presence counts, not its value.
bool inChildProcess() { return std::getenv(childMarker) != nullptr; }

void expectChildPasses(const std::string &testName, const std::optional<std::string> &locpath,
                       EnvironmentChanges extra) {
    extra["LOCPATH"] = locpath;
    extra[childMarker] = "1";
    const ProcessResult child = runProcess(currentExecutable(), {"--gtest_filter=" + testName}, extra);
    // CORVID_SHOW_CHILD_OUTPUT=1 passes on what the child printed, figures included.
    if (std::getenv("CORVID_SHOW_CHILD_OUTPUT") != nullptr) {
        std::fputs(child.output.c_str(), stdout);
    }
    EXPECT_EQ(child.exitCode, 0) << child.output;
    // GoogleTest also exits with 0 when the filter matches nothing or the test is skipped, so the
    // exit code alone would not show that the test ran.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos)
        << "the child did not run " << testName << ":\n"
        << child.output;
}

} // namespace corvid::test
