/*
 * Checks cancellation tokens and two clocks, one that really waits and one whose time is moved by
 * the test. Sleeps are coroutines, which waitForTask runs to their end, and
 * sleepEndedByCancellation turns their two endings into a bool. The tests cover a cancellation
 * before, during and after the moment something starts to listen for it.
 */
#include "Foundation/Cancellation.h"
#include "Foundation/Clock.h"

#include "TaskWaiting.h"

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tavrel {

namespace {

QDateTime clockTestStart()
{
    return QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
}

// Returns true when the sleep threw OperationCancelled and false when it ran its full length. The
// clock is held by reference, so it must outlive the task; the token is a copy kept by the
// coroutine.
QCoro::Task<bool> sleepEndedByCancellation(const Clock &clock, std::chrono::milliseconds duration,
                                           CancellationToken cancellation)
{
    try {
        co_await clock.sleep(duration, std::move(cancellation));
    } catch (const OperationCancelled &) {
        co_return true;
    }
    co_return false;
}

} // namespace

TEST(CancellationToken, RunsEachCallbackOnceAndAtOnceWhenAlreadyCancelled)
{
    CancellationToken token;
    int early = 0;
    int ended = 0;
    // The registration has to be held in a variable, since the callback lives only as long as it
    // does.
    CancellationToken::Registration kept = token.onCancel([&] { ++early; });
    {
        // This one ends with the inner block, before the cancel, so its callback is gone by then.
        CancellationToken::Registration dropped = token.onCancel([&] { ++ended; });
    }
    // Copies share one state: cancelling the copy cancels token, and the second cancel runs
    // nothing again.
    const CancellationToken copy = token;
    copy.cancel();
    copy.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(early, 1);
    EXPECT_EQ(ended, 0) << "an ended registration never runs";

    int late = 0;
    CancellationToken::Registration afterwards = token.onCancel([&] { ++late; });
    EXPECT_EQ(late, 1);
    EXPECT_THROW(token.throwIfCancelled(), OperationCancelled);
}

TEST(CancellationToken, ACancelFromAnotherThreadReachesTheCallback)
{
    CancellationToken token;
    // Atomic because the callback may run on the other thread; the join makes sure the cancel has
    // returned before the count is read.
    std::atomic_int heard = 0;
    CancellationToken::Registration registration = token.onCancel([&] { ++heard; });
    std::thread other([token] { token.cancel(); });
    other.join();
    EXPECT_EQ(heard.load(), 1);
}

TEST(SystemClock, SleepsAndACancellationEndsTheSleepAtOnce)
{
    const SystemClock clock;
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(testing::waitForTask(sleepEndedByCancellation(clock, std::chrono::milliseconds(30), {})));
    // The bound is 5 ms below the requested 30 ms, which leaves room for a timer that fires
    // slightly early.
    EXPECT_GE(elapsed.elapsed(), 25);

    CancellationToken cancellation;
    QTimer::singleShot(20, [cancellation] { cancellation.cancel(); });
    elapsed.restart();
    EXPECT_TRUE(testing::waitForTask(sleepEndedByCancellation(clock, std::chrono::seconds(30), cancellation)));
    EXPECT_LT(elapsed.elapsed(), 10'000) << "the cancellation, not the 30 s, ended the sleep";

    EXPECT_TRUE(testing::waitForTask(sleepEndedByCancellation(clock, std::chrono::milliseconds(0), cancellation)))
        << "a token cancelled before the sleep ends it before it starts";
}

TEST(ManualClock, SleepsMoveTheClockOnByTheirLengthAndAreRecorded)
{
    const ManualClock clock(clockTestStart());
    EXPECT_FALSE(testing::waitForTask(sleepEndedByCancellation(clock, std::chrono::seconds(1), {})));
    EXPECT_FALSE(testing::waitForTask(sleepEndedByCancellation(clock, std::chrono::seconds(4), {})));
    EXPECT_FALSE(testing::waitForTask(sleepEndedByCancellation(clock, std::chrono::seconds(0), {})));
    // 1 + 4 + 0 seconds have passed, and the sleep of zero length is still recorded below.
    EXPECT_EQ(clock.now(), clockTestStart().addSecs(5));
    const std::vector<std::chrono::milliseconds> expected{std::chrono::seconds(1), std::chrono::seconds(4),
                                                          std::chrono::seconds(0)};
    EXPECT_EQ(clock.sleeps(), expected);
}

TEST(ManualClock, WithoutAdvancingOnSleepASleepWaitsForAdvanceOrItsCancellation)
{
    ManualClock clock(clockTestStart(), false);
    bool done = false;
    // The captures live in the lambda object, not in the coroutine, so sleeper must stay alive
    // until the task has finished.
    auto sleeper = [&]() -> QCoro::Task<void> {
        co_await clock.sleep(std::chrono::seconds(10), {});
        done = true;
    };
    QCoro::Task<void> running = sleeper();
    QCoreApplication::processEvents();
    // 9 of the 10 seconds are not enough; the further second below reaches the deadline exactly
    // and wakes the sleeper.
    clock.advance(std::chrono::seconds(9));
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    clock.advance(std::chrono::seconds(1));
    testing::waitForTask(std::move(running));
    EXPECT_TRUE(done);

    CancellationToken cancellation;
    QTimer::singleShot(0, [cancellation] { cancellation.cancel(); });
    EXPECT_TRUE(testing::waitForTask(sleepEndedByCancellation(clock, std::chrono::hours(1), cancellation)));
    // The cancelled hour adds nothing, so the clock still stands at 9 + 1 seconds.
    EXPECT_EQ(clock.now(), clockTestStart().addSecs(10));
}

} // namespace tavrel
