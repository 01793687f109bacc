// The reader of list text against a plain model of its rules: the one-step
// reading of ordinary lines and the general reading of every other line must
// together meet exactly the model's entries, in file order.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "alias_text_model.hpp"
#include "discovery/alias_entry_reader.hpp"

namespace corvid::test {
namespace {

// Read from an exact-size heap copy, so that a read past the text shows
// under AddressSanitizer.
std::vector<TextEntry> readerEntries(const std::string &text) {
    const auto copy = std::make_unique<unsigned char[]>(text.size());
    std::memcpy(copy.get(), text.data(), text.size());
    std::vector<TextEntry> entries;
    alias_text::forEachEntry(copy.get(), text.size(), [&](const alias_text::Token &name, const alias_text::Token &value) {
        entries.emplace_back(std::string(reinterpret_cast<const char *>(name.start), name.length),
                             std::string(reinterpret_cast<const char *>(value.start), value.length));
    });
    return entries;
}

std::string token(std::mt19937 &random, std::size_t length) {
    static constexpr char bytes[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_:.#;";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof bytes - 2);
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += bytes[pick(random)];
    }
    return text;
}

// Lines as the generator writes them, with every kind of departure mixed in
// now and then, and tokens of every length around the sixteen-byte steps.
std::string listLikeText(std::mt19937 &random) {
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<std::size_t> length(1, 40);
    std::uniform_int_distribution<int> lines(0, 30);
    static const char *const separators[] = {"\t", "\r", "\v", "\f", "  ", " \t "};
    static const char *const endings[] = {"\r\n", "\r", " \n", " # note\n", " X\n", " X Y\n", "\n\n", ""};
    std::string text;
    for (int line = lines(random); line > 0; --line) {
        const int kind = percent(random);
        if (kind < 4) {
            text += "# comment " + token(random, length(random)) + "\n";
            continue;
        }
        if (kind < 6) {
            text += token(random, length(random)) + "\n"; // a name alone
            continue;
        }
        if (kind < 7) {
            text += "; " + token(random, 3) + " " + token(random, 3) + "\n";
            continue;
        }
        std::string name = token(random, length(random));
        if (percent(random) < 3) {
            name[name.size() / 2] = '\0';
        }
        text += name;
        text += percent(random) < 90 ? " " : separators[percent(random) % std::size(separators)];
        text += token(random, length(random));
        text += percent(random) < 85 ? "\n" : endings[percent(random) % std::size(endings)];
    }
    return text;
}

// Any bytes of the few classes the rules tell apart.
std::string classBytesText(std::mt19937 &random) {
    static constexpr char bytes[] = {'A', 'b', '#', ';', ' ', '\t', '\n', '\r', '\v', '\f', '\0', '\x80', '\xff', 'z'};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof bytes - 1);
    std::uniform_int_distribution<std::size_t> length(0, 120);
    std::string text;
    for (std::size_t n = length(random); n > 0; --n) {
        text += bytes[pick(random)];
    }
    return text;
}

struct TextShape {
    const char *name;
    std::string (*make)(std::mt19937 &random);
};

class EntryReaderAgainstModel : public ::testing::TestWithParam<TextShape> {};

TEST_P(EntryReaderAgainstModel, MeetsTheModelsEntriesInFileOrder) {
    std::mt19937 random(20240917);
    for (int round = 0; round < 3000; ++round) {
        const std::string text = GetParam().make(random);
        const std::vector<TextEntry> expected = modelEntries(text);
        ASSERT_EQ(readerEntries(text), expected) << "text: " << ::testing::PrintToString(text);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, EntryReaderAgainstModel,
                         ::testing::Values(TextShape{"ListLikeLines", listLikeText},
                                           TextShape{"ClassBytes", classBytesText}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(EntryReaderAgainstModel, TheModelReadsTheRulesAsWritten) {
    // The model is the reference for the tests above, so a few of its answers by hand.
    using Entries = std::vector<TextEntry>;
    EXPECT_EQ(modelEntries("A a\nB\nC c X\nD # d\nE e"), (Entries{{"A", "a"}, {"C", "c"}, {"E", "e"}}));
    EXPECT_EQ(modelEntries("A\rB\rC\r\nD d ;E e\nF f"), (Entries{{"A", "B"}, {"D", "d"}}));
    EXPECT_EQ(modelEntries(std::string("N\0x v#w\n", 8)), (Entries{{std::string("N\0x", 3), "v#w"}}));
}

} // namespace
} // namespace corvid::test
