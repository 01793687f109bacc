// The first load of the UCS-2 alias text under concurrent questions. Each
// run is a fresh probe process whose threads are released together into
// isUcs2Name, so they all meet the first load. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/locale_tree.hpp"
#include "support/probe_client.hpp"

namespace corvid::test {
namespace {

constexpr const char *names = "UNICODE,UNICODE-X,UNICOD,UCS-2,unicode";

struct RaceResult {
    int distinctAnswers = -1;
    std::string answers;
    long blocksKept = -1; // heap blocks still live once every thread has its answers
};

RaceResult race(unsigned threads, const std::string &locpath) {
    const ProbeRun run = runProbe({"ucs2race", std::to_string(threads), names}, locpath);
    EXPECT_EQ(run.exitCode, 0);
    RaceResult result;
    if (run.lines.size() == 1) {
        std::istringstream line(run.lines.front());
        std::string command;
        line >> command >> result.distinctAnswers >> result.answers >> result.blocksKept;
    }
    return result;
}

// Threads that meet the first load at once may each read the file; one text
// is kept, the others are released.
TEST(Ucs2FirstLoad, ManyThreadsGetTheSameAnswersAndKeepOneText) {
    LocaleTree tree;
    tree.write(joinPath({"d", "uconvTab", "ucs.als"}), "# aliases\nUNICODE\n");
    const std::string locpath = joinPath({tree.rootText(), "d"});

    // One thread shows what one load keeps.
    const RaceResult alone = race(1, locpath);
    ASSERT_EQ(alone.answers, "11010");
    ASSERT_EQ(alone.blocksKept, 1);

    for (int round = 0; round < 8; ++round) {
        const RaceResult crowd = race(32, locpath);
        EXPECT_EQ(crowd.distinctAnswers, 1) << "round " << round;
        EXPECT_EQ(crowd.answers, alone.answers) << "round " << round;
        EXPECT_EQ(crowd.blocksKept, alone.blocksKept) << "round " << round << ": more than one text kept";
    }
}

TEST(Ucs2FirstLoad, ManyThreadsWithoutAFileAllAnswerFromTheCanonicalNameAlone) {
    LocaleTree tree;
    const std::string locpath = tree.directory("empty").string();
    for (int round = 0; round < 4; ++round) {
        const RaceResult crowd = race(32, locpath);
        EXPECT_EQ(crowd.distinctAnswers, 1) << "round " << round;
        EXPECT_EQ(crowd.answers, "00010") << "round " << round;
    }
}

} // namespace
} // namespace corvid::test
