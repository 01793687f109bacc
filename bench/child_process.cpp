/*
 * Starts a child process with a changed copy of this environment, waits for it and returns its
 * exit code and, when asked, its output. runChild copies the argument and environment strings,
 * then lists pointers into the copies for posix_spawn, so the copies must stay put until the spawn
 * is done. The other two functions find executables to start.
 */
#include "child_process.hpp"

#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "failure.hpp"

extern char **environ;

namespace corvid::bench {
namespace {

std::vector<std::string> environmentWith(const EnvironmentChanges &changes) {
    std::vector<std::string> entries;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const auto &[name, value] : changes) {
            // The equals sign is part of the comparison: a change to PATH compares five
            // characters, "PATH=", and so leaves an entry such as PATHS=x alone.
            replaced = replaced || text.compare(0, name.size() + 1, name + "=") == 0;
        }
        if (!replaced) {
            entries.push_back(text);
        }
    }
    for (const auto &[name, value] : changes) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

// The result points into `texts` and ends with the null that posix_spawn needs; adding to `texts`
// or destroying it would leave the pointers dangling.
std::vector<char *> pointersTo(std::vector<std::string> &texts) {
    std::vector<char *> pointers;
    for (std::string &text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildResult runChild(const std::vector<std::string> &arguments, const EnvironmentChanges &changes, bool captureOutput) {
    std::vector<std::string> argumentTexts = arguments;
    std::vector<std::string> environmentTexts = environmentWith(changes);
    std::vector<char *> argv = pointersTo(argumentTexts);
    std::vector<char *> envp = pointersTo(environmentTexts);

    int pipeEnds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (captureOutput) {
        if (pipe(pipeEnds) != 0) {
            fail("cannot make a pipe");
        }
        // The child performs these actions in the order they are added, so the write end becomes
        // standard output before the pipe's own descriptors are closed.
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    }
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        fail("cannot start " + arguments[0] + ": " + std::strerror(spawned));
    }
    ChildResult result;
    if (captureOutput) {
        // While this process still holds a write end, read would never report the end of the
        // output.
        close(pipeEnds[1]);
        char block[4096];
        ssize_t got = 0;
        // Draining comes before waitpid: a child that fills the pipe blocks until someone reads,
        // and the two would wait for each other.
        while ((got = read(pipeEnds[0], block, sizeof block)) > 0) {
            result.output.append(block, static_cast<std::size_t>(got));
        }
        close(pipeEnds[0]);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        fail("lost the child process " + arguments[0]);
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string ownExecutable(const char *argv0) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        return self.string();
    }
    return std::filesystem::absolute(argv0).string();
}

std::optional<std::string> findOnPath(const std::string &program) {
    const char *path = std::getenv("PATH");
    // An unset PATH takes this default; one that is set but empty skips the loop and finds
    // nothing.
    std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string directory(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        // An empty entry stands for the current directory: with ":/bin", ./program is tried first.
        const std::string candidate = (directory.empty() ? "." : directory) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace corvid::bench
