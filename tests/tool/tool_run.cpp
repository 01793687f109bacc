/*
 * Runs the tool as a child process and collects its exit code, output and errors. runTool builds
 * the environment and argument arrays, redirects the three standard streams to files, waits for
 * the child and then reads the captures back. Because the output goes to files rather than pipes,
 * a long output cannot block the child while the parent waits.
 */
#include "tool_run.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "support/locale_tree.hpp"

extern char **environ;

namespace corvid::test {
namespace {

// Compares the first eight bytes with ASCII letters raised to upper case, so locpath=/x matches,
// while LOCPATHS=/x does not: its eighth byte is S.
bool isLocpathEntry(const std::string &entry) {
    constexpr std::string_view name = "LOCPATH=";
    if (entry.size() < name.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char byte = entry[i];
        if ((byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte) != name[i]) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> childEnvironment(const ToolInvocation &invocation) {
    std::vector<std::string> entries;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        // A name set in extraEnvironment is dropped here so that the child does not get it twice.
        if (!isLocpathEntry(text) && invocation.extraEnvironment.count(name) == 0) {
            entries.push_back(text);
        }
    }
    if (invocation.locpath) {
        entries.push_back("LOCPATH=" + *invocation.locpath);
    }
    for (const auto &[name, value] : invocation.extraEnvironment) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

} // namespace

std::filesystem::path toolExecutable() { return CORVID_TOOL; }

std::string readFileBytes(const std::filesystem::path &path) {
    // Opening at the end makes tellg the size, so this needs a seekable file. One that cannot be
    // opened reads as empty.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return {};
    }
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void writeFileBytes(const std::filesystem::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

ToolRun runTool(const ToolInvocation &invocation) {
    const LocaleTree captures;
    const std::filesystem::path outputPath = invocation.standardOutput.value_or(captures.root() / "stdout");
    const std::filesystem::path errorPath = captures.root() / "stderr";
    const std::string inputPath = invocation.standardInput ? invocation.standardInput->string() : "/dev/null";
    const std::string program = invocation.program.empty() ? toolExecutable().string() : invocation.program.string();

    const std::vector<std::string> environment = childEnvironment(invocation);
    std::vector<char *> envp;
    for (const auto &entry : environment) {
        // The arrays point into environment, program and invocation, which must stay unchanged
        // until posix_spawn returns.
        envp.push_back(const_cast<char *>(entry.c_str()));
    }
    envp.push_back(nullptr);
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const auto &argument : invocation.arguments) {
        argv.push_back(const_cast<char *>(argument.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inputPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t child = 0;
    // posix_spawn searches no PATH and returns an error number instead of setting errno.
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + program);
    }
    int status = 0;
    waitpid(child, &status, 0);

    ToolRun run;
    // A death by signal is mapped above 128, as shells do: SIGABRT, 6, gives 134 and so cannot
    // pass for the tool's own 0 or 1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // With a caller's own output file, run.output stays empty.
    if (!invocation.standardOutput) {
        run.output = readFileBytes(outputPath);
    }
    run.errors = readFileBytes(errorPath);
    return run;
}

} // namespace corvid::test
