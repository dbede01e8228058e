#include "BriefLock.h"
#include "ReaderThread.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace ravelmark {
namespace {

struct Stopped : std::runtime_error {
    Stopped() : std::runtime_error("stopped") {}
};

// A job that sleeps in read(2) on a pipe until the test writes to it: a read that does not
// return until something outside answers, as on a mount whose server went away.
struct Gate {
    int fds[2] = {-1, -1};
    Gate() { EXPECT_EQ(::pipe(fds), 0); }
    ~Gate() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void Open() const { EXPECT_EQ(::write(fds[1], "x", 1), 1); }
};

TEST(ReaderThreadTest, RunsJobsOnAnotherThreadAndHandsBackTheirFailures) {
    ReaderThread reader;
    std::thread::id ranOn;
    std::size_t bufferSize = 0;
    reader.Run(
        [&](std::span<std::byte> buffer) {
            ranOn = std::this_thread::get_id();
            bufferSize = buffer.size();
        },
        nullptr);
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_GE(bufferSize, 32u * 1024);
    // The same thread serves the next job.
    std::thread::id again;
    reader.Run([&](std::span<std::byte>) { again = std::this_thread::get_id(); }, nullptr);
    EXPECT_EQ(again, ranOn);
    EXPECT_THROW(reader.Run([](std::span<std::byte>) { throw std::logic_error("bad"); }, nullptr),
                 std::logic_error);
    int polls = 0;
    reader.Run([](std::span<std::byte>) {}, [&] { ++polls; });
    EXPECT_EQ(reader.Abandoned(), 0u);
}

// The reads below never return until the test opens their gate: a reader that waited for one
// would hold the test for good. The alarm ends the test instead (SIGALRM, a failure).
constexpr unsigned kHangAlarmSeconds = 60;

TEST(ReaderThreadTest, PollsWhileAReadDoesNotReturnAndAbandonsItWhenThePollThrows) {
    ::alarm(kHangAlarmSeconds);
    auto gate = std::make_shared<Gate>();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    ReaderThread reader;
    int polls = 0;
    EXPECT_THROW(reader.Run(
                     [gate, finished](std::span<std::byte>) {
                         char c;
                         (void)::read(gate->fds[0], &c, 1);
                         *finished = true;
                     },
                     [&] {
                         if (++polls == 3)
                             throw Stopped();
                     }),
                 Stopped);
    EXPECT_EQ(polls, 3);
    EXPECT_FALSE(*finished);
    EXPECT_EQ(reader.Abandoned(), 1u);

    // The stuck read does not hold up the next one: a new thread serves it. (It may be polled
    // over while that thread starts on a busy machine; held up, it would be polled for good.)
    bool ran = false;
    int waits = 0;
    EXPECT_NO_THROW(reader.Run([&](std::span<std::byte>) { ran = true; },
                               [&] {
                                   if (++waits > 400)
                                       throw Stopped();
                               }));
    EXPECT_TRUE(ran);

    // When the read finally returns, the thread left behind finishes it on its own.
    gate->Open();
    for (int i = 0; i < 500 && !*finished; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(*finished);
    ::alarm(0);
}

TEST(ReaderThreadTest, GoingAwayNeverWaitsForAReadInFlight) {
    ::alarm(kHangAlarmSeconds);
    auto gate = std::make_shared<Gate>();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    {
        ReaderThread reader;
        EXPECT_THROW(reader.Run(
                         [gate, finished](std::span<std::byte>) {
                             char c;
                             (void)::read(gate->fds[0], &c, 1);
                             *finished = true;
                         },
                         [] { throw Stopped(); }),
                     Stopped);
        // The destructor runs here, with the read still stuck: the test would hang if it
        // waited.
    }
    EXPECT_FALSE(*finished);
    gate->Open();
    for (int i = 0; i < 500 && !*finished; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(*finished);
    ::alarm(0);
}

} // namespace
} // namespace ravelmark

// The readers' timed wait sleeps its whole time when its end falls in a later second of the clock
// than its start: a wait of just under a second always does. A deadline left in the current second
// would lie in the past and the wait return at once, so a waiting poll would spin.
TEST(BriefConditionTest, ATimedWaitLastsItsTimeAcrossTheClocksSecond) {
    ravelmark::BriefMutex mutex;
    ravelmark::BriefCondition condition;
    std::unique_lock lock(mutex);
    const auto limit = std::chrono::nanoseconds(999'999'999);
    const auto started = std::chrono::steady_clock::now();
    // Nobody notifies: only a rare spurious wake-up ends a wait early, so it is waited again.
    for (int tries = 0; tries < 3 && std::chrono::steady_clock::now() - started < limit; ++tries)
        condition.wait_for(lock, limit - (std::chrono::steady_clock::now() - started));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(990));
}
