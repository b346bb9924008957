/*
 * Runs numbered jobs through fanOutOnPool, which shares the places from 0 up to a count between
 * the calling thread and a limited number of helpers on a QThreadPool. The caller brings its own
 * job, while a helper gets its job from a maker function that the tests count. PlacesRun notes how
 * often each place ran and on which threads, so a test can tell after the call that no place was
 * skipped or run twice.
 */
#include "App/PoolFanOut.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

using namespace tavrel;

namespace {

// Which places ran, how often, and on how many threads.
struct PlacesRun {
    // Guards runs and threads while jobs report from several threads. eachOnce() reads without it,
    // so call that after the fan-out has returned.
    std::mutex mutex;
    std::vector<int> runs;
    std::set<QThread *> threads;

    explicit PlacesRun(qsizetype count) : runs(static_cast<std::size_t>(count), 0) {}

    void ran(qsizetype place)
    {
        const std::lock_guard lock(mutex);
        ++runs[static_cast<std::size_t>(place)];
        threads.insert(QThread::currentThread());
    }

    [[nodiscard]] bool eachOnce() const
    {
        return std::all_of(runs.begin(), runs.end(), [](int n) { return n == 1; });
    }
};

} // namespace

TEST(PoolFanOut, EveryPlaceRunsOnceSharedBetweenTheCallerAndItsHelpers)
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    PlacesRun places(40);
    std::atomic<int> helpersMade = 0;
    const PlacedJob job = [&](qsizetype place) {
        // Gives the helpers time to join before the caller has taken all 40 places. The checks
        // below are upper bounds, so they hold even if no helper does.
        QThread::usleep(500);
        places.ran(place);
    };
    fanOutOnPool(pool, 3, 40, job, [&] {
        ++helpersMade;
        return job;
    });
    EXPECT_TRUE(places.eachOnce());
    EXPECT_LE(helpersMade.load(), 3);
    EXPECT_LE(places.threads.size(), 4u);

    // Fewer places than helpers: no more helpers than places besides the caller's own.
    PlacesRun two(2);
    helpersMade = 0;
    fanOutOnPool(pool, 3, 2, [&](qsizetype place) { two.ran(place); }, [&]() -> PlacedJob {
        ++helpersMade;
        return [&](qsizetype place) { two.ran(place); };
    });
    EXPECT_TRUE(two.eachOnce());
    // Two places less the caller's own leave work for one helper, though three were allowed.
    EXPECT_LE(helpersMade.load(), 1);
    fanOutOnPool(pool, 3, 0, job, [&] { return job; }); // nothing to run: returns at once
}

// The caller does every job itself when no pool thread comes free, and a helper that starts after
// the call returned takes nothing.
TEST(PoolFanOut, WithNoFreeThreadTheCallerRunsEveryJobAndALateHelperDoesNothing)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QSemaphore release;
    // Takes the pool's single thread, so the helpers stay queued until the semaphore is released.
    pool.start([&] { release.acquire(); });

    PlacesRun places(5);
    std::atomic<int> helpersMade = 0;
    const PlacedJobMaker makeHelper = [&]() -> PlacedJob {
        ++helpersMade;
        return [&](qsizetype place) { places.ran(place); };
    };
    fanOutOnPool(pool, 2, 5, [&](qsizetype place) { places.ran(place); }, makeHelper);
    EXPECT_TRUE(places.eachOnce());
    EXPECT_EQ(places.threads, std::set<QThread *>{QThread::currentThread()});

    release.release();
    // Lets the queued helpers run to their end before the count is read.
    pool.waitForDone();
    EXPECT_EQ(helpersMade.load(), 0);
}

TEST(PoolFanOut, AFailedJobLeavesTheOthersToRunAndIsRethrownAtTheEnd)
{
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    PlacesRun places(12);
    const PlacedJob job = [&](qsizetype place) {
        places.ran(place);
        // The place is noted before the throw, so place 4 counts as run too.
        if (place == 4)
            throw std::runtime_error("place 4 failed");
    };
    try {
        fanOutOnPool(pool, 2, 12, job, [&] { return job; });
        ADD_FAILURE() << "the failure was not rethrown";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "place 4 failed");
    }
    EXPECT_TRUE(places.eachOnce());
}

TEST(PoolFanOut, AHelperThatCannotStartTakesNoJob)
{
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    PlacesRun places(10);
    std::atomic<int> attempts = 0;
    fanOutOnPool(pool, 2, 10, [&](qsizetype place) { places.ran(place); }, [&]() -> PlacedJob {
        ++attempts;
        throw std::runtime_error("no connection");
    });
    EXPECT_TRUE(places.eachOnce());
    EXPECT_EQ(places.threads, std::set<QThread *>{QThread::currentThread()});
    // Fewer than two attempts are fine: the caller may finish first.
    EXPECT_LE(attempts.load(), 2);
}
