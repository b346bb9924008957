/*
 * Checks the image cache shared by the study card renderers and the pool that owns the front and
 * back reader hosts. A fake store counts reads and can stop a read midway, which lets tests place
 * a second caller, a reset or another prefetch exactly inside a running load. Read counts then
 * show whether bytes came from the cache or the store. The pool tests use fake pages and follow
 * the prefetcher's generation number to see when sessions or releases clear the cache.
 */
#include "Editor/StudyMediaPrefetcher.h"
#include "Editor/StudyRendererPool.h"

#include "CardContent/ImageStorage.h"
#include "FakeCardReaderPage.h"
#include "Foundation/Uuid.h"

#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tavrel {
namespace {

using testing_support::FakeCardReaderPage;
using testing_support::FakeCardReaderPageState;

// Counts reads per image; the first `heldReads` reads stop inside the store until let go.
class PrefetchTestStorage final : public ImageStorage {
public:
    // A held read releases entered once it is inside the store and then blocks on proceed. Tests
    // acquire entered to know the load has begun, and release proceed to let it finish.
    QSemaphore entered;
    QSemaphore proceed;
    // Each fetch subtracts one, held or not. Set to 1, the first fetch sees 1 and stops, the next
    // sees 0 and passes, and the counter goes on below zero. Set it before the load starts.
    std::atomic<int> heldReads = 0;

    void put(const QUuid &id, QByteArray bytes) { saveImage(bytes, uuidUpperText(id)); }
    // An image that was never fetched reads as 0. The key is the upper-case UUID text, the same
    // form put stores under.
    [[nodiscard]] int reads(const QUuid &id) const
    {
        QMutexLocker lock(&m_mutex);
        return m_reads.value(uuidUpperText(id));
    }

protected:
    void storeImage(const QByteArray &data, const QString &identifier) override
    {
        QMutexLocker lock(&m_mutex);
        m_images.insert(identifier, data);
    }
    std::optional<QByteArray> fetchImage(const QString &identifier) override
    {
        {
            // Counted before the possible hold, so a stopped read is already visible to reads().
            // The inner scope frees the mutex first; keeping it while blocked on proceed would
            // stall the other fetches and reads() too.
            QMutexLocker lock(&m_mutex);
            ++m_reads[identifier];
        }
        if (heldReads.fetch_sub(1) > 0) {
            entered.release();
            proceed.acquire();
        }
        QMutexLocker lock(&m_mutex);
        return m_images.contains(identifier) ? std::optional(m_images.value(identifier)) : std::nullopt;
    }
    void removeImage(const QString &identifier) override
    {
        QMutexLocker lock(&m_mutex);
        m_images.remove(identifier);
    }
    bool containsImage(const QString &identifier) override
    {
        QMutexLocker lock(&m_mutex);
        return m_images.contains(identifier);
    }

private:
    mutable QMutex m_mutex;
    QHash<QString, QByteArray> m_images;
    QHash<QString, int> m_reads;
};

// Waits (bounded) until another thread has reached the state the test needs next.
template <typename Condition>
bool prefetchTestEventually(Condition condition)
{
    // Gives up after about five seconds at the least, so a broken condition fails the test instead
    // of hanging it.
    for (int attempt = 0; attempt < 5000; ++attempt) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

struct StudyMediaPrefetcherTest : ::testing::Test {
    QThreadPool threadPool;
    std::shared_ptr<PrefetchTestStorage> storage = std::make_shared<PrefetchTestStorage>();
    std::shared_ptr<StudyMediaPrefetcher> prefetcher = StudyMediaPrefetcher::create(storage, threadPool);
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();

    void SetUp() override
    {
        // More than one thread, so prefetches that run in sequence do so because of the
        // prefetcher, not for want of threads.
        threadPool.setMaxThreadCount(4);
        storage->put(first, QByteArrayLiteral("first image"));
        storage->put(second, QByteArrayLiteral("second image"));
    }
    void TearDown() override
    {
        // Spare permits free a read that is still held when a test ends early; otherwise
        // waitForDone would block forever.
        storage->proceed.release(8);
        threadPool.waitForDone();
    }
};

TEST_F(StudyMediaPrefetcherTest, ConcurrentCallersShareOneLoad)
{
    storage->heldReads = 1;
    std::optional<QByteArray> loaderBytes;
    std::optional<QByteArray> waiterBytes;
    std::thread loader([&] { loaderBytes = prefetcher->imageData(first); });
    storage->entered.acquire();
    std::thread waiter([&] { waiterBytes = prefetcher->imageData(first); });
    // Without this wait the second thread might arrive after the load and be served from the
    // cache, and sharing would not be tested.
    ASSERT_TRUE(prefetchTestEventually([&] { return prefetcher->waitingCallers() == 1; }));

    storage->proceed.release();
    loader.join();
    waiter.join();

    EXPECT_EQ(storage->reads(first), 1);
    EXPECT_EQ(loaderBytes, QByteArrayLiteral("first image"));
    EXPECT_EQ(waiterBytes, loaderBytes);
    EXPECT_EQ(prefetcher->imageData(first), loaderBytes);
    EXPECT_EQ(storage->reads(first), 1);
    EXPECT_EQ(prefetcher->imageData(QUuid::createUuid()), std::nullopt);
}

TEST_F(StudyMediaPrefetcherTest, AResetWhileLoadingKeepsThatLoadOutOfTheCache)
{
    storage->heldReads = 1;
    std::optional<QByteArray> loaderBytes;
    // Starts with a value so that the nullopt expected later must have come from the call.
    std::optional<QByteArray> waiterBytes = QByteArrayLiteral("unset");
    std::thread loader([&] { loaderBytes = prefetcher->imageData(first); });
    storage->entered.acquire();
    std::thread waiter([&] { waiterBytes = prefetcher->imageData(first); });
    ASSERT_TRUE(prefetchTestEventually([&] { return prefetcher->waitingCallers() == 1; }));

    // The loading caller still gets its bytes, but the waiter is sent away with nothing and the
    // result is not cached. The next call therefore reads the store again, making two reads.
    prefetcher->reset();
    storage->proceed.release();
    loader.join();
    waiter.join();

    EXPECT_EQ(loaderBytes, QByteArrayLiteral("first image"));
    EXPECT_EQ(waiterBytes, std::nullopt);
    EXPECT_EQ(prefetcher->imageData(first), loaderBytes);
    EXPECT_EQ(storage->reads(first), 2);
}

TEST_F(StudyMediaPrefetcherTest, ACallerAfterAResetLoadsAfreshInsteadOfWaiting)
{
    storage->heldReads = 1;
    std::thread loader([&] { (void)prefetcher->imageData(first); });
    storage->entered.acquire();

    prefetcher->reset();
    // This call is the second fetch, so it is not held; had it joined the old load it would block
    // here forever.
    EXPECT_EQ(prefetcher->imageData(first), QByteArrayLiteral("first image")); // the old load is still held
    EXPECT_EQ(storage->reads(first), 2);

    storage->proceed.release();
    loader.join();
    // The old load finishing late does not disturb the entry cached by the newer one, so there is
    // no third read.
    EXPECT_EQ(prefetcher->imageData(first), QByteArrayLiteral("first image"));
    EXPECT_EQ(storage->reads(first), 2);
}

TEST_F(StudyMediaPrefetcherTest, PrefetchesReadEachImageOnceAndRunOneAfterAnother)
{
    prefetcher->prefetch({});
    EXPECT_EQ(threadPool.activeThreadCount(), 0);

    storage->heldReads = 1;
    prefetcher->prefetch({first, second, first});
    storage->entered.acquire();
    prefetcher->prefetch({second});
    // Time for the later prefetch to start wrongly on one of the free threads. The count of 0 also
    // shows that a batch reads its images one by one, as second follows the held first.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(storage->reads(second), 0); // the later prefetch waits behind the held one

    storage->proceed.release();
    threadPool.waitForDone();
    EXPECT_EQ(storage->reads(first), 1);
    EXPECT_EQ(storage->reads(second), 1);
}

TEST_F(StudyMediaPrefetcherTest, AQueuedPrefetchDoesNotKeepThePrefetcherAlive)
{
    QThreadPool single;
    single.setMaxThreadCount(1);
    QSemaphore busy;
    // Occupies the only thread, so the prefetch below stays queued until busy is released.
    single.start([&] { busy.acquire(); });
    auto shortLived = StudyMediaPrefetcher::create(storage, single);
    shortLived->prefetch({first});
    // Drops the shared_ptr, the test's only reference; this is not the prefetcher's own reset().
    // The queued job then finds no prefetcher and reads nothing.
    shortLived.reset();
    busy.release();
    single.waitForDone();
    EXPECT_EQ(storage->reads(first), 0);
}

struct StudyRendererPoolTest : ::testing::Test {
    QThreadPool threadPool;
    std::shared_ptr<PrefetchTestStorage> storage = std::make_shared<PrefetchTestStorage>();
    // In order of creation. The state is shared with the fake page, so it can still be examined
    // after its host is gone. Declared before the pool, whose factory appends to it.
    std::vector<std::shared_ptr<FakeCardReaderPageState>> pages;
    StudyRendererPool pool{storage, threadPool, [this](RichCardReaderHost::ImageData imageData) {
                               pages.push_back(std::make_shared<FakeCardReaderPageState>());
                               return std::make_unique<RichCardReaderHost>(std::make_unique<FakeCardReaderPage>(pages.back()),
                                                                           std::move(imageData));
                           }};

    void TearDown() override { threadPool.waitForDone(); }
};

TEST_F(StudyRendererPoolTest, WarmUpDrawsTheSampleSideInBothHostsOnce)
{
    EXPECT_FALSE(pool.isWarm());
    pool.warmUp();
    pool.warmUp();
    ASSERT_EQ(pages.size(), 2U);
    EXPECT_TRUE(pool.isWarm());
    EXPECT_EQ(pool.frontReader(), pool.frontReader());
    EXPECT_NE(pool.frontReader(), pool.backReader());
    EXPECT_EQ(pool.frontReader()->parent(), &pool);

    for (const auto &page : pages) {
        // Drawing is checked after the page reports ready; a single script shows that the second
        // warmUp queued no further drawing.
        page->ready();
        ASSERT_EQ(page->scripts.size(), 1U);
        const auto [side, theme] = FakeCardReaderPageState::renderArguments(page->scripts.front());
        EXPECT_EQ(theme, "light");
        EXPECT_EQ(side.get<CardSideDocument>(), StudyRendererPool::warmUpSide());
    }
    const CardSideDocument &sample = StudyRendererPool::warmUpSide();
    ASSERT_EQ(sample.blocks.size(), 2U);
    EXPECT_EQ(sample.blocks[0].id, QUuid(QStringLiteral("00000000-0000-0000-0000-0000000057A1")));
    EXPECT_EQ(sample.blocks[0].kind.previewText(), QStringLiteral("\u2026"));
    EXPECT_EQ(sample.blocks[1].kind.as<BlockKind::Formula>()->formula.latex, QStringLiteral("\\frac{d}{dx}x^n = nx^{n-1}"));
}

TEST_F(StudyRendererPoolTest, SessionsKeepTheHostsAndTheLastEndEmptiesTheCache)
{
    RichCardReaderHost *front = pool.frontReader();
    // Generations are compared relative to this start, so the test does not depend on the initial
    // value.
    const std::int64_t start = pool.mediaPrefetcher()->generation();

    EXPECT_EQ(pool.beginSession(), 1);
    EXPECT_EQ(pool.beginSession(), 2);
    pool.endSession();
    EXPECT_EQ(pool.mediaPrefetcher()->generation(), start);
    // One session is still active, so this must leave the hosts in place.
    pool.releaseIfIdle();
    EXPECT_EQ(pool.frontReader(), front);
    pool.endSession();
    EXPECT_EQ(pool.activeSessions(), 0);
    EXPECT_EQ(pool.mediaPrefetcher()->generation(), start + 1);
    // An unmatched end keeps the count at 0 instead of going negative, but still clears the cache,
    // hence start + 2.
    pool.endSession();
    EXPECT_EQ(pool.activeSessions(), 0);
    EXPECT_EQ(pool.mediaPrefetcher()->generation(), start + 2);
    EXPECT_EQ(pool.frontReader(), front);

    pool.releaseIfIdle();
    EXPECT_FALSE(pool.isWarm());
    EXPECT_EQ(pool.mediaPrefetcher()->generation(), start + 3);
    // Hosts are made on demand. Only the front one was ever asked for, so the two pages are the
    // released front host's and this one's.
    pool.frontReader();
    EXPECT_EQ(pages.size(), 2U); // a new front host
}

TEST_F(StudyRendererPoolTest, TheHostsResolveImagesThroughThePrefetchCache)
{
    const QUuid image = QUuid::createUuid();
    storage->put(image, QByteArrayLiteral("bytes"));
    pool.prefetchMedia({image, image});
    // Lets the prefetch finish first, so the tap below must be answered from the cache. The
    // repeated ID costs no second read.
    threadPool.waitForDone();
    EXPECT_EQ(storage->reads(image), 1);

    std::vector<CardImageTap> taps;
    RichCardReaderHost *back = pool.backReader();
    QObject::connect(back, &RichCardReaderHost::imageTapped, [&](const CardImageTap &tap) { taps.push_back(tap); });
    // pages.back() belongs to the back host because backReader() has just created it. The host
    // takes the image's UUID from the tapped source and resolves it to bytes.
    pages.back()->post({{"type", "imageTap"}, {"src", "tavrel-media://media/" + uuidUpperText(image).toStdString()}});
    ASSERT_EQ(taps.size(), 1U);
    EXPECT_EQ(taps.front().data, QByteArrayLiteral("bytes"));
    EXPECT_EQ(pool.resolveImage()(image), QByteArrayLiteral("bytes"));
    EXPECT_EQ(storage->reads(image), 1);

    // Clearing the cache makes the same lookup go to the store again, which raises the count from
    // 1 to 2.
    pool.resetMediaCache();
    EXPECT_EQ(pool.resolveImage()(image), QByteArrayLiteral("bytes"));
    EXPECT_EQ(storage->reads(image), 2);
}

} // namespace
} // namespace tavrel
