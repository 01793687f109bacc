// iconvOpen hands back a handle or -1, never null, whatever names it gets.
#include <cerrno>
#include <cstdint>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "corvid/iconv.h"
#include "support/locale_tree.hpp"
#include "support/probe_client.hpp"

namespace corvid::test {
namespace {

constexpr std::int32_t callerErrno = 4711;

struct NullNames {
    const char *name;
    const char *tocode;
    const char *fromcode;
};

void PrintTo(const NullNames &row, std::ostream *os) { *os << row.name; }

class NullNameOpens : public ::testing::TestWithParam<NullNames> {};

// A null name is refused with EINVAL rather than dereferenced.
TEST_P(NullNameOpens, GiveMinusOneAndEinval) {
    errno = callerErrno;
    const IconvHandle handle = iconvOpen(GetParam().tocode, GetParam().fromcode);
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(handle, ICONV_INVALID_HANDLE);
    EXPECT_EQ(iconvError(), ICONV_EINVAL);
}

INSTANTIATE_TEST_SUITE_P(IconvOpen, NullNameOpens,
                         ::testing::Values(NullNames{"NullTarget", nullptr, "ISO8859-1"},
                                           NullNames{"NullSource", "ISO8859-15", nullptr},
                                           NullNames{"BothNull", nullptr, nullptr}),
                         [](const auto &row) { return std::string(row.param.name); });

// Opens that find nothing, in a process whose search path holds no
// converters, end with exactly -1 (the probe prints "open ok" for any other
// handle, null included) and a non-zero error number.
TEST(IconvOpen, FailingOpensGiveMinusOneNotNull) {
    LocaleTree tree;
    const std::string empty = tree.directory("empty").string();
    const std::string longName(300, 'A');
    const ProbeRun run = runProbe({"open", "ISO8859-15", "ISO8859-1", "open", "", "", "open", longName, "X",
                                   "open", "UCS-2", "UCS-2"},
                                  empty);
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 4u);
    for (const std::string &line : run.lines) {
        EXPECT_EQ(line.rfind("open fail ", 0), 0u) << line;
        EXPECT_NE(line, "open fail 0");
    }
}

// The same in this process, whatever its own search path holds: any handle
// that is not -1 must be a real descriptor that closes.
TEST(IconvOpen, AnyOpenGivesAHandleOrMinusOne) {
    const std::string longName(300, 'A');
    const char *const names[][2] = {{"ISO8859-15", "ISO8859-1"}, {"", ""}, {longName.c_str(), "X"},
                                    {"UCS-2", "ISO8859-1"}, {"X@mod", "Y"}};
    for (const auto &pair : names) {
        const IconvHandle handle = iconvOpen(pair[0], pair[1]);
        EXPECT_NE(handle, nullptr) << pair[0] << " from " << pair[1];
        if (handle != nullptr && handle != ICONV_INVALID_HANDLE) {
            EXPECT_EQ(iconvClose(handle), 0);
        }
    }
}

} // namespace
} // namespace corvid::test
