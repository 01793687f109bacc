// The charmap syntax (POSIX localedef, as glibc writes it):
//
//   <code_set_name> ISO-8859-1        header lines before "CHARMAP"
//   <comment_char> %                  default "#"
//   <escape_char> /                   default "\"
//   % alias LATIN1                    glibc's convention for alias names
//   CHARMAP
//   <U0041>     /x41   LATIN CAPITAL LETTER A
//   <U0000>..<U001F> /x00 <control>   a range: the last byte counts up
//   <NU>        /x00   <U0000> NULL   symbolic names: the UCS value in the
//                                     third field
//   END CHARMAP
//
// Bytes are written as escape + "x" and two hex digits, escape + "d" and
// decimal digits, or escape and octal digits. A few of Debian's files lack
// the CHARMAP line (EBCDIC-PT, MAC-CENTRALEUROPE), and EBCDIC-PT declares
// no escape character although it writes "/"; this parser then takes entry
// lines from the start and the escape character from the first entry.
#include "charmap.hpp"

#include <cctype>
#include <iterator>
#include <optional>

namespace charmapgen {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Splits off the first blank-separated field.
std::string_view nextField(std::string_view &rest) {
    rest = trim(rest);
    std::size_t end = 0;
    while (end < rest.size() && !isBlank(rest[end])) {
        ++end;
    }
    const std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end);
    return field;
}

int digitValue(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    return value < base ? value : -1;
}

// "/x41/x42" -> {0x41, 0x42}; nothing for anything else.
std::optional<std::vector<std::uint8_t>> parseBytes(std::string_view field, char escape) {
    std::vector<std::uint8_t> bytes;
    std::size_t i = 0;
    while (i < field.size()) {
        if (field[i] != escape || i + 1 >= field.size()) {
            return std::nullopt;
        }
        ++i;
        int base = 8;
        std::size_t maxDigits = 3;
        if (field[i] == 'x' || field[i] == 'X') {
            base = 16;
            maxDigits = 2;
            ++i;
        } else if (field[i] == 'd' || field[i] == 'D') {
            base = 10;
            ++i;
        }
        unsigned value = 0;
        std::size_t digits = 0;
        while (i < field.size() && digits < maxDigits && digitValue(field[i], base) >= 0) {
            value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digitValue(field[i], base));
            ++i;
            ++digits;
        }
        if (digits == 0 || value > 0xFF) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    if (bytes.empty()) {
        return std::nullopt;
    }
    return bytes;
}

// The symbols of "<U0041><U0300>" or "<NU>"; nothing when the text is not a
// run of <...> groups. The escape character makes the next one part of the
// name, so "</>'>" is the symbol >' (JIS_C6220-1969-JP writes such names).
std::optional<std::vector<std::string>> parseSymbols(std::string_view field, char escape) {
    std::vector<std::string> symbols;
    std::size_t i = 0;
    while (i < field.size()) {
        if (field[i] != '<') {
            return std::nullopt;
        }
        std::string symbol;
        ++i;
        while (i < field.size() && field[i] != '>') {
            if (field[i] == escape && i + 1 < field.size()) {
                ++i;
            }
            symbol += field[i];
            ++i;
        }
        if (i == field.size()) {
            return std::nullopt;
        }
        ++i; // the closing '>'
        symbols.push_back(std::move(symbol));
    }
    return symbols;
}

// "U00E9" -> 0xE9; "U0001F600" -> 0x1F600; nothing for a symbolic name.
std::optional<std::uint32_t> ucsValue(std::string_view symbol) {
    if ((symbol.size() != 5 && symbol.size() != 9) || symbol.front() != 'U') {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : symbol.substr(1)) {
        const int digit = digitValue(c, 16);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

std::vector<std::uint32_t> codePointsOf(const std::vector<std::string> &symbols) {
    std::vector<std::uint32_t> codePoints;
    for (const std::string &symbol : symbols) {
        const std::optional<std::uint32_t> value = ucsValue(symbol);
        if (!value) {
            return {};
        }
        codePoints.push_back(*value);
    }
    return codePoints;
}

class Parser {
public:
    Parser(std::string_view text, std::string fileName) : text_(text) { charmap_.fileName = std::move(fileName); }

    Charmap run() {
        const bool hasCharmapLine = findsLine("CHARMAP");
        inBody_ = !hasCharmapLine;
        std::size_t position = 0;
        while (position < text_.size() && !finished_) {
            std::size_t end = text_.find('\n', position);
            if (end == std::string_view::npos) {
                end = text_.size();
            }
            line(text_.substr(position, end - position));
            position = end + 1;
        }
        return std::move(charmap_);
    }

private:
    bool findsLine(std::string_view wanted) const {
        std::size_t position = 0;
        while (position < text_.size()) {
            std::size_t end = text_.find('\n', position);
            if (end == std::string_view::npos) {
                end = text_.size();
            }
            if (trim(text_.substr(position, end - position)) == wanted) {
                return true;
            }
            position = end + 1;
        }
        return false;
    }

    void line(std::string_view raw) {
        const std::string_view content = trim(raw);
        if (content.empty()) {
            return;
        }
        if (inBody_ && isOneWayMark(content)) {
            std::string_view rest = content.substr(oneWayMark.size() + 2);
            const std::size_t before = charmap_.entries.size();
            entry(nextField(rest), rest);
            charmap_.oneWayEntries.insert(charmap_.oneWayEntries.end(),
                                          std::make_move_iterator(charmap_.entries.begin() + static_cast<std::ptrdiff_t>(before)),
                                          std::make_move_iterator(charmap_.entries.end()));
            charmap_.entries.resize(before);
            return;
        }
        if (content.front() == commentChar_) {
            if (!inBody_ || !sawEntry_) {
                aliasComment(content.substr(1));
            }
            if (inBody_ && !finished_) {
                commentedSequence(content.substr(1));
            }
            return;
        }
        if (content == "CHARMAP") {
            inBody_ = true;
            return;
        }
        if (content == "END CHARMAP" || content.starts_with("WIDTH")) {
            finished_ = true;
            return;
        }
        std::string_view rest = content;
        const std::string_view keyword = nextField(rest);
        if (keyword == "<code_set_name>") {
            charmap_.codeSetName = std::string(nextField(rest));
        } else if (keyword == "<comment_char>") {
            commentChar_ = firstCharOf(nextField(rest), commentChar_);
        } else if (keyword == "<escape_char>") {
            escapeChar_ = firstCharOf(nextField(rest), escapeChar_);
            escapeDeclared_ = true;
        } else if (keyword == "<mb_cur_max>") {
            charmap_.mbCurMax = std::atoi(std::string(nextField(rest)).c_str());
        } else if (keyword == "<mb_cur_min>") {
            // Not needed: every sequence's length is known from its bytes.
        } else if (inBody_ && keyword.starts_with("<")) {
            entry(keyword, rest);
        }
    }

    static constexpr std::string_view oneWayMark = "IRREVERSIBLE";

    // "%IRREVERSIBLE%<U7E8A> /xed/x40 ...", with the comment character around the mark.
    bool isOneWayMark(std::string_view content) const {
        return content.size() > oneWayMark.size() + 2 && content.front() == commentChar_ &&
               content.substr(1, oneWayMark.size()) == oneWayMark && content[oneWayMark.size() + 1] == commentChar_;
    }

    static char firstCharOf(std::string_view field, char fallback) { return field.empty() ? fallback : field[0]; }

    void aliasComment(std::string_view text) {
        std::string_view rest = text;
        if (nextField(rest) == "alias") {
            const std::string_view alias = nextField(rest);
            if (!alias.empty()) {
                charmap_.aliases.emplace_back(alias);
            }
        }
    }

    void entry(std::string_view symbolField, std::string_view rest) {
        const std::string_view bytesField = nextField(rest);
        const std::string_view thirdField = nextField(rest);
        if (!escapeDeclared_ && !bytesField.empty() && (bytesField[0] == '/' || bytesField[0] == '\\')) {
            // EBCDIC-PT declares no escape character but writes glibc's "/".
            escapeChar_ = bytesField[0];
            escapeDeclared_ = true;
        }
        const std::optional<std::vector<std::uint8_t>> bytes = parseBytes(bytesField, escapeChar_);
        if (!bytes) {
            return;
        }
        sawEntry_ = true;
        // "<U0000>..<U001F>" (or with "..."); a ">.." inside a symbol would
        // have to be escaped.
        const std::size_t range = symbolField.find(">..");
        if (range != std::string_view::npos) {
            const std::size_t last = symbolField.find_first_not_of('.', range + 1);
            if (last != std::string_view::npos) {
                rangeEntry(symbolField.substr(0, range + 1), symbolField.substr(last), *bytes);
            }
            return;
        }
        CharmapEntry parsed{*bytes, {}};
        if (const auto symbols = parseSymbols(symbolField, escapeChar_)) {
            parsed.codePoints = codePointsOf(*symbols);
            if (parsed.codePoints.empty()) {
                // A symbolic name: the UCS value, if any, is the third field.
                if (const auto third = parseSymbols(thirdField, escapeChar_)) {
                    parsed.codePoints = codePointsOf(*third);
                }
            }
        }
        charmap_.entries.push_back(std::move(parsed));
    }

    void commentedSequence(std::string_view text) {
        std::string_view rest = trim(text);
        const std::string_view symbolField = nextField(rest);
        if (!symbolField.starts_with("<")) {
            return;
        }
        const std::optional<std::vector<std::uint8_t>> bytes = parseBytes(nextField(rest), escapeChar_);
        const auto symbols = parseSymbols(symbolField, escapeChar_);
        if (!bytes || !symbols) {
            return;
        }
        CharmapEntry parsed{*bytes, codePointsOf(*symbols)};
        if (parsed.codePoints.size() >= 2) {
            charmap_.commentedSequences.push_back(std::move(parsed));
        }
    }

    void rangeEntry(std::string_view first, std::string_view last, std::vector<std::uint8_t> bytes) {
        const auto firstSymbols = parseSymbols(first, escapeChar_);
        const auto lastSymbols = parseSymbols(last, escapeChar_);
        if (!firstSymbols || !lastSymbols || firstSymbols->size() != 1 || lastSymbols->size() != 1) {
            return;
        }
        const std::optional<std::uint32_t> from = ucsValue(firstSymbols->front());
        const std::optional<std::uint32_t> to = ucsValue(lastSymbols->front());
        if (!from || !to || *to < *from) {
            return;
        }
        for (std::uint32_t codePoint = *from; codePoint <= *to; ++codePoint) {
            charmap_.entries.push_back({bytes, {codePoint}});
            if (!nextSequence(bytes)) {
                break;
            }
        }
    }

    // The sequence after `bytes`: the last byte counts up, except that a
    // four-byte sequence of GB18030's form (digits 0x30..0x39 in its second
    // and fourth bytes) counts as GB18030 does, the fourth byte carrying
    // into the third (0x81..0xFE), the third into the second, the second
    // into the first. False when nothing follows.
    static bool nextSequence(std::vector<std::uint8_t> &bytes) {
        const bool gb18030Form = bytes.size() == 4 && bytes[1] >= 0x30 && bytes[1] <= 0x39 && bytes[3] >= 0x30 &&
                                 bytes[3] <= 0x39;
        if (!gb18030Form) {
            if (bytes.back() == 0xFF) {
                return false;
            }
            ++bytes.back();
            return true;
        }
        for (std::size_t i = 4; i-- > 0;) {
            const bool digit = i % 2 == 1;
            const std::uint8_t last = digit ? 0x39 : 0xFE;
            if (bytes[i] < last) {
                ++bytes[i];
                return true;
            }
            bytes[i] = digit ? 0x30 : 0x81;
        }
        return false;
    }

    std::string_view text_;
    Charmap charmap_;
    char commentChar_ = '#';
    char escapeChar_ = '\\';
    bool escapeDeclared_ = false;
    bool inBody_ = false;
    bool sawEntry_ = false;
    bool finished_ = false;
};

} // namespace

Charmap parseCharmap(std::string_view text, std::string fileName) { return Parser(text, std::move(fileName)).run(); }

bool isSingleByte(const Charmap &charmap) {
    if (charmap.mbCurMax != 1 || charmap.entries.empty()) {
        return false;
    }
    for (const CharmapEntry &entry : charmap.entries) {
        if (entry.bytes.size() != 1) {
            return false;
        }
    }
    return true;
}

} // namespace charmapgen
