/*
 * Turns the program's arguments into a ParsedCommandLine that holds either the options of one run
 * or an error text. A parser object walks the arguments once, sorting them into file names, long
 * options and clusters of short ones. Both option forms end in one shared step that stores the
 * setting, so a long option behaves as its one-letter counterpart. The mode is settled only after
 * the walk, because it depends on which flags occurred together and not on their order. The first
 * error ends the walk and is returned in place of the options.
 */
#include "options.hpp"

#include "codeset_request.hpp"
#include "codeset_names.hpp"

#include <string_view>

namespace corvid::tool {
namespace {

// "-t ASCII//TRANSLIT", as glibc's iconv takes it: the suffixes become the
// library's modifier, ASCII@translit; a name without "/" stays as it is.
std::string withSuffixesAsModifier(std::string_view target) {
    if (target.find('/') == std::string_view::npos) {
        return std::string(target);
    }
    const corvid::posix::CodesetRequest request = corvid::posix::readCodesetRequest(target);
    if (!request.usable) {
        return std::string(target); // the open refuses the separator
    }
    return request.name + corvid::posix::encoderModifier(request);
}


// Long options that take a value accept "--name=value" and "--name value".
struct LongOption {
    // Without the leading dashes, which parse() removes before the lookup.
    std::string_view name;
    char shortName; // the short option it stands for
    bool takesValue;
};

// The letter is what apply() switches on. 'x' exists only for that purpose: parseShortCluster()
// does not accept it, so "--explain" works while "-x" is an unknown option.
constexpr LongOption longOptions[] = {
    {"from-code", 'f', true}, {"to-code", 't', true}, {"output", 'o', true}, {"list", 'l', false},
    {"help", 'h', false},     {"version", 'V', false}, {"explain", 'x', false},
};

// Good for one parse() only: that call resets index_, but options_ and error_ keep what an earlier
// call left in them.
class CommandLineParser {
public:
    explicit CommandLineParser(std::span<const char *const> arguments) : arguments_(arguments) {}

    ParsedCommandLine parse() {
        bool explain = false;
        bool list = false;
        bool onlyFilesFollow = false;
        // nextArgument() also advances index_, so a value taken by an option is not visited again
        // as a file name or an option.
        for (index_ = 0; index_ < arguments_.size() && error_.empty(); ++index_) {
            const std::string_view argument = arguments_[index_];
            // The tests for "-" and for an empty argument come before front(), which needs at
            // least one character. After "--" everything is a file name, so in "-- -c --" both
            // "-c" and the second "--" are inputs.
            if (onlyFilesFollow || argument == "-" || argument.empty() || argument.front() != '-') {
                options_.inputs.emplace_back(argument);
            } else if (argument == "--") {
                onlyFilesFollow = true;
            } else if (argument.starts_with("--")) {
                parseLong(argument.substr(2), explain, list);
            } else {
                parseShortCluster(argument.substr(1), explain, list);
            }
        }
        // Errors are looked at before the mode, so "-h --bogus" reports the unknown option and not
        // the help.
        if (!error_.empty()) {
            return {std::nullopt, error_};
        }
        // Help, version and the two list modes return before the check for -f and -t, as they
        // convert nothing.
        if (options_.mode == ToolMode::help || options_.mode == ToolMode::version) {
            return {options_, {}};
        }
        if (list) {
            options_.mode = explain ? ToolMode::listSearchPath : ToolMode::list;
            return {options_, {}};
        }
        if (!options_.fromCode || !options_.toCode) {
            return {std::nullopt, "both -f FROM and -t TO are required"};
        }
        // Only reached without -l, so --explain here concerns a single conversion, which reads no
        // input and writes no output file.
        if (explain) {
            if (!options_.inputs.empty() || options_.outputPath || options_.skipInvalid) {
                return {std::nullopt, "--explain takes only -f and -t"};
            }
            options_.mode = ToolMode::explain;
        }
        return {options_, {}};
    }

private:
    void parseLong(std::string_view body, bool &explain, bool &list) {
        // The first "=" splits name and value: "to-code=A=B" gives the value "A=B". Without one,
        // equals is npos and substr() yields the whole body as the name.
        const std::size_t equals = body.find('=');
        const std::string_view name = body.substr(0, equals);
        for (const LongOption &option : longOptions) {
            // Names must match in full; a shortened "--from" falls through to the unknown option
            // error.
            if (option.name != name) {
                continue;
            }
            if (!option.takesValue) {
                if (equals != std::string_view::npos) {
                    error_ = "option --" + std::string(name) + " takes no value";
                    return;
                }
                apply(option.shortName, {}, explain, list);
                return;
            }
            // "--output=" passes an empty value on and does not reach for the next argument.
            if (equals != std::string_view::npos) {
                apply(option.shortName, body.substr(equals + 1), explain, list);
            } else if (const auto value = nextArgument()) {
                apply(option.shortName, *value, explain, list);
            } else {
                error_ = "option --" + std::string(name) + " needs a value";
            }
            return;
        }
        error_ = "unknown option --" + std::string(name);
    }

    // "-c", "-fUTF-8", "-f UTF-8", "-cl": flags may share one argument; an
    // option with a value takes the rest of it, or the next argument.
    void parseShortCluster(std::string_view cluster, bool &explain, bool &list) {
        for (std::size_t i = 0; i < cluster.size() && error_.empty(); ++i) {
            const char name = cluster[i];
            // In "-cfUTF-8" the c is applied first, then f takes "UTF-8" and the cluster ends. In
            // "-fc" the c is the value of f, not a flag. An "=" is not special here: "-f=X" gives
            // "=X".
            if (name == 'f' || name == 't' || name == 'o') {
                const std::string_view rest = cluster.substr(i + 1);
                if (!rest.empty()) {
                    apply(name, rest, explain, list);
                } else if (const auto value = nextArgument()) {
                    apply(name, *value, explain, list);
                } else {
                    error_ = std::string("option -") + name + " needs a value";
                }
                return;
            }
            if (name == 'c' || name == 'l' || name == 'h' || name == '?' || name == 'V') {
                // apply() has no case for '?' and would silently ignore it.
                apply(name == '?' ? 'h' : name, {}, explain, list);
            } else {
                error_ = std::string("unknown option -") + name;
            }
        }
    }

    // Takes the argument whatever it looks like: "-o -c" names an output file "-c", and "-f --"
    // uses "--" as the codeset.
    std::optional<std::string_view> nextArgument() {
        if (index_ + 1 >= arguments_.size()) {
            return std::nullopt;
        }
        return std::string_view(arguments_[++index_]);
    }

    // explain and list are parse()'s local flags, passed by reference because neither fixes the
    // mode alone. A repeated -f, -t or -o overwrites the earlier value.
    void apply(char name, std::string_view value, bool &explain, bool &list) {
        switch (name) {
        case 'f':
            // The source name is kept as typed; only the target has its suffixes rewritten.
            options_.fromCode = std::string(value);
            break;
        case 't':
            options_.toCode = withSuffixesAsModifier(value);
            break;
        case 'o':
            options_.outputPath = std::string(value);
            break;
        case 'c':
            options_.skipInvalid = true;
            break;
        case 'l':
            list = true;
            break;
        case 'x':
            explain = true;
            break;
        case 'h':
            // --help wins over --version, and both over everything else.
            options_.mode = ToolMode::help;
            break;
        case 'V':
            if (options_.mode != ToolMode::help) {
                options_.mode = ToolMode::version;
            }
            break;
        default:
            break;
        }
    }

    // Only views the caller's strings, which must outlive parse(). The result holds copies and
    // does not depend on them.
    std::span<const char *const> arguments_;
    std::size_t index_ = 0;
    ToolOptions options_;
    // Empty means no error so far; a text here stops both the argument loop and the cluster loop.
    std::string error_;
};

} // namespace

ParsedCommandLine parseCommandLine(std::span<const char *const> arguments) {
    return CommandLineParser(arguments).parse();
}

// Written by hand, not built from longOptions, so a new option has to be added in both places.
// "-?" is accepted as "-h" but not listed.
std::string usageText() {
    return "Usage: corvid-iconv -f FROM -t TO [-c] [-o OUTPUT] [FILE...]\n"
           "       corvid-iconv --explain -f FROM -t TO\n"
           "       corvid-iconv -l [--explain]\n"
           "\n"
           "Converts the FILEs (standard input when there are none, or for \"-\")\n"
           "from the codeset FROM to the codeset TO and writes the result to\n"
           "standard output.\n"
           "\n"
           "  -f, --from-code=FROM  the codeset of the input\n"
           "  -t, --to-code=TO      the codeset of the output; TO may carry a\n"
           "                        modifier, as in \"ISO8859-15@x\"\n"
           "  -c                    leave out bytes that cannot be converted\n"
           "                        (the exit status is still 1)\n"
           "  -o, --output=OUTPUT   write to OUTPUT instead of standard output\n"
           "  -l, --list            list every codeset the search path offers, one a\n"
           "                        line, with all of its names\n"
           "      --explain         show every path the open of FROM to TO tries,\n"
           "                        what it found there and which converter it chose;\n"
           "                        with -l, each directory's modules, tables and aliases\n"
           "  -h, --help            show this help\n"
           "  -V, --version         show the version\n"
           "\n"
           "Converters are looked up in the directories of LOCPATH (separated by\n"
           "\";\"), then in the default locale directory. When LOCPATH is not set,\n"
           "a corvid-iconv run from its build tree uses the build's own locale data.\n"
           "\n"
           "Exit status: 0 when everything was converted, 1 when a conversion is\n"
           "not available or some input could not be converted, read or written,\n"
           "2 for a command line that cannot be used.\n";
}

} // namespace corvid::tool
