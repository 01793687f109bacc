// corvid-iconv: converts files from one codeset to another through the
// library's four exported functions.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "bundled_locale.hpp"
#include "byte_streams.hpp"
#include "conversion_messages.hpp"
#include "corvid/iconv.h"
#include "error_words.hpp"
#include "explain_open.hpp"
#include "list_codesets.hpp"
#include "list_search_path.hpp"
#include "options.hpp"
#include "stream_conversion.hpp"

#ifndef CORVID_TOOL_VERSION
#error "CORVID_TOOL_VERSION must carry the project version"
#endif

namespace corvid::tool {
namespace {

constexpr int exitConverted = 0;
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

// Closes the conversion on every way out of convertFiles.
struct OpenConversion {
    IconvHandle handle = ICONV_INVALID_HANDLE;
    ~OpenConversion() {
        if (handle != ICONV_INVALID_HANDLE) {
            iconvClose(handle);
        }
    }
};

// Creating the output would empty an input before it is read.
const std::string *inputAlsoOutput(const ToolOptions &options) {
    if (!options.outputPath) {
        return nullptr;
    }
    for (const std::string &input : options.inputs) {
        std::error_code error;
        if (input != "-" && std::filesystem::equivalent(input, *options.outputPath, error)) {
            return &input;
        }
    }
    return nullptr;
}

int convertFiles(const ToolOptions &options) {
    OpenConversion conversion;
    conversion.handle = iconvOpen(options.toCode->c_str(), options.fromCode->c_str());
    if (conversion.handle == ICONV_INVALID_HANDLE) {
        const std::int32_t errorNumber = iconvError();
        std::fprintf(stderr, "corvid-iconv: cannot convert from %s to %s: %s\n", options.fromCode->c_str(),
                     options.toCode->c_str(), errorWords(errorNumber).c_str());
        return exitFailed;
    }
    if (const std::string *input = inputAlsoOutput(options)) {
        std::fprintf(stderr, "corvid-iconv: %s is both input and output; write the output to another file\n",
                     input->c_str());
        return exitFailed;
    }
    // The output is created only once the conversion is known to exist.
    std::string error;
    const std::unique_ptr<FileSink> sink =
        FileSink::open(options.outputPath ? &*options.outputPath : nullptr, error);
    if (!sink) {
        std::fprintf(stderr, "corvid-iconv: cannot create %s: %s\n", options.outputPath->c_str(), error.c_str());
        return exitFailed;
    }
    const std::string outputName = options.outputPath ? *options.outputPath : "standard output";

    ConversionSettings settings;
    settings.skipInvalid = options.skipInvalid;
    StreamConverter converter(conversion.handle, *sink, settings);
    const std::vector<std::string> standardInputOnly{"-"};
    const std::vector<std::string> &inputs = options.inputs.empty() ? standardInputOnly : options.inputs;
    for (const std::string &input : inputs) {
        const std::unique_ptr<FileSource> source = FileSource::open(input, error);
        if (!source) {
            std::fprintf(stderr, "corvid-iconv: cannot open %s: %s\n", input.c_str(), error.c_str());
            sink->finish();
            return exitFailed;
        }
        const StreamResult result = converter.convert(*source);
        if (result.outcome != StreamOutcome::converted) {
            const std::string message =
                describeFailure(result, input == "-" ? "standard input" : input, outputName, *source, *sink);
            std::fprintf(stderr, "corvid-iconv: %s\n", message.c_str());
            sink->finish();
            return exitFailed;
        }
    }
    if (!sink->finish()) {
        std::fprintf(stderr, "corvid-iconv: cannot write to %s: %s\n", outputName.c_str(),
                     sink->failureText().c_str());
        return exitFailed;
    }
    if (converter.skippedBytes() > 0) {
        std::fprintf(stderr, "corvid-iconv: %s\n", describeSkipped(converter.skippedBytes()).c_str());
        return exitFailed;
    }
    return exitConverted;
}

int run(int argc, char **argv) {
    const ParsedCommandLine parsed =
        parseCommandLine(std::span<const char *const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)));
    if (!parsed.options) {
        std::fprintf(stderr, "corvid-iconv: %s\nTry 'corvid-iconv --help' for more information.\n",
                     parsed.error.c_str());
        return exitUsage;
    }
    const ToolOptions &options = *parsed.options;
    switch (options.mode) {
    case ToolMode::help:
        std::fputs(usageText().c_str(), stdout);
        return exitConverted;
    case ToolMode::version:
        std::fputs("corvid-iconv (corvid iconv) " CORVID_TOOL_VERSION "\n", stdout);
        return exitConverted;
    case ToolMode::list:
        listCodesets(stdout);
        return exitConverted;
    case ToolMode::listSearchPath:
        listSearchPath(stdout);
        return exitConverted;
    case ToolMode::explain:
        return explainOpen(*options.toCode, *options.fromCode, stdout) ? exitConverted : exitFailed;
    case ToolMode::convert:
        break;
    }
    return convertFiles(options);
}

} // namespace
} // namespace corvid::tool

int main(int argc, char **argv) {
    corvid::tool::useBundledLocaleWhenUnset(argv);
    try {
        return corvid::tool::run(argc, argv);
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "corvid-iconv: %s\n", failure.what());
    }
    return 1;
}
