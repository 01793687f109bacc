/*
 * Builds pseudo-random UTF-8 text in a chosen script. Both public functions call one generator,
 * which cuts the script's character list into single characters and then appends words, separators
 * and pieces of ASCII until the length is reached. They differ only in the flag that decides how
 * often and how much ASCII goes in. The random engine is local and seeded from the argument, so no
 * state is carried from one call to the next.
 */
#include "cjk_texts.hpp"

#include <iterator>
#include <random>
#include <string_view>

namespace corvid::bench {
namespace {

// Common characters of each script (UTF-8), and the punctuation between words.
constexpr std::string_view japanese =
    "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
    "アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモラリルレロン"
    "日本語文字列変換試験東京大阪時間今年学校会社電話番号上下中大小山川田人気言語情報";
constexpr std::string_view simplified =
    "的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过家学对可"
    "她里后小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同三";
constexpr std::string_view traditional =
    "的一是不了人我在有他這中大來上國個到說們為子和你地出道也時年得就那要下以生會自著去之過家學對可"
    "她裡後小麼心多天而能好都然沒日於起還發成事只作當想看文無開手十用主行方又如前所本見經頭面公同三";
constexpr std::string_view korean =
    "가나다라마바사아자차카타파하고노도로모보소오조초코토포호구누두루무부수우주추쿠투푸후"
    "그는을를이가에서의로와과한국어말글사람시간학교회사전화번호대한민국서울";

} // namespace

namespace {

// Markup, identifiers and numbers, for the ASCII runs between sentences.
constexpr std::string_view asciiFragments[] = {
    "<a href=\"https://example.org/2026/12/report.html\">", "</a>", "<span class=\"note\">", "</span>",
    " config.max_connections = 128; ", " ISO 8601: 2026-12-18 ", " (see section 4.2, table 7) ", " v3.14.159 ",
};

std::vector<std::uint8_t> runningText(CjkScript script, std::size_t n, unsigned seed, bool asciiRuns) {
    const std::string_view source = script == CjkScript::japanese            ? japanese
                                    : script == CjkScript::simplifiedChinese  ? simplified
                                    : script == CjkScript::traditionalChinese ? traditional
                                                                              : korean;
    // Views into the constant lists above, which have static storage, so no character is copied
    // until it is appended to the text.
    std::vector<std::string_view> characters;
    for (std::size_t i = 0; i < source.size();) {
        const auto lead = static_cast<unsigned char>(source[i]);
        // The lead byte gives the length of a UTF-8 sequence: a kana starts with 0xE3, which is
        // below 0xF0, so three bytes are cut. Continuation bytes are not checked, so the lists
        // must be well-formed.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        characters.push_back(source.substr(i, length));
        i += length;
    }
    // All three entries are equally likely, so Korean gets a plain space after two words in three
    // and a full stop after the third.
    const std::string_view separators[] = {script == CjkScript::korean ? " " : "、",
                                           script == CjkScript::korean ? ". " : "。", " "};
    std::mt19937 random(seed);
    std::vector<std::uint8_t> text;
    // Only whole characters and fragments are appended, so the text usually runs somewhat past n
    // and does not end inside a character. With n of 0 it stays empty.
    while (text.size() < n) {
        const std::size_t length = 2 + random() % 5;
        for (std::size_t i = 0; i < length; ++i) {
            const std::string_view c = characters[random() % characters.size()];
            text.insert(text.end(), c.begin(), c.end());
        }
        const std::string_view separator = separators[random() % 3];
        text.insert(text.end(), separator.begin(), separator.end());
        if (asciiRuns && random() % 2 == 0) {
            // A run of 24 to 120 bytes, about as many as the words around it.
            const std::size_t end = text.size() + 24 + random() % 97;
            // Fragments go in whole, so a run may pass its drawn end by part of the last one.
            while (text.size() < end) {
                const std::string_view fragment = asciiFragments[random() % std::size(asciiFragments)];
                text.insert(text.end(), fragment.begin(), fragment.end());
            }
        } else if (!asciiRuns && random() % 16 == 0) {
            constexpr std::string_view ascii = " ISO 8601: 2026-12-18 ";
            text.insert(text.end(), ascii.begin(), ascii.end());
        }
    }
    return text;
}

} // namespace

std::vector<std::uint8_t> cjkProseUtf8(CjkScript script, std::size_t n, unsigned seed) {
    return runningText(script, n, seed, false);
}

std::vector<std::uint8_t> cjkWithAsciiRunsUtf8(CjkScript script, std::size_t n, unsigned seed) {
    return runningText(script, n, seed, true);
}

} // namespace corvid::bench
