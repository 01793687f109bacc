// Tests that need an environment of their own (LOCPATH, a first load of the
// UCS-2 alias file) run in a fresh copy of the test executable: the parent
// test builds the locale tree and runs the child, which runs one named test
// in-process with full access to the library's internals.
#pragma once

#include <optional>
#include <string>

#include "support/process.hpp"

namespace corvid::test {

// True inside a child started by expectChildPasses.
bool inChildProcess();

// Runs the test `testName` ("Suite.Name") of this executable in a child
// process with LOCPATH set to `locpath` (nothing: unset), and expects it to
// run and pass.
void expectChildPasses(const std::string &testName, const std::optional<std::string> &locpath,
                       EnvironmentChanges extra = {});

} // namespace corvid::test

// Opens a child-only test body: outside a child the test is skipped.
#define CORVID_CHILD_ONLY()                                                                                    \
    if (!::corvid::test::inChildProcess()) GTEST_SKIP() << "runs inside a child process started by its parent test"
