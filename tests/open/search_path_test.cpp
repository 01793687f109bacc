// The walk over the search path: LOCPATH's elements in order, empty ones as
// ".", then the default directory unless LOCPATH is exactly that directory.
#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "discovery/search_path.hpp"
#include "platform/host_paths.hpp"

namespace corvid::test {
namespace {

constexpr std::size_t pathBufferSize = 260;
constexpr char untouched = '#';

// "{default}" in a pattern stands for the default locale directory.
std::string withDefault(std::string_view pattern) {
    std::string text(pattern);
    constexpr std::string_view placeholder = "{default}";
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder)) {
        text.replace(at, placeholder.size(), platform::defaultLocaleDirectory);
    }
    return text;
}

// Walks the whole path over an unterminated heap copy of `locpath` (so that
// a read past its end is an overrun the sanitizers see) with a buffer of
// exactly `capacity` bytes. An element that is not copied shows as
// "<N not copied>".
std::vector<std::string> walk(const std::optional<std::string> &locpath, std::size_t capacity = pathBufferSize) {
    std::unique_ptr<char[]> valueCopy;
    std::string_view value;
    if (locpath) {
        valueCopy = std::make_unique<char[]>(std::max<std::size_t>(locpath->size(), 1));
        std::copy(locpath->begin(), locpath->end(), valueCopy.get());
        value = std::string_view(valueCopy.get(), locpath->size());
    }
    SearchCursor cursor = beginSearchPath(locpath ? &value : nullptr);
    const auto buffer = std::make_unique<char[]>(capacity);
    std::vector<std::string> elements;
    for (int guard = 0; guard < 100 && searchPathHasMore(cursor); ++guard) {
        std::fill_n(buffer.get(), capacity, untouched);
        const std::size_t length = nextSearchDirectory(cursor, buffer.get(), capacity);
        if (length > capacity) {
            EXPECT_TRUE(std::all_of(buffer.get(), buffer.get() + capacity, [](char c) { return c == untouched; }))
                << "an element longer than the buffer was copied in part";
            elements.push_back("<" + std::to_string(length) + " not copied>");
            continue;
        }
        if (length < capacity) {
            EXPECT_EQ(buffer[length], untouched) << "the element is copied without a terminator";
        }
        elements.emplace_back(buffer.get(), length);
    }
    EXPECT_FALSE(searchPathHasMore(cursor)) << "the walk does not end";
    return elements;
}

struct WalkCase {
    const char *name;
    friend void PrintTo(const WalkCase &row, std::ostream *out) { *out << row.name; }
    std::optional<std::string> locpath; // patterns with {default}
    std::vector<std::string> expected;
};

class SearchPathWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(SearchPathWalk, GivesTheElementsThenTheDefaultDirectory) {
    const WalkCase &row = GetParam();
    std::optional<std::string> locpath;
    if (row.locpath) {
        locpath = withDefault(*row.locpath);
    }
    std::vector<std::string> expected;
    for (const auto &element : row.expected) {
        expected.push_back(withDefault(element));
    }
    EXPECT_EQ(walk(locpath), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Locpath, SearchPathWalk,
    ::testing::Values(
        WalkCase{"Unset", std::nullopt, {"{default}"}},
        WalkCase{"Empty", "", {"{default}"}},
        WalkCase{"OneElement", "a", {"a", "{default}"}},
        WalkCase{"ThreeElements", "a;b;c", {"a", "b", "c", "{default}"}},
        WalkCase{"EmptyElementBetween", "a;;b", {"a", ".", "b", "{default}"}},
        WalkCase{"TrailingSeparator", "a;", {"a", "{default}"}},
        WalkCase{"LoneSeparator", ";", {".", "{default}"}},
        WalkCase{"TwoSeparators", ";;", {".", ".", "{default}"}},
        WalkCase{"LeadingSeparator", ";a", {".", "a", "{default}"}},
        WalkCase{"BlanksKept", " a ; b", {" a ", " b", "{default}"}},
        WalkCase{"ExactlyTheDefault", "{default}", {"{default}"}},
        WalkCase{"DefaultThenOther", "{default};x", {"{default}", "x", "{default}"}},
        WalkCase{"DefaultWithTrailingSeparator", "{default};", {"{default}", "{default}"}},
        WalkCase{"OtherThenDefault", "x;{default}", {"x", "{default}", "{default}"}},
        WalkCase{"DefaultWithSuffix", "{default}x", {"{default}x", "{default}"}},
        WalkCase{"DefaultWithoutLastByte", withDefault("{default}").substr(0, withDefault("{default}").size() - 1),
                 {withDefault("{default}").substr(0, withDefault("{default}").size() - 1), "{default}"}},
        WalkCase{"LongElementBetween", "a;" + std::string(300, 'x') + ";b",
                 {"a", "<300 not copied>", "b", "{default}"}}),
    [](const auto &rowInfo) { return std::string(rowInfo.param.name); });

// The buffer is filled up to its last byte; one byte more is not copied.
TEST(SearchPathWalk, ElementOfBufferSizeIsCopiedAndOneMoreIsNot) {
    const std::string fits(pathBufferSize, 'f');
    const std::string tooLong(pathBufferSize + 1, 'g');
    EXPECT_EQ(walk(fits + ";" + tooLong),
              (std::vector<std::string>{fits, "<261 not copied>", std::string(platform::defaultLocaleDirectory)}));
}

// The walk keeps its place in the text between calls, so a caller may fill
// the buffer behind the element before asking for the next one.
TEST(SearchPathWalk, CursorIsIndependentOfTheBuffer) {
    const std::string_view locpath = "first;second";
    SearchCursor cursor = beginSearchPath(&locpath);
    char buffer[pathBufferSize];
    ASSERT_TRUE(searchPathHasMore(cursor));
    ASSERT_EQ(nextSearchDirectory(cursor, buffer, sizeof buffer), 5u);
    std::fill(std::begin(buffer), std::end(buffer), ';');
    ASSERT_TRUE(searchPathHasMore(cursor));
    ASSERT_EQ(nextSearchDirectory(cursor, buffer, sizeof buffer), 6u);
    EXPECT_EQ(std::string_view(buffer, 6), "second");
}

} // namespace
} // namespace corvid::test
