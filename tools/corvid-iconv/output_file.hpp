// Where corvid-iconv writes its output, so that a failed run never loses a
// file: a regular file (or one that does not exist yet) is written through a
// temporary file beside it and renamed into place only when the run
// succeeds; anything else -- standard output, a device, a pipe, a terminal,
// or a link to one of them -- is written directly, as it cannot be
// replaced. A link to a regular file is written through to its target, so
// the link stays.
#pragma once

#include <memory>
#include <string>

#include "byte_streams.hpp"

namespace corvid::tool {

class OutputFile final : public ByteSink {
public:
    // How the output reaches its destination.
    enum class Kind {
        standardOutput,
        direct,       // a device, pipe or terminal, written as it goes
        replacingOld, // a temporary file renamed over an existing regular file
        creatingNew,  // a temporary file renamed to a name that did not exist
    };

    // No path: standard output. Null when the output cannot be prepared;
    // `error` says why.
    static std::unique_ptr<OutputFile> open(const std::string *path, std::string &error);
    ~OutputFile() override; // a temporary file not committed is removed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    bool write(const char *bytes, std::size_t count) override;
    std::string failureText() const override;

    // Completes the output: flushes, and puts a temporary file in place.
    // False when that fails; the destination is then as it was.
    bool commit();
    // Gives up the output: a temporary file is removed, so the destination
    // stays as it was. What was written directly stays written.
    void discard();

    Kind kind() const noexcept { return kind_; }

private:
    OutputFile(Kind kind, std::FILE *file, std::string temporaryPath, std::string finalPath) noexcept;
    void closeFile();

    Kind kind_;
    std::FILE *file_;
    std::string temporaryPath_; // empty unless written through a temporary file
    std::string finalPath_;
    int failure_ = 0;
};

// Whether writing to `outputPath` would destroy the file that standard
// input reads: both are the same regular file. False when the host cannot
// tell.
bool outputIsStandardInput(const std::string &outputPath);

// Whether writing to `outputPath` would destroy the named input: both are
// the same regular file.
bool outputIsInput(const std::string &outputPath, const std::string &inputPath);

} // namespace corvid::tool
