/*
 * Locale sources become a map from one 16-bit character to its spellings, in a single pass that
 * descends into included files. Each file is first split into logical lines; these then lose
 * comments and outer blanks and are handled as section markers, includes or entries. One result
 * and one set of open files are shared through the whole recursion. Reading order matters, because
 * the first usable definition of a character is kept: roots given earlier, and lines placed before
 * an include, take precedence.
 */
#include "translit_source.hpp"

#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>

namespace translitgen {
namespace {

struct FileSyntax {
    char comment = '%';
    char escape = '/';
};

// The logical lines of a locale source: a line that ends in the escape
// character goes on in the next one.
std::vector<std::string> logicalLines(const std::filesystem::path &path, FileSyntax &syntax) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::vector<std::string> lines;
    std::string line;
    std::string pending;
    while (std::getline(file, line)) {
        // The carriage return goes first, or the escape test below would see it instead of the
        // last real character.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind("comment_char ", 0) == 0 && line.size() > 13) {
            syntax.comment = line[13];
        } else if (line.rfind("escape_char ", 0) == 0 && line.size() > 12) {
            syntax.escape = line[12];
        }
        // A comment line never continues, even when it ends in the escape character, so it cannot
        // swallow the entry after it.
        if (!line.empty() && line.back() == syntax.escape && line.front() != syntax.comment) {
            pending += line.substr(0, line.size() - 1);
            continue;
        }
        lines.push_back(pending + line);
        pending.clear();
    }
    // A file whose last line ends in the escape character still yields the text gathered so far.
    if (!pending.empty()) {
        lines.push_back(pending);
    }
    return lines;
}

// The text of a line before its comment, a comment character inside
// quotes being no comment.
std::string_view withoutComment(std::string_view line, char comment) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == comment && !quoted) {
            return line.substr(0, i);
        }
    }
    return line;
}

// "<U00E9>" at `at`: the code point, and `at` moved past it.
std::optional<std::uint32_t> readSymbol(std::string_view text, std::size_t &at) {
    // `at` moves only on success. It must not exceed the text's size, since substr throws beyond
    // that; at the very end the result is simply null.
    if (text.substr(at, 2) != "<U") {
        return std::nullopt;
    }
    const std::size_t close = text.find('>', at);
    if (close == std::string_view::npos || close == at + 2) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (std::size_t i = at + 2; i < close; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        // Testing the value before it is multiplied keeps it within 32 bits however many digits
        // follow. The result can still exceed 0x10FFFF by one digit, so callers check their own
        // upper limit. For "<U00E9>" the last step is 14 * 16 + 9 = 233.
        if (digit < 0 || value > 0x10FFFF) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    at = close + 1;
    return value;
}

// One spelling: "<U0045><U0055>" or a quoted run of symbols and plain
// ASCII characters. Null when it holds a character outside the BMP or
// cannot be read.
std::optional<Spelling> readSpelling(std::string_view text) {
    Spelling spelling;
    std::size_t at = 0;
    // Plain characters are accepted only inside quotes. Empty text and a bare pair of quotes both
    // give an empty spelling, which is a valid result and differs from null.
    const bool quoted = !text.empty() && text.front() == '"';
    if (quoted) {
        if (text.size() < 2 || text.back() != '"') {
            return std::nullopt;
        }
        text = text.substr(1, text.size() - 2);
    }
    while (at < text.size()) {
        if (text[at] == '<') {
            const std::optional<std::uint32_t> symbol = readSymbol(text, at);
            if (!symbol || *symbol > 0xFFFF) {
                return std::nullopt;
            }
            spelling += static_cast<char16_t>(*symbol);
        } else if (quoted && static_cast<unsigned char>(text[at]) < 0x80) {
            spelling += static_cast<char16_t>(text[at++]);
        } else {
            return std::nullopt;
        }
    }
    return spelling;
}

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Splits at ";" outside quotes.
std::vector<std::string_view> alternatives(std::string_view text) {
    // There is always at least one part, and empty parts are kept. The parts are views into the
    // caller's text, so that text must outlive them.
    std::vector<std::string_view> parts;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            quoted = !quoted;
        } else if (text[i] == ';' && !quoted) {
            parts.push_back(trimmed(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    parts.push_back(trimmed(text.substr(start)));
    return parts;
}

class Reader {
public:
    Reader(std::filesystem::path directory, Transliterations &result) : directory_(std::move(directory)), result_(result) {}

    void read(const std::string &name) {
        // The set holds just the files on the current include path. A file reached twice by
        // separate routes is therefore read and listed twice, and only a file that includes
        // itself, directly or through others, throws.
        if (!open_.insert(name).second) {
            throw std::runtime_error("include cycle through " + name);
        }
        result_.filesRead.push_back(name);
        FileSyntax syntax;
        bool inSection = false;
        // The whole file is split before the loop body runs, so `syntax` already holds the file's
        // final comment character for every line, including those above its declaration.
        for (const std::string &rawLine : logicalLines(directory_ / name, syntax)) {
            const std::string_view line = trimmed(withoutComment(rawLine, syntax.comment));
            if (line == "translit_start") {
                inSection = true;
            } else if (line == "translit_end") {
                inSection = false;
            } else if (inSection && line.rfind("include ", 0) == 0) {
                // The included file starts outside any section, so it needs its own translit_start
                // for its entries to count.
                include(line.substr(8));
            } else if (inSection && line.rfind("<U", 0) == 0) {
                entry(line);
            }
        }
        open_.erase(name);
    }

private:
    // include "translit_compat";""  (the second string names a repertoire, unused)
    void include(std::string_view arguments) {
        const std::size_t open = arguments.find('"');
        const std::size_t close = open == std::string_view::npos ? open : arguments.find('"', open + 1);
        if (close == std::string_view::npos) {
            throw std::runtime_error("unreadable include: " + std::string(arguments));
        }
        read(std::string(arguments.substr(open + 1, close - open - 1)));
    }

    void entry(std::string_view line) {
        std::size_t at = 0;
        const std::optional<std::uint32_t> key = readSymbol(line, at);
        if (!key || *key > 0xFFFF || at >= line.size() || (line[at] != ' ' && line[at] != '\t')) {
            ++result_.linesSkipped; // outside the BMP, or a sequence of characters as the key
            return;
        }
        std::vector<Spelling> spellings;
        for (const std::string_view part : alternatives(trimmed(line.substr(at)))) {
            // An unreadable spelling is dropped alone and the others keep their order; the line
            // counts as skipped only when none remains. It then leaves the key free for a later
            // definition.
            if (std::optional<Spelling> spelling = readSpelling(part)) {
                spellings.push_back(std::move(*spelling));
            }
        }
        if (spellings.empty()) {
            ++result_.linesSkipped;
            return;
        }
        result_.entries.emplace(static_cast<std::uint16_t>(*key), std::move(spellings)); // the first one stays
    }

    std::filesystem::path directory_;
    Transliterations &result_;
    std::set<std::string> open_;
};

} // namespace

Transliterations readTransliterations(const std::filesystem::path &directory, const std::vector<std::string> &roots) {
    Transliterations result;
    Reader reader(directory, result);
    for (const std::string &root : roots) {
        reader.read(root);
    }
    return result;
}

} // namespace translitgen
