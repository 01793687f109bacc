// Where the tool's bytes come from and go to: files or the standard streams
// (output_file.hpp writes the output).
// The conversion loop sees only these two interfaces, so its tests can feed
// it from memory.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace corvid::tool {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills `buffer` as far as the input goes; fewer than `capacity` bytes
    // only at the end of the input or on a failure.
    virtual std::size_t read(char *buffer, std::size_t capacity) = 0;
    virtual bool failed() const = 0;
    virtual std::string failureText() const = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // False when not all bytes could be written; failureText() says why.
    virtual bool write(const char *bytes, std::size_t count) = 0;
    virtual std::string failureText() const = 0;
};

class FileSource final : public ByteSource {
public:
    // "-" is standard input. Null when the file cannot be opened or is a
    // directory; `error` says why.
    static std::unique_ptr<FileSource> open(const std::string &path, std::string &error);
    ~FileSource() override;
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;

    std::size_t read(char *buffer, std::size_t capacity) override;
    bool failed() const override { return failure_ != 0; }
    std::string failureText() const override;

private:
    FileSource(std::FILE *file, bool owned) noexcept : file_(file), owned_(owned) {}
    std::FILE *file_;
    bool owned_;
    int failure_ = 0; // errno of the failed read
};

// The C library's text for an errno value.
std::string systemErrorText(int errorNumber);

} // namespace corvid::tool
