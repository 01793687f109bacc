// corvid-iconv: converts files from one codeset to another through the
// library's four exported functions.
#include <cstdio>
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
#include "output_file.hpp"
#include "stream_conversion.hpp"

#ifndef CORVID_TOOL_VERSION
#error "CORVID_TOOL_VERSION must carry the project version"
#endif

namespace corvid::tool {
namespace {

// 2 is kept for a command line that was not understood; 1 covers the failures after that,
// including a run that wrote its output but left bytes out.
constexpr int exitConverted = 0;
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

// Closes the conversion on every way out of convertFiles.
struct OpenConversion {
    // Stays invalid when iconvOpen fails, and the destructor then closes nothing.
    IconvHandle handle = ICONV_INVALID_HANDLE;
    ~OpenConversion() {
        if (handle != ICONV_INVALID_HANDLE) {
            iconvClose(handle);
        }
    }
};

// The input an output of -o would destroy: the same regular file, named
// or on standard input.
const std::string *inputAlsoOutput(const ToolOptions &options, const std::vector<std::string> &inputs) {
    // Without -o the output is standard output, and no comparison is made.
    if (!options.outputPath) {
        return nullptr;
    }
    for (const std::string &input : inputs) {
        const bool same = input == "-" ? outputIsStandardInput(*options.outputPath)
                                       : outputIsInput(*options.outputPath, input);
        if (same) {
            // Points into the caller's list, so it is good as long as that vector lives.
            return &input;
        }
    }
    return nullptr;
}

// After a failed run: what became of the file named by -o.
void sayWhatBecameOfTheOutput(const OutputFile &output, const std::string &outputName) {
    switch (output.kind()) {
    case OutputFile::Kind::replacingOld:
        std::fprintf(stderr, "corvid-iconv: %s left as it was\n", outputName.c_str());
        break;
    case OutputFile::Kind::creatingNew:
        std::fprintf(stderr, "corvid-iconv: %s not created\n", outputName.c_str());
        break;
    case OutputFile::Kind::standardOutput:
    case OutputFile::Kind::direct:
        break;
    }
}

int convertFiles(const ToolOptions &options) {
    // Declared ahead of the converter, which works with the handle, so that the conversion is
    // closed after the converter is gone.
    OpenConversion conversion;
    conversion.handle = iconvOpen(options.toCode->c_str(), options.fromCode->c_str());
    if (conversion.handle == ICONV_INVALID_HANDLE) {
        const std::int32_t errorNumber = iconvError();
        std::fprintf(stderr, "corvid-iconv: cannot convert from %s to %s: %s\n", options.fromCode->c_str(),
                     options.toCode->c_str(), errorWords(errorNumber).c_str());
        return exitFailed;
    }
    const std::vector<std::string> standardInputOnly{"-"};
    // Both branches are const vectors, so the reference binds to one of them without a copy;
    // standardInputOnly therefore has to live as long as inputs is used.
    const std::vector<std::string> &inputs = options.inputs.empty() ? standardInputOnly : options.inputs;
    // Looks at all the inputs before the first is opened and before OutputFile::open, so a refused
    // run has not touched the file.
    if (const std::string *input = inputAlsoOutput(options, inputs)) {
        std::fprintf(stderr, "corvid-iconv: %s is both input and output; write the output to another file\n",
                     *input == "-" ? "standard input" : input->c_str());
        return exitFailed;
    }
    const std::string outputName = options.outputPath ? *options.outputPath : "standard output";

    ConversionSettings settings;
    settings.skipInvalid = options.skipInvalid;
    // The output is prepared only once an input is open: a run that can
    // read nothing leaves it alone.
    std::unique_ptr<OutputFile> output;
    // Built together with the output and kept for all the inputs, so that skippedBytes() can be
    // asked once after the last. It is declared after the output it writes to and so is destroyed
    // before it.
    std::unique_ptr<StreamConverter> converter;
    bool anInputMissing = false;
    for (const std::string &input : inputs) {
        std::string error;
        const std::unique_ptr<FileSource> source = FileSource::open(input, error);
        if (!source) {
            // As iconv(1) does: say so, convert the others, and fail in the end.
            std::fprintf(stderr, "corvid-iconv: cannot open %s: %s\n", input.c_str(), error.c_str());
            anInputMissing = true;
            continue;
        }
        if (!output) {
            output = OutputFile::open(options.outputPath ? &*options.outputPath : nullptr, error);
            if (!output) {
                std::fprintf(stderr, "corvid-iconv: cannot create %s: %s\n", outputName.c_str(), error.c_str());
                return exitFailed;
            }
            converter = std::make_unique<StreamConverter>(conversion.handle, *output, settings);
        }
        const StreamResult result = converter->convert(*source);
        // Unlike an input that cannot be opened, a failed conversion ends the run. With inputs a,
        // b and c and a failure in b, c is not read, and discard() is called although a went
        // through.
        if (result.outcome != StreamOutcome::converted) {
            const std::string message =
                describeFailure(result, input == "-" ? "standard input" : input, outputName, *source, *output);
            std::fprintf(stderr, "corvid-iconv: %s\n", message.c_str());
            output->discard();
            sayWhatBecameOfTheOutput(*output, outputName);
            return exitFailed;
        }
    }
    if (!output) {
        return exitFailed; // no input could be opened
    }
    // Comes after the last input, so nothing is committed when one of them failed to convert.
    // Inputs that could not be opened do not prevent it. Past the check above the converter is set
    // too, since both are made in the same step.
    if (!output->commit()) {
        std::fprintf(stderr, "corvid-iconv: cannot write to %s: %s\n", outputName.c_str(),
                     output->failureText().c_str());
        sayWhatBecameOfTheOutput(*output, outputName);
        return exitFailed;
    }
    // The output is already committed at this point: bytes left out change the exit status to 1
    // and add a message, but they do not take the result back.
    if (converter->skippedBytes() > 0) {
        std::fprintf(stderr, "corvid-iconv: %s\n", describeSkipped(converter->skippedBytes()).c_str());
        return exitFailed;
    }
    // The missing inputs were reported in the loop, so only the status is left to tell of them.
    return anInputMissing ? exitFailed : exitConverted;
}

int run(int argc, char **argv) {
    // Leaves out the program name, so an argc of 3 gives a span of two arguments. An argc of 0
    // gives an empty span instead of a count that wraps around.
    const ParsedCommandLine parsed =
        parseCommandLine(std::span<const char *const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)));
    if (!parsed.options) {
        std::fprintf(stderr, "corvid-iconv: %s\nTry 'corvid-iconv --help' for more information.\n",
                     parsed.error.c_str());
        return exitUsage;
    }
    // Refers into parsed, which lives until run() returns.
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
        // Both codes are dereferenced without a test, here and in convertFiles, so
        // parseCommandLine must have set them for these two modes.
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
        // Catches what the modes let through, such as std::bad_alloc while a text is built. The
        // stack is unwound by then, so OpenConversion has closed its handle.
        std::fprintf(stderr, "corvid-iconv: %s\n", failure.what());
    }
    // The same status as exitFailed.
    return 1;
}
