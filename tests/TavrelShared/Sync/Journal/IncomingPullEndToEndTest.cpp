// The change feed end to end: sync cycles of the engine over the stored persistence and the real
// client on the tests' backend, for a library whose snapshot is complete. Pages are cut off, answered
// with 5xx or malformed, or fail at the commit; afterwards every change of the feed is journalled
// exactly once and the cursor stands after the last one.

#include "Foundation/Clock.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Sync/Engine/PersonalSyncEngine.h"
#include "Sync/Http/HTTPPersonalSyncClient.h"
#include "Sync/Outbox/InMemoryInstallationIdentity.h"
#include "Sync/OutgoingSyncStore.h"
#include "Sync/Protocol/SyncErrors.h"
#include "Sync/StoredPersonalSync.h"
#include "SyncClientHarness.h"
#include "TaskWaiting.h"

#include <QEventLoop>
#include <QJsonObject>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

using namespace tavrel;
using namespace tavrel::persistence;
using tavrel::testing::FakeReply;
using tavrel::testing::FakeSyncBackend;
using tavrel::testing::waitForTask;

namespace {

struct PullCommitFault : std::runtime_error {
    PullCommitFault() : std::runtime_error("injected at a pull commit") {}
};

class IncomingPullEndToEnd : public tavrel::testing::OutgoingSyncStoreTest {
protected:
    IncomingPullEndToEnd()
    {
        engine = std::make_unique<PersonalSyncEngine>(
            StoredPersonalSync::stagesOf(persistence), client, [] { return SyncAccountState::signedIn; }, [this] { return virtualClock->now(); },
            [this](double seconds, CancellationToken cancellation) -> QCoro::Task<void> {
                return virtualClock->sleep(std::chrono::milliseconds(std::llround(seconds * 1000.0)),
                                           std::move(cancellation));
            },
            [](double, double upper) { return upper / 2; }, PersonalSyncBatchLimits::defaultValue());
        // The scope's snapshot is complete and the feed is read from its start.
        auto state = initSyncState(schema, scope);
        state.setBootstrapComplete(true);
        state.setCursor(FakeSyncBackend::cursorAfter(0));
        context.insert(state.record());
        context.save();
    }

    ~IncomingPullEndToEnd() override
    {
        // A dropped request may still be out: let it end before the backend goes.
        QEventLoop loop;
        QTimer::singleShot(std::chrono::milliseconds(20), &loop, &QEventLoop::quit);
        loop.exec();
    }

    tavrel::testing::SyncClientHarness harness;
    LocalDataScopeProvider provider{*LocalDataScope::fromRawValue(scope)};
    InMemoryInstallationIdentity identity;
    // Called with the number of each delta commit point reached; throws to fail it.
    std::function<void(const S3PersistenceFaultPoint &, int)> atDeltaCommit = [](const S3PersistenceFaultPoint &, int) {
    };
    int deltaCommits = 0;
    std::shared_ptr<StoredPersonalSync> persistence =
        std::make_shared<StoredPersonalSync>(context, provider, collaborators());
    std::shared_ptr<HTTPPersonalSyncClient> client = std::make_shared<HTTPPersonalSyncClient>(
        harness.backend.configuration(), harness.transport, harness.authed, harness.clock);
    std::shared_ptr<ManualClock> virtualClock = std::make_shared<ManualClock>(harness.now, true);
    std::unique_ptr<PersonalSyncEngine> engine;

    StoredPersonalSync::Collaborators collaborators()
    {
        StoredPersonalSync::Collaborators given;
        given.identityProvider = &identity;
        given.faultInjector = [this](const S3PersistenceFaultPoint &point) {
            if (point.which() == S3PersistenceFaultPoint::Case::beforeDeltaCommit)
                atDeltaCommit(point, ++deltaCommits);
            else if (point.which() == S3PersistenceFaultPoint::Case::afterDeltaCommit)
                atDeltaCommit(point, deltaCommits);
        };
        return given;
    }

    void putDecks(int count)
    {
        for (int i = 0; i < count; ++i)
            harness.sync.putEntity(QStringLiteral("deck"), QUuid::createUuid(),
                                   QJsonObject{{"title", QString::number(i)}});
    }

    // Cycles until the cursor stands after the feed's last change (at most `cycles`), waiting out
    // each failed cycle's cooldown.
    std::vector<SyncOutcome> syncUntilCaughtUp(int cycles)
    {
        std::vector<SyncOutcome> outcomes;
        const QString last = FakeSyncBackend::cursorAfter(harness.sync.lastSeq());
        for (int cycle = 0; cycle < cycles && persistence->incoming().cursor() != last; ++cycle) {
            outcomes.push_back(waitForTask(engine->sync()));
            virtualClock->advance(std::chrono::minutes(5));
        }
        return outcomes;
    }

    // The seq of every journalled change, each as often as it was journalled.
    std::multiset<std::int64_t> journalledSeqs()
    {
        std::multiset<std::int64_t> seqs;
        for (const auto &row : fetchAll<PersistedIncomingSyncEnvelope>(context)) {
            EXPECT_TRUE(row.deliveryKey().startsWith(u"delta:"));
            EXPECT_EQ(row.orderIndex(), 1'000'000'000'000'000 + row.deliveryKey().mid(6).toLongLong());
            seqs.insert(row.deliveryKey().mid(6).toLongLong());
        }
        return seqs;
    }

    [[nodiscard]] std::multiset<std::int64_t> wholeFeed() const
    {
        std::multiset<std::int64_t> seqs;
        for (std::int64_t seq = 1; seq <= harness.sync.lastSeq(); ++seq)
            seqs.insert(seq);
        return seqs;
    }

    [[nodiscard]] std::size_t pulls() const { return harness.requests("GET", FakeSyncBackend::pullPath).size(); }
};

TEST_F(IncomingPullEndToEnd, PagesCutOffOrAnsweredWith5xxAreAskedAgainAndEveryChangeIsJournalledOnce)
{
    putDecks(450); // three pages: 200, 200 and 50
    // The first page commits; the second is cut off mid-body, then answered 503 once, both retried.
    atDeltaCommit = [this](const S3PersistenceFaultPoint &point, int commit) {
        if (commit == 1 && point.which() == S3PersistenceFaultPoint::Case::afterDeltaCommit) {
            harness.backend.respondOnce("GET", FakeSyncBackend::pullPath, FakeReply::faulty(FakeReply::Fault::cut));
            harness.backend.respondOnce("GET", FakeSyncBackend::pullPath,
                                        FakeReply::error(503, QStringLiteral("unavailable")));
        }
    };
    const auto outcomes = syncUntilCaughtUp(4);
    EXPECT_EQ(journalledSeqs(), wholeFeed());
    EXPECT_EQ(persistence->incoming().cursor(), FakeSyncBackend::cursorAfter(450));
    EXPECT_GE(pulls(), 5u) << "the cut and the 503 were answered and asked again";

    // A storm that outlasts the retries ends the cycle with the journal and cursor untouched; the
    // changes made meanwhile come with the next cycle.
    putDecks(30);
    harness.backend.respondAlways("GET", FakeSyncBackend::pullPath,
                                  FakeReply::error(502, QStringLiteral("bad gateway")));
    EXPECT_EQ(waitForTask(engine->sync()), SyncOutcome::offline());
    EXPECT_EQ(journalledSeqs().size(), 450u);
    EXPECT_EQ(persistence->incoming().cursor(), FakeSyncBackend::cursorAfter(450));
    harness.backend.clearScript();
    virtualClock->advance(std::chrono::minutes(5));
    (void)syncUntilCaughtUp(3);
    EXPECT_EQ(journalledSeqs(), wholeFeed());
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(IncomingPullEndToEnd, AMalformedPageOrAFailedCommitIsPulledAgainWithoutJournallingAnythingTwice)
{
    putDecks(260); // two pages: 200 and 60
    // The first page's answer does not read as a page.
    harness.backend.respondOnce("GET", FakeSyncBackend::pullPath,
                                FakeReply::json(200, QByteArray(R"({"changes":[{"seq":1}],"nextCursor":"c1"})")));
    EXPECT_EQ(waitForTask(engine->sync()), SyncOutcome::offline());
    EXPECT_TRUE(journalledSeqs().empty());
    EXPECT_EQ(persistence->incoming().cursor(), FakeSyncBackend::cursorAfter(0));
    virtualClock->advance(std::chrono::minutes(5));

    // Then the second page fails just before its commit, and once more just after it: the first
    // time nothing of it stays, the second time it stays and only the call fails.
    int failures = 0;
    atDeltaCommit = [&failures](const S3PersistenceFaultPoint &point, int commit) {
        const bool before = point.which() == S3PersistenceFaultPoint::Case::beforeDeltaCommit;
        if ((commit == 2 && before) || (commit == 3 && !before)) {
            ++failures;
            throw PullCommitFault();
        }
    };
    const auto outcomes = syncUntilCaughtUp(4);
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(journalledSeqs(), wholeFeed());
    EXPECT_EQ(persistence->incoming().cursor(), FakeSyncBackend::cursorAfter(260));
    EXPECT_FALSE(context.hasChanges());
    ASSERT_FALSE(outcomes.empty());
    EXPECT_EQ(outcomes.back(), SyncOutcome::offline()) << "the last page was saved, its call failed";

    // The next cycle finds nothing new.
    EXPECT_EQ(waitForTask(engine->sync()), SyncOutcome::synced());
    EXPECT_EQ(journalledSeqs(), wholeFeed());
}

} // namespace
