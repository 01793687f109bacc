#include "table_source.hpp"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace translitgen {
namespace {

template <class Number>
void appendNumbers(std::string &text, const std::vector<Number> &values, const char *format) {
    char number[16];
    for (std::size_t i = 0; i < values.size(); ++i) {
        text += i % 12 == 0 ? "\n    " : " ";
        std::snprintf(number, sizeof number, format, static_cast<unsigned>(values[i]));
        text += number;
    }
    text += "\n";
}

} // namespace

TableSource tableSource(const Transliterations &transliterations, const std::string &banner) {
    // The pool holds, for each character in key order, its spellings one
    // after the other, each as its length and then its characters; starts
    // has one more entry than keys, so a character's spellings run from
    // its start to the next. The files the encoders use fill about 10 Ki
    // units, so 16-bit starts do (a pool of 64 Ki units or more stops the
    // build rather than wrap).
    std::vector<std::uint16_t> keys;
    std::vector<std::uint16_t> starts;
    std::vector<std::uint16_t> pool;
    for (const auto &[key, spellings] : transliterations.entries) {
        keys.push_back(key);
        starts.push_back(static_cast<std::uint16_t>(pool.size()));
        for (const Spelling &spelling : spellings) {
            if (spelling.size() > 0xFFFF) {
                throw std::runtime_error("a spelling too long for the table");
            }
            pool.push_back(static_cast<std::uint16_t>(spelling.size()));
            pool.insert(pool.end(), spelling.begin(), spelling.end());
        }
    }
    if (pool.size() > 0xFFFF) {
        throw std::runtime_error("the spellings need more than 64 Ki units: widen transliterationStarts");
    }
    starts.push_back(static_cast<std::uint16_t>(pool.size()));

    TableSource source;
    source.keyCount = keys.size();
    source.poolUnits = pool.size();
    source.bytes = keys.size() * 2 + starts.size() * 2 + pool.size() * 2;
    std::string &text = source.text;
    text = banner;
    text += "#include \"transliteration.hpp\"\n\nnamespace corvid::bundled {\n\n";
    text += "const std::size_t transliterationKeyCount = " + std::to_string(keys.size()) + ";\n\n";
    text += "const std::uint16_t transliterationKeys[] = {";
    appendNumbers(text, keys, "0x%04X,");
    text += "};\n\nconst std::uint16_t transliterationStarts[] = {";
    appendNumbers(text, starts, "%u,");
    text += "};\n\nconst std::uint16_t transliterationPool[] = {";
    appendNumbers(text, pool, "0x%04X,");
    text += "};\n\n} // namespace corvid::bundled\n";
    return source;
}

} // namespace translitgen
