// Whole sync cycles of the engine on the real HTTP client over the tests' sync backend: how the
// incoming side recovers from a refused cursor, an interrupted or expired snapshot and a rewound feed.
#include "Sync/Engine/PersonalSyncEngine.h"

#include "ScriptedSyncPersistence.h"
#include "Sync/Http/HTTPPersonalSyncClient.h"
#include "SyncClientHarness.h"
#include "TaskWaiting.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <memory>
#include <vector>

namespace tavrel::enginerecoverytests {

using testing::FakeReply;
using testing::FakeRequest;
using testing::FakeSyncBackend;
using testing::ScriptedSyncPersistence;
using testing::waitForTask;

// New mutation and entity IDs on each call make a pushed deck a new entity on the backend and not
// an update of an earlier one.
SyncContentMutationV2 localDeck(const QString &title)
{
    SyncContentMutationV2 change;
    change.clientMutationID = QUuid::createUuid();
    change.op = QStringLiteral("upsert");
    change.kind = QStringLiteral("deck");
    change.entityID = QUuid::createUuid();
    change.position = QStringLiteral("a0");
    change.updatedAt = QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
    change.payload = JSONValue::object(JSONValue::Object{{QStringLiteral("title"), JSONValue::string(title)}});
    return change;
}

// Here the engine is a plain member, built once on the first persistence, and its time is the
// field `now`: it stands still until a test moves it, and sleeping does not move it. A test that
// needs a fresh persistence has to build an engine of its own.
class EngineRecoveryOnFakeBackend : public ::testing::Test {
protected:
    EngineRecoveryOnFakeBackend()
    {
        engine.setOnProgress([this](const SyncProgressEvent &event) { events.push_back(event); });
    }

    // Decks stored by another device: the feed's first entries and the next snapshot's content.
    void putRemoteDecks(int count)
    {
        // Each deck takes the next place in the feed, so after three of them the cursor at its end
        // is c3.
        for (int index = 0; index < count; ++index)
            harness.sync.putEntity(QStringLiteral("deck"), QUuid::createUuid(),
                                   QJsonObject{{"title", QStringLiteral("Remote %1").arg(index)}});
    }

    SyncOutcome cycle() { return waitForTask(engine.sync()); }

    // The sync requests the backend saw, in order, as "METHOD path[ cursor|pageToken]".
    [[nodiscard]] std::vector<QString> syncRequests() const
    {
        std::vector<QString> seen;
        for (const FakeRequest &request : harness.backend.requests()) {
            // Only sync paths are listed, so an expected list does not have to name other traffic
            // of the client.
            if (!request.path.startsWith(QLatin1String("/v1/sync/")))
                continue;
            QString line = QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
            // A pull without a cursor still gets the trailing space, because a missing query item
            // reads as an empty string.
            if (request.path == FakeSyncBackend::pullPath)
                line += QLatin1Char(' ') + request.query.queryItemValue(QStringLiteral("cursor"));
            if (request.path == FakeSyncBackend::bootstrapPagesPath)
                line += QLatin1Char(' ') + request.query.queryItemValue(QStringLiteral("pageToken"));
            seen.push_back(line);
        }
        return seen;
    }

    [[nodiscard]] std::int64_t eventCount(SyncProgressEvent::Case eventCase) const
    {
        return std::count_if(events.begin(), events.end(),
                             [eventCase](const SyncProgressEvent &event) { return event.eventCase() == eventCase; });
    }

    testing::SyncClientHarness harness;
    std::shared_ptr<ScriptedSyncPersistence> persistence = std::make_shared<ScriptedSyncPersistence>();
    std::shared_ptr<HTTPPersonalSyncClient> client = std::make_shared<HTTPPersonalSyncClient>(
        harness.backend.configuration(), harness.transport, harness.authed, harness.clock);
    QDateTime now = QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
    std::vector<double> sleeps;
    std::vector<SyncProgressEvent> events;
    // Comes after the fields its initialiser uses, as members are built in the order of
    // declaration, and is destroyed before them. Jitter is drawn as 0, so tests look at whether a
    // sleep was asked for, not at how long it was.
    PersonalSyncEngine engine{persistence,
                              client,
                              [] { return SyncAccountState::signedIn; },
                              [this] { return now; },
                              [this](double seconds, CancellationToken cancellation) {
                                  return recordSleep(seconds, std::move(cancellation));
                              },
                              [](double, double) { return 0.0; },
                              PersonalSyncBatchLimits::defaultValue()};

private:
    // The callback forwards to a member function because a coroutine lambda would reach its
    // captures through the closure object, which must then outlive the coroutine. The sleep is
    // noted and ends at once, with `now` unchanged.
    QCoro::Task<void> recordSleep(double seconds, CancellationToken)
    {
        sleeps.push_back(seconds);
        co_return;
    }
};

// The feed holds three decks and the stored cursor stands after the first. The refusal makes the
// engine drop its bootstrap progress, fetch a snapshot and pull from c3, the cursor that came with
// it, all without ending the cycle.
TEST_F(EngineRecoveryOnFakeBackend, AnExpiredCursorIsRecoveredByASnapshotAppliedAndPulledInOneCycle)
{
    putRemoteDecks(3);
    persistence->storedCursor = FakeSyncBackend::cursorAfter(1);
    harness.backend.respondOnce("GET", FakeSyncBackend::pullPath,
                                FakeReply::error(410, QStringLiteral("sync_cursor_expired")));

    EXPECT_EQ(cycle(), SyncOutcome::synced());

    EXPECT_EQ(syncRequests(), (std::vector<QString>{"GET /v1/sync/pull c1", "POST /v1/sync/bootstrap",
                                                    "GET /v1/sync/pull c3"}));
    EXPECT_EQ(persistence->callCount(QStringLiteral("discardBootstrapProgress")), 1);
    // The three decks fit in the page that the bootstrap POST itself returns, which is why no page
    // request is in the list above.
    ASSERT_EQ(persistence->committedBootstrapPages.size(), 1u);
    EXPECT_EQ(persistence->committedBootstrapPages[0].changes.size(), 3u);
    // The snapshot was applied, and the feed read on from the cursor it named.
    EXPECT_EQ(persistence->pendingIncoming, 0);
    EXPECT_EQ(persistence->storedCursor, FakeSyncBackend::cursorAfter(3));
    EXPECT_EQ(eventCount(SyncProgressEvent::Case::cursorRecoveryStarted), 1);
    EXPECT_EQ(eventCount(SyncProgressEvent::Case::cycleStarted), 1);
    // The 410 is acted on and not retried, so there is no back-off even though the cycle met an
    // error.
    EXPECT_TRUE(sleeps.empty());
}

// Five decks at two a page make three pages. A snapshot that is still served goes on after its
// first page, which makes 3 commits in all. An expired one is given up and downloaded anew, which
// makes 1 + 3 = 4.
TEST_F(EngineRecoveryOnFakeBackend, AnInterruptedSnapshotResumesFromItsPageTokenAnExpiredOneStartsOver)
{
    for (const bool expired : {false, true}) {
        SCOPED_TRACE(expired ? "expired" : "still served");
        harness.backend.clearRequests();
        persistence = std::make_shared<ScriptedSyncPersistence>();
        persistence->bootstrapped = false;
        // Needed for each case because the fixture's engine was built on another persistence. Both
        // cycles of a case use this one engine, as a continued download would.
        PersonalSyncEngine fresh{persistence,
                                 client,
                                 [] { return SyncAccountState::signedIn; },
                                 [this] { return now; },
                                 [](double, CancellationToken) -> QCoro::Task<void> { co_return; },
                                 [](double, double) { return 0.0; },
                                 PersonalSyncBatchLimits::defaultValue()};
        // The decks stay on the backend for the second case. Adding them again would change its
        // number of pages.
        if (!expired)
            putRemoteDecks(5);
        harness.sync.setSnapshotPageSize(2);

        // The first cycle stops after one page: the next page request is refused.
        harness.backend.respondOnce("GET", FakeSyncBackend::bootstrapPagesPath,
                                    FakeReply::error(400, QStringLiteral("page_unavailable")));
        // A 400 is not retried, so the one scripted refusal is enough to end the cycle with a
        // single page committed.
        EXPECT_EQ(waitForTask(fresh.sync()), SyncOutcome::offline());
        ASSERT_EQ(persistence->committedBootstrapPages.size(), 1u);
        // Holds the snapshot ID and token of the broken download, against which the first request
        // of the second cycle is compared.
        const std::optional<SyncBootstrapResumePoint> resume = persistence->bootstrapResumePoint();
        ASSERT_TRUE(resume);

        if (expired)
            harness.sync.expireSnapshots();
        now = now.addSecs(31); // past the failure's cooldown
        harness.backend.clearRequests();
        EXPECT_EQ(waitForTask(fresh.sync()), SyncOutcome::synced());

        const std::vector<QString> requests = syncRequests();
        ASSERT_FALSE(requests.empty());
        // Holds for the expired snapshot too: the engine learns of the expiry only from the
        // answer, so it tries the stored token first.
        EXPECT_EQ(requests.front(), "GET /v1/sync/bootstrap/pages " + resume->pageToken);
        const std::vector<FakeRequest> resumed = harness.requests("GET", FakeSyncBackend::bootstrapPagesPath);
        ASSERT_FALSE(resumed.empty());
        EXPECT_EQ(resumed.front().query.queryItemValue(QStringLiteral("snapshotId")), resume->snapshotID);
        EXPECT_EQ(harness.requests("POST", FakeSyncBackend::bootstrapPath).size(), expired ? 1u : 0u);
        EXPECT_EQ(persistence->callCount(QStringLiteral("discardBootstrapProgress")), expired ? 1 : 0);
        // One page before the interruption, then the rest of the same snapshot or all of a new one.
        EXPECT_EQ(persistence->committedBootstrapPages.size(), expired ? 4u : 3u);
        // Compares two truth values: the last page belongs to the old snapshot exactly when that
        // snapshot had not expired.
        EXPECT_EQ(persistence->committedBootstrapPages.back().snapshotID == resume->snapshotID, !expired);
        EXPECT_TRUE(persistence->bootstrapped);
        EXPECT_EQ(persistence->storedCursor, FakeSyncBackend::cursorAfter(harness.sync.lastSeq()));
    }
}

// The first pull reveals the rewind. Local content goes out before the snapshot is requested, and
// what was edited during the download goes out after it, before the last pull. One cycle thus
// leaves nothing pending.
TEST_F(EngineRecoveryOnFakeBackend, ARewoundFeedPushesBeforeAndAfterTheNewSnapshot)
{
    putRemoteDecks(2);
    persistence->storedCursor = FakeSyncBackend::cursorAfter(2);
    harness.sync.rewindFeed(5);
    // The persistence re-stages local content when the rewind begins; an edit lands while the new
    // snapshot downloads.
    persistence->duringCall = [this](const QString &requirement) {
        if (requirement == QLatin1String("beginRewoundBootstrap")) {
            persistence->pendingContent.push_back(localDeck(QStringLiteral("Re-staged")));
            persistence->reStagedByRewind = true;
        } else if (requirement == QLatin1String("commitBootstrapPage")) {
            persistence->pendingContent.push_back(localDeck(QStringLiteral("Edited meanwhile")));
        }
    };

    EXPECT_EQ(cycle(), SyncOutcome::synced());

    // The number given to rewindFeed() arrives at the persistence unchanged, and the rewind is
    // begun only once.
    EXPECT_EQ(persistence->rewoundBootstraps, (std::vector<std::int64_t>{5}));
    EXPECT_EQ(syncRequests(), (std::vector<QString>{"GET /v1/sync/pull c2", "POST /v1/sync/push", "POST /v1/sync/bootstrap",
                                                    "POST /v1/sync/push", "GET /v1/sync/pull c3"}));
    // One applied answer for each push: the re-staged deck first, then the deck edited meanwhile.
    ASSERT_EQ(persistence->appliedContentResults.size(), 2u);
    EXPECT_TRUE(persistence->pendingContent.empty());
    // The hook only raises this flag, so finding it lowered shows that it was reset in the course
    // of the cycle.
    EXPECT_FALSE(persistence->reStagedByRewind);
    EXPECT_EQ(eventCount(SyncProgressEvent::Case::cursorRecoveryStarted), 1);
    // The new snapshot holds the two remote decks; the pushed ones come back through the feed.
    EXPECT_EQ(persistence->committedBootstrapPages.size(), 1u);
    EXPECT_EQ(persistence->storedCursor, FakeSyncBackend::cursorAfter(harness.sync.lastSeq()));
}

} // namespace tavrel::enginerecoverytests
