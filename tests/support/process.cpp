/*
 * Starts a child with a changed copy of this process's environment, captures its standard output
 * through a pipe and waits for its exit code. The two versions of runProcess, one for Windows and
 * one for POSIX, share childEnvironment and follow the same order: create the pipe, start the
 * child, close the parent's write end, read to the end, then wait. Failure to create the pipe or
 * start the child throws; a child that runs and fails is reported through its exit code.
 */
#include "support/process.hpp"

#include <cstring>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char **environ;
#endif

namespace corvid::test {
namespace {

// Copies the entries whose names are not in changes, then appends the changes that hold a value. A
// variable mapped to nothing is thus dropped in the first pass and not added back.
std::vector<std::string> childEnvironment(const EnvironmentChanges &changes) {
    std::vector<std::string> entries;
#if defined(_WIN32)
    char *strings = GetEnvironmentStringsA();
    // The Windows block is a run of zero-terminated strings ended by an empty one.
    for (const char *entry = strings; *entry != '\0'; entry += std::strlen(entry) + 1) {
        entries.emplace_back(entry);
    }
    FreeEnvironmentStringsA(strings);
#else
    for (char **entry = environ; *entry != nullptr; ++entry) {
        entries.emplace_back(*entry);
    }
#endif
    std::vector<std::string> result;
    for (const auto &entry : entries) {
        // The search for "=" starts at index 1 because Windows keeps entries such as "=C:=C:\dir",
        // whose name is "=C:"; from index 0 the name would come out empty.
        const std::string name = entry.substr(0, entry.find('=', 1));
        bool replaced = false;
        for (const auto &[changed, value] : changes) {
#if defined(_WIN32)
            // Windows variable names ignore case, so a change to "Path" must replace "PATH"
            // instead of leaving both.
            replaced = replaced || _stricmp(changed.c_str(), name.c_str()) == 0;
#else
            replaced = replaced || changed == name;
#endif
        }
        if (!replaced) {
            result.push_back(entry);
        }
    }
    for (const auto &[name, value] : changes) {
        if (value) {
            result.push_back(name + "=" + *value);
        }
    }
    return result;
}

} // namespace

#if defined(_WIN32)

namespace {
// Quotes one argument so that the child's C runtime splits the command line back into the same
// text. Backslashes are held back until the next character shows whether they need doubling, since
// they are special only in front of a quote.
std::string quoted(const std::string &argument) {
    std::string text = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Doubles the pending backslashes and adds one to escape the quote itself: one
            // backslash before a quote becomes three.
            text.append(backslashes * 2 + 1, '\\');
        } else {
            text.append(backslashes, '\\');
        }
        backslashes = 0;
        text += c;
    }
    // Trailing backslashes stand before the closing quote, so they are doubled to keep it from
    // being escaped.
    text.append(backslashes * 2, '\\');
    return text + "\"";
}
} // namespace

ProcessResult runProcess(const std::string &program, const std::vector<std::string> &arguments,
                         const EnvironmentChanges &changes) {
    std::string commandLine = quoted(program);
    for (const auto &argument : arguments) {
        commandLine += " " + quoted(argument);
    }
    std::string block;
    for (const auto &entry : childEnvironment(changes)) {
        block += entry;
        block += '\0';
    }
    // An additional zero byte ends the environment block.
    block += '\0';

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        throw std::runtime_error("CreatePipe failed");
    }
    // Both pipe ends were created inheritable; the child needs only the write end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, block.data(), nullptr,
                        &startup, &process)) {
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        throw std::runtime_error("CreateProcess failed for " + program);
    }
    // ReadFile sees the end of the pipe only when no write handle is left, so with this copy open
    // the loop below would never finish.
    CloseHandle(writeEnd);
    ProcessResult result;
    char chunk[4096];
    DWORD got = 0;
    // Reading comes before waiting: a child that fills the pipe blocks until someone reads, and
    // would never exit.
    while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        result.output.append(chunk, got);
    }
    CloseHandle(readEnd);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    result.exitCode = static_cast<int>(exitCode);
    return result;
}

#else

ProcessResult runProcess(const std::string &program, const std::vector<std::string> &arguments,
                         const EnvironmentChanges &changes) {
    // Must outlive the posix_spawn call, because envp holds pointers into these strings.
    const std::vector<std::string> environment = childEnvironment(changes);
    std::vector<char *> envp;
    for (const auto &entry : environment) {
        envp.push_back(const_cast<char *>(entry.c_str()));
    }
    envp.push_back(nullptr);
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const auto &argument : arguments) {
        argv.push_back(const_cast<char *>(argument.c_str()));
    }
    argv.push_back(nullptr);

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in this order in the child: standard output becomes a duplicate of the write
    // end before both original descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // As long as the parent holds a write end, read never reports the end of the output.
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        throw std::runtime_error("cannot start " + program);
    }
    ProcessResult result;
    char chunk[4096];
    for (ssize_t got; (got = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) {
        result.output.append(chunk, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal gives 128 plus the signal number, as in shells: signal 9 gives
    // 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

#endif

} // namespace corvid::test
