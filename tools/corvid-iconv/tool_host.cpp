#include "tool_host.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
extern char **environ;
#endif

namespace corvid::tool {

#if defined(_WIN32)
namespace {

// One argument as the C runtime's command-line parser reads it back: in
// double quotes, with a backslash before each quote inside and the
// backslashes that precede a quote (or the closing quote) doubled.
std::string quotedArgument(std::string_view argument) {
    std::string text = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        text.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, '\\');
    return text + "\"";
}

} // namespace
#endif

void useBinaryMode(std::FILE *stream) noexcept {
#if defined(_WIN32)
    _setmode(_fileno(stream), _O_BINARY);
#else
    (void)stream;
#endif
}

bool environmentHasLocpath() {
#if defined(_WIN32)
    // Windows matches variable names in any letter case itself.
    return std::getenv("LOCPATH") != nullptr;
#else
    constexpr std::string_view name = "LOCPATH";
    for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (text.size() <= name.size() || text[name.size()] != '=') {
            continue;
        }
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) {
            const char byte = text[i];
            same = (byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte) == name[i];
        }
        if (same) {
            return true;
        }
    }
    return false;
#endif
}

std::optional<std::filesystem::path> executablePath() {
#if defined(_WIN32)
    char buffer[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    if (length == 0 || length >= sizeof buffer) {
        return std::nullopt;
    }
    return std::filesystem::path(std::string(buffer, length));
#elif defined(__linux__)
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::nullopt;
    }
    return path;
#else
    return std::nullopt;
#endif
}

void restartWithLocpath(const std::filesystem::path &executable, const std::string &value, char **argv,
                        std::string &error) {
#if defined(_WIN32)
    if (_putenv_s("LOCPATH", value.c_str()) != 0) {
        error = "cannot set LOCPATH";
        return;
    }
    const std::string program = executable.string();
    // _spawnv joins the arguments with blanks as they are: each one is
    // quoted here so that the child reads the same arguments back.
    std::vector<std::string> quoted;
    for (char **argument = argv; *argument != nullptr; ++argument) {
        quoted.push_back(quotedArgument(*argument));
    }
    std::vector<const char *> arguments;
    for (const std::string &argument : quoted) {
        arguments.push_back(argument.c_str());
    }
    arguments.push_back(nullptr);
    const intptr_t status = _spawnv(_P_WAIT, program.c_str(), arguments.data());
    if (status == -1) {
        error = std::strerror(errno);
        return;
    }
    std::fflush(stdout);
    std::exit(static_cast<int>(status));
#else
    if (::setenv("LOCPATH", value.c_str(), 1) != 0) {
        error = std::strerror(errno);
        return;
    }
    ::execv(executable.c_str(), argv);
    error = std::strerror(errno);
    ::unsetenv("LOCPATH");
#endif
}

} // namespace corvid::tool
