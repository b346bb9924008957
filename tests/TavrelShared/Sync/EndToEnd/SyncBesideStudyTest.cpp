// A sync cycle beside study: the window's thread runs the cycle's steps between its turns and never
// flushes the disk meanwhile (a flush there takes longer than a turn may on a busy disk: here each
// one made on that thread takes 150 ms) nor makes a temporary file for a savepoint's journal, and a
// rating made in the middle of the cycle is stored at once. The cycle is a device's first: its
// library pushed in batches, the account's snapshot of it journalled page by page and settled, and
// the feed read after it.

#include "LearningHistory/LearningHistoryStore.h"
#include "Study/ReviewRecords.h"
#include "Sync/EndToEnd/LiveSyncLibrary.h"
#include "ViewModels/Study/StudySessionViewModel.h"

#include "EventLoopGapWatch.h"
#include "FakeBackend.h"
#include "FakeSyncBackend.h"
#include "LiveSyncDevice.h"
#include "SyncWatchVfs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace tavrel::sync_beside_study_test {

using tavrel::testing::FakeBackend;
using tavrel::testing::FakeSyncBackend;
using tavrel::testing::LiveSyncDevice;

// What a flush made on the window's thread costs here, and the longest the window's loop may go
// without a turn (stretched in the sanitizer build, whose CPU-bound steps run several times slower;
// the flush and file counts below hold in every build).
constexpr std::chrono::milliseconds slowFlush{150};
constexpr qint64 longestTurnMilliseconds = 100 * tavrel::testing::instrumentedSlowdown;

TEST(SyncBesideStudy, AFirstCycleOfFourThousandChangesNeverFlushesOnTheWindowsThreadAndARatingMeanwhileIsStoredAtOnce)
{
    tavrel::testing::SyncWatchVfs vfs(std::this_thread::get_id(), slowFlush);
    FakeBackend backend;
    FakeSyncBackend sync{backend};
    LiveSyncDevice device{backend};
    device.signIn();
    QStringList questions;
    for (int i = 0; i < 2000; ++i)
        questions.append(QStringLiteral("Question %1").arg(i));
    const Deck deck = tavrel::testing::addLiveSyncDeck(device, QStringLiteral("Batch"), questions);
    const std::unique_ptr<StudySessionViewModel> session = device.container->makeStudySessionViewModel(
        deck.id, std::nullopt, false, false, QList<QUuid>{deck.cards.front().id});
    ASSERT_TRUE(session);
    session->reveal();
    const auto reviews = [&] { return device.container->learningHistoryStore()->reviewEvents(std::nullopt).size(); };
    const std::size_t reviewsBefore = reviews();
    backend.clearRequests();
    const int flushesBefore = vfs.syncsOnWatchedThread();
    const int savepointFilesBefore = vfs.savepointJournalFilesOnWatchedThread();

    // Once the first push is out, a rating, timed until it reads back as stored.
    std::optional<qint64> ratingMilliseconds;
    QTimer rater;
    rater.setInterval(std::chrono::milliseconds(5));
    QObject::connect(&rater, &QTimer::timeout, [&] {
        if (ratingMilliseconds || backend.requests("POST", QStringLiteral("/v1/sync/push")).empty())
            return;
        rater.stop();
        QElapsedTimer timer;
        timer.start();
        session->rate(ReviewRating::good);
        QDeadlineTimer deadline(std::chrono::seconds(2));
        while (reviews() == reviewsBefore && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ratingMilliseconds = timer.elapsed();
    });
    rater.start();
    // The backend answers on this thread too, which a window's thread never does: its time is left out.
    std::optional<tavrel::testing::EventLoopGapWatch> watch;
    watch.emplace(std::chrono::milliseconds(5), [&backend] { return backend.servingTime(); });
    device.syncNowAndWait();
    const qint64 longestGap = watch->longestGapMilliseconds();
    rater.stop();

    ASSERT_EQ(device.lastOutcome(), SyncOutcome::synced());
    EXPECT_EQ(reviews(), reviewsBefore + 1) << "the rating is stored once";
    ASSERT_TRUE(ratingMilliseconds) << "no rating was made during the cycle";
    EXPECT_LE(*ratingMilliseconds, longestTurnMilliseconds) << "the rating waited";
    EXPECT_EQ(vfs.syncsOnWatchedThread(), flushesBefore) << "the window's thread flushed the disk";
    EXPECT_EQ(vfs.savepointJournalFilesOnWatchedThread(), savepointFilesBefore)
        << "a savepoint's journal on the window's thread went to a file";
    EXPECT_LE(longestGap, longestTurnMilliseconds) << "the window's loop went that long without a turn";
    // Nothing lost on the way: the deck, its notes and cards all reached the backend, and the cycle
    // left nothing to send.
    EXPECT_GE(sync.lastSeq(), 1 + 2 * questions.size());
    EXPECT_EQ(device.status().outgoingPending, 0);
}

} // namespace tavrel::sync_beside_study_test
