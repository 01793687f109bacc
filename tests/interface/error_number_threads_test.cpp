// The error number that iconvError reports belongs to the calling thread.
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "corvid/iconv.h"
#include "recording_descriptor.hpp"

namespace corvid::test {
namespace {

// Makes iConv fail in the calling thread with `error` recorded by the converter.
void failConversionWith(std::int32_t error) {
    RecordingDescriptor descriptor;
    descriptor.execResult = -1;
    descriptor.execRecordsError = error;
    char *in = nullptr;
    std::uint32_t inLeft = 0;
    ASSERT_EQ(iConv(descriptor.handle(), &in, &inLeft, &in, &inLeft), -1);
}

TEST(ThreadErrorNumber, IsZeroInANewThreadWhateverTheCreatorHolds) {
    failConversionWith(ICONV_EILSEQ);
    ASSERT_EQ(iconvError(), ICONV_EILSEQ);
    std::int32_t seenInNewThread = -1;
    std::thread([&] { seenInNewThread = iconvError(); }).join();
    EXPECT_EQ(seenInNewThread, 0);
    EXPECT_EQ(iconvError(), ICONV_EILSEQ);
}

// A one-shot latch. Not std::latch: the mingw-w64 libstdc++ (GCC 12) of the
// Windows build waits for it through its atomic-wait fallback, which can miss
// the wake-up and leave the waiting thread asleep for good (one run in four
// or so under Wine).
class Latch {
public:
    void count_down() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Both threads are alive while the other fails, so the numbers cannot live
// in one shared variable that merely happens to be reset between threads.
TEST(ThreadErrorNumber, AFailureInOneThreadLeavesTheOtherUnchanged) {
    Latch firstFailed;
    Latch secondFailed;
    std::int32_t firstBefore = -1;
    std::int32_t firstAfter = -1;
    std::int32_t secondBefore = -1;
    std::int32_t secondAfter = -1;

    std::thread first([&] {
        firstBefore = iconvError();
        failConversionWith(ICONV_EILSEQ);
        firstFailed.count_down();
        secondFailed.wait();
        firstAfter = iconvError();
    });
    std::thread second([&] {
        firstFailed.wait();
        secondBefore = iconvError();
        (void)iconvClose(nullptr);
        secondAfter = iconvError();
        secondFailed.count_down();
    });
    first.join();
    second.join();

    EXPECT_EQ(firstBefore, 0);
    EXPECT_EQ(secondBefore, 0) << "the first thread's EILSEQ leaked into the second";
    EXPECT_EQ(secondAfter, ICONV_EBADF);
    EXPECT_EQ(firstAfter, ICONV_EILSEQ) << "the second thread's EBADF leaked into the first";
}

TEST(ThreadErrorNumber, ASuccessfulCallInAnotherThreadDoesNotClearThisOne) {
    failConversionWith(ICONV_E2BIG);
    std::thread([] {
        RecordingDescriptor descriptor;
        char *in = nullptr;
        std::uint32_t inLeft = 0;
        errno = 0;
        (void)iConv(descriptor.handle(), &in, &inLeft, &in, &inLeft);
    }).join();
    EXPECT_EQ(iconvError(), ICONV_E2BIG);
}

} // namespace
} // namespace corvid::test
