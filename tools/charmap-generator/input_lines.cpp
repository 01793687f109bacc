/*
 * Splits a data file into numbered lists of fields and forms the error messages that lead back to
 * a line by that number.
 */
#include "input_lines.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace charmapgen {

std::vector<InputLine> readDataLines(const std::filesystem::path &path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::vector<InputLine> lines;
    std::string text;
    int number = 0;
    while (std::getline(file, text)) {
        // Counted before comments and blank lines are dropped, so the number is the one an editor
        // shows.
        ++number;
        const std::size_t comment = text.find('#');
        if (comment != std::string::npos) {
            text.erase(comment);
        }
        InputLine line;
        line.number = number;
        line.indented = !text.empty() && (text[0] == ' ' || text[0] == '\t');
        // Extraction splits at any white space, a carriage return included, so files with CRLF
        // line ends give the same fields despite the binary mode.
        std::istringstream fields(text);
        for (std::string field; fields >> field;) {
            line.fields.push_back(field);
        }
        if (!line.fields.empty()) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

std::string where(const std::filesystem::path &path, const InputLine &line, const std::string &message) {
    return path.string() + ":" + std::to_string(line.number) + ": " + message;
}

} // namespace charmapgen
