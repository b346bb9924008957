// Whole sync cycles of the engine over the stored persistence on a store file, the real HTTP client
// and the tests' backend, with faults on the way: connections dropped while a push or a page is under
// way, server error storms, pages that do not read, clocks hours apart and the scope selection moving
// while a request is out. After each fault, clean cycles must leave the server and the store agreeing:
// every deck on both sides once, with the same title and revision, and no bookkeeping left over.

#include "Accounts/AuthModel.h"
#include "CardContent/CardContentDocument.h"
#include "CommittedStoreRows.h"
#include "CardContent/LegacyCardBlocks.h"
#include "Foundation/Clock.h"
#include "Foundation/Uuid.h"
#include "LearningHistory/LearningEventEnvelope.h"
#include "LearningHistory/LearningEventFold.h"
#include "Library/LibraryEntities.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "LiveSyncDevice.h"
#include "Media/HTTPMediaSyncClient.h"
#include "Media/LocalMediaStore.h"
#include "MediaDecodableImages.h"
#include "MediaStoreFixtures.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/PersistenceTestStore.h"
#include "Study/ReviewRecords.h"
#include "Sync/EndToEnd/LiveSyncLibrary.h"
#include "Sync/Engine/PersonalSyncEngine.h"
#include "Sync/Http/HTTPPersonalSyncClient.h"
#include "Sync/Outbox/InMemoryInstallationIdentity.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "Sync/Outbox/StoredLearningOutbox.h"
#include "Sync/OutgoingSyncStore.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/SyncErrors.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"
#include "Sync/StoredPersonalSync.h"
#include "SyncClientHarness.h"
#include "TaskWaiting.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace tavrel::sync_faults_end_to_end_test {

using namespace tavrel::persistence;
using tavrel::testing::FakeReply;
using tavrel::testing::FakeRequest;
using tavrel::testing::FakeSyncBackend;
using tavrel::testing::waitForTask;

// The application's transport with a hook between an answer's arrival and its hand-over to the
// client: what a test does there happens while the engine is still waiting for the request.
class AnswerHookTransport final : public HTTPClient {
public:
    explicit AnswerHookTransport(std::shared_ptr<HTTPClient> inner) : m_inner(std::move(inner)) {}

    // Called with each answered request; may throw, as a transport fails.
    std::function<void(const HTTPRequest &)> onAnswer;

    // The request is taken by value and moved into the inner transport, so the hook runs only
    // after the inner transport has an answer. If the hook throws, the exception leaves through
    // this coroutine and the answer is dropped: the client sees a failed request although the
    // server has already acted on it.
    QCoro::Task<HTTPAnswer> send(HTTPRequest request) override
    {
        // Copied before the move below, because the hook still needs the method and URL once the
        // original has been given away.
        const HTTPRequest sent = request;
        HTTPAnswer answer = co_await m_inner->send(std::move(request));
        if (onAnswer)
            onAnswer(sent);
        co_return answer;
    }

private:
    std::shared_ptr<HTTPClient> m_inner;
};

// Goes through text, so a payload built by the production mapper reaches the fake backend in the
// form it would have on the wire. A value that is not an object comes out as an empty object.
QJsonObject qtJSON(const JSONValue &value)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(value.toJSONText())).object();
}

using tavrel::testing::committedRowsOf;

// The members below are initialised in the order they are declared, and several initialisers use
// earlier members. Keep the harness, the clock, the media objects and the outboxes above the
// persistence, and the transport above the client, when adding or moving one.
class SyncFaultsEndToEnd : public tavrel::testing::OutgoingSyncStoreTest {
protected:
    SyncFaultsEndToEnd()
    {
        // The engine is built in the constructor's body, when every member it captures exists. All
        // its time comes from the virtual clock, so retries and cooldowns pass without real
        // waiting, and the sign-in state is asked through a lambda, so a test can change it in the
        // middle of a cycle.
        engine = std::make_unique<PersonalSyncEngine>(
            StoredPersonalSync::stagesOf(persistence), client, [this] { return signedIn ? SyncAccountState::signedIn : SyncAccountState::signedOut; },
            [this] { return virtualClock->now(); },
            [this](double seconds, CancellationToken cancellation) -> QCoro::Task<void> {
                // The engine counts in seconds and the manual clock in milliseconds; rounding
                // keeps a delay such as 0.25 s at exactly 250 ms instead of cutting off a floating
                // point remainder.
                return virtualClock->sleep(std::chrono::milliseconds(std::llround(seconds * 1000.0)),
                                           std::move(cancellation));
            },
            [](double, double upper) { return upper / 2; }, PersonalSyncBatchLimits::defaultValue());
    }

    ~SyncFaultsEndToEnd() override
    {
        // The hooks capture locals of the test body by reference, and those are gone by now.
        // Clearing the hook first keeps an answer that arrives in the loop below from calling into
        // them.
        transport->onAnswer = nullptr;
        // A dropped request may still be out: let it end before the backend goes.
        QEventLoop loop;
        // Real time, not the virtual clock: the backend's sockets are served by the Qt event loop,
        // which has to run for a request to end.
        QTimer::singleShot(std::chrono::milliseconds(20), &loop, &QEventLoop::quit);
        loop.exec();
    }

    const LocalDataScope scopeA = *LocalDataScope::fromRawValue(scope);
    const LocalDataScope scopeB = LocalDataScope::account(QStringLiteral("user-2"));
    tavrel::testing::SyncClientHarness harness;
    LocalDataScopeProvider provider{scopeA};
    InMemoryInstallationIdentity identity;
    // Read by the engine's account lambda at each call, so setting it to false takes effect in a
    // cycle that is already running.
    bool signedIn = true;
    // The device's clock: what stamps staged changes and learning events; the backend's to begin with.
    std::int64_t deviceMillis = QDateTime::currentMSecsSinceEpoch();
    // Reads deviceMillis at each call. The outboxes, the media store and the persistence hold
    // copies of this function, and since each copy captures this fixture, one change of
    // deviceMillis moves them all together.
    std::function<QDateTime()> deviceClock = [this] { return QDateTime::fromMSecsSinceEpoch(deviceMillis, Qt::UTC); };
    // Called at each commit point of the persistence.
    std::function<void(const S3PersistenceFaultPoint &)> atCommitPoint = [](const S3PersistenceFaultPoint &) {};
    std::unique_ptr<LocalMediaStore> media = std::make_unique<LocalMediaStore>(
        std::make_shared<InMemoryImageStorage>(), std::make_unique<mediatest::ControlledIndex>(), deviceClock);
    // Uses the harness's transport directly and not the hooked one, so onAnswer does not see image
    // downloads.
    std::shared_ptr<MediaSyncClient> mediaClient = std::make_shared<HTTPMediaSyncClient>(
        harness.backend.configuration(), harness.transport, harness.authed, harness.clock);
    StoredContentOutbox contentOutbox{context, provider, deviceClock};
    StoredLearningOutbox learningOutbox{context, provider, identity, deviceClock, QTimeZone::utc()};
    // The initialiser calls collaborators(), which reads identity, mediaClient, media, deviceClock
    // and atCommitPoint. They must stay declared above this line, or it would read members that
    // are not constructed yet.
    std::shared_ptr<StoredPersonalSync> persistence =
        std::make_shared<StoredPersonalSync>(context, provider, collaborators());
    // Wraps the harness's transport, so requests still go to the fake backend over the real HTTP
    // client and only the hand-over of the answer can be interfered with.
    std::shared_ptr<AnswerHookTransport> transport = std::make_shared<AnswerHookTransport>(harness.transport);
    std::shared_ptr<HTTPPersonalSyncClient> client = std::make_shared<HTTPPersonalSyncClient>(
        harness.backend.configuration(), transport, harness.authed, harness.clock);
    std::shared_ptr<ManualClock> virtualClock = std::make_shared<ManualClock>(harness.now, true);
    // Declared after everything its lambdas and stages use, so it is destroyed before them.
    std::unique_ptr<PersonalSyncEngine> engine;
    // Every deck either side made, with the title both sides must end with.
    std::map<QUuid, QString> decks;

    // Called once, while the members are being initialised. The media store is passed as a plain
    // pointer and stays owned by the fixture.
    StoredPersonalSync::Collaborators collaborators()
    {
        StoredPersonalSync::Collaborators given;
        given.identityProvider = &identity;
        given.mediaClient = mediaClient;
        given.mediaStore = media.get();
        given.now = deviceClock;
        // Forwards to atCommitPoint through the fixture instead of copying it, so a test can
        // assign a new hook at any time after the persistence is built.
        given.faultInjector = [this](const S3PersistenceFaultPoint &point) { atCommitPoint(point); };
        return given;
    }

    [[nodiscard]] QString storeFile() const { return folder.filePath(QStringLiteral("library.store")); }

    // The scope's snapshot is complete and its feed is read from the start.
    void markBootstrapped()
    {
        // With the bootstrap marked complete and the cursor at 0, the first cycle reads the feed
        // from its first change and starts no snapshot. Tests that want the snapshot route leave
        // this call out.
        auto state = initSyncState(schema, scope);
        state.setBootstrapComplete(true);
        state.setCursor(FakeSyncBackend::cursorAfter(0));
        context.insert(state.record());
        context.save();
    }

    // A deck made on this device, saved and staged for upload.
    QUuid localDeck(const QString &title)
    {
        auto row = tavrel::persistence::testing::newDeckRow(schema);
        row.setScopeId(scope);
        row.setScopedKey(ScopedKeys::scopedKey(scope, row.id()));
        row.setTitle(title);
        context.insert(row.record());
        // Staged in the same context before the single save below, so the deck row and its outbox
        // entry are committed together and the store never holds one without the other.
        contentOutbox.stage({.kind = SyncKind::deck,
                             .entityId = row.id(),
                             .position = QStringLiteral("0"),
                             .payload = ContentSyncMapper::deckPayload(toDomainWithCards(row, {}))});
        context.save();
        // Records what expectConverged will look for. A deck made without an entry here would make
        // its count of stored decks disagree.
        decks[row.id()] = title;
        return row.id();
    }

    // Titles are numbered by the size of the decks map, which remoteDecks shares, so they do not
    // repeat: three local decks are "mine 0" to "mine 2" and the next remote one is "theirs 3".
    void localDecks(int count)
    {
        for (int i = 0; i < count; ++i)
            (void)localDeck(QStringLiteral("mine %1").arg(decks.size()));
    }

    // Built with the mapper that the local decks also use, so a remote deck differs from a local
    // one only in how it reaches the server.
    static JSONValue deckPayload(const QUuid &id, const QString &title)
    {
        return ContentSyncMapper::deckPayload(Deck::full(id, std::nullopt, title, {}, QStringLiteral("book"),
                                                         DeckAccent::blue, {}, std::nullopt, {}));
    }

    // Decks another device pushed.
    void remoteDecks(int count)
    {
        for (int i = 0; i < count; ++i) {
            const QUuid id = QUuid::createUuid();
            const QString title = QStringLiteral("theirs %1").arg(decks.size());
            // Put straight into the backend without a push from this device. Each call adds one
            // change to the feed, so 250 decks bring its last sequence number to 250.
            harness.sync.putEntity(QStringLiteral("deck"), id, qtJSON(deckPayload(id, title)), std::nullopt,
                                   QStringLiteral("0"));
            decks[id] = title;
        }
    }

    LearningEventEnvelope recordReview(const QUuid &memoryUnit)
    {
        // One millisecond further for each review, so two reviews recorded in a row do not share
        // their time of occurrence.
        ++deviceMillis;
        ReviewEvent event;
        event.id = QUuid::createUuid();
        event.memoryUnitID = memoryUnit;
        event.occurredAt = deviceClock();
        // The envelope is made first and enqueued separately, so the caller gets it as it was
        // first stamped. The entry that finally reaches the server can carry another clock and
        // installation, as the clock test shows.
        const auto envelope = learningOutbox.makeReviewEventEnvelope(event, std::nullopt);
        (void)learningOutbox.enqueueEnvelope(envelope);
        context.save();
        return envelope;
    }

    // Cycles until one is clean (at most `cycles`), waiting out each failed cycle's cooldown.
    std::vector<SyncOutcome> syncUntilSynced(int cycles = 6)
    {
        std::vector<SyncOutcome> outcomes;
        for (int cycle = 0; cycle < cycles; ++cycle) {
            outcomes.push_back(waitForTask(engine->sync()));
            // Advanced after a clean cycle as well, so whatever the caller runs next does not
            // start inside a cooldown.
            virtualClock->advance(std::chrono::minutes(5));
            if (outcomes.back() == SyncOutcome::synced())
                break;
        }
        return outcomes;
    }

    // The server and the store agree on every deck, each once, and nothing waits on either side.
    void expectConverged()
    {
        // This helper runs the cycles itself before it checks anything, so a test must make all
        // its assertions about the state after a fault before calling it.
        const std::vector<SyncOutcome> outcomes = syncUntilSynced();
        // The ASSERT macros return only from this helper: after a failure here the calling test
        // goes on, and its later checks may fail as a consequence.
        ASSERT_FALSE(outcomes.empty());
        EXPECT_EQ(outcomes.back(), SyncOutcome::synced());
        EXPECT_FALSE(context.hasChanges());
        // These counts are not limited to one scope. A test that expects an entry or an issue to
        // remain, such as one with a parked note, cannot use this helper.
        EXPECT_EQ(countOf<PersistedContentOutboxEntry>(), 0);
        EXPECT_EQ(countOf<PersistedLearningOutboxEntry>(), 0);
        EXPECT_EQ(countOf<PersistedSyncConflict>(), 0);
        EXPECT_EQ(countOf<PersistedSyncIssue>(), 0);
        const auto stored = fetchAll<PersistedDeck>(context, where<PersistedDeck>(PersistedDeck::Property::scopeId, scope));
        // Together with the lookup of each expected deck below, the equal size rules out
        // strangers: if every expected deck is found and the counts match, no further row can
        // exist.
        EXPECT_EQ(stored.size(), decks.size()) << "no deck lost or doubled in the store";
        for (const auto &[id, title] : decks) {
            SCOPED_TRACE(title.toStdString());
            const auto held = harness.sync.entity(QStringLiteral("deck"), id);
            ASSERT_TRUE(held);
            EXPECT_EQ(held->payload.toObject().value("title").toString(), title);
            // The revision remembered for a deck must be the server's current one, for decks that
            // were pushed as well as for those that were received.
            EXPECT_EQ(persistence->scope().knownServerRevision(QStringLiteral("deck"), id), held->revision);
            const auto row = fetchFirst<PersistedDeck>(
                context, where<PersistedDeck>(PersistedDeck::Property::scopedKey, ScopedKeys::scopedKey(scope, id)));
            ASSERT_TRUE(row);
            EXPECT_EQ(row.title(), title);
        }
        // The feed has nothing after the stored cursor.
        const std::optional<QString> cursor = persistence->incoming().cursor();
        ASSERT_TRUE(cursor);
        // Asks the server itself instead of trusting the stored cursor: a cursor that had stopped
        // early would bring the remaining changes back here.
        EXPECT_TRUE(waitForTask(client->pull(*cursor, 200)).changes.empty());
        // Each change of the feed journalled once at most.
        std::multiset<QString> keys;
        // A multiset keeps repeated keys, so a change journalled twice shows as a count of 2 for
        // its delivery key.
        for (const auto &row : fetchAll<PersistedIncomingSyncEnvelope>(context))
            keys.insert(row.deliveryKey());
        for (const QString &key : keys)
            EXPECT_EQ(keys.count(key), 1u) << key.toStdString();
    }

    [[nodiscard]] std::size_t requestsTo(const QByteArray &method, const QString &path) const
    {
        return harness.requests(method, path).size();
    }
    // QUrl::path() leaves the query out, so a pull matches whatever cursor and limit it carries.
    [[nodiscard]] static bool isRoute(const HTTPRequest &request, const QByteArray &method, const QString &path)
    {
        return request.method == method && request.url.path() == path;
    }
};

// Dropped connections.

TEST_F(SyncFaultsEndToEnd, ConnectionsDroppedWhileAPushOrAPageIsUnderWayLoseNothingAndTheNextCyclesConverge)
{
    // Without this the cycle would download a snapshot, and the feed pages this test breaks would
    // not be asked for in the same way.
    markBootstrapped();
    localDecks(3);
    // The feed is served 200 changes at a time, so 250 decks come as pages of 200 and 50.
    remoteDecks(250); // the feed: two pages

    // The push's connection closes without an answer, every try: nothing reached the server.
    harness.backend.respondAlways("POST", FakeSyncBackend::pushPath, FakeReply::faulty(FakeReply::Fault::drop));
    // The fault is scripted for every try, because the cycle retries: a single dropped connection
    // would be made good within the cycle and the outcome would not be offline.
    EXPECT_EQ(waitForTask(engine->sync()), SyncOutcome::offline());
    harness.backend.clearScript();
    EXPECT_EQ(countOf<PersistedContentOutboxEntry>(), 3);
    // Still the 250 remote decks, so none of the three local ones was applied.
    EXPECT_EQ(harness.sync.lastSeq(), 250);
    // The cursor has not moved either: a cycle whose push fails takes in no page of the feed.
    EXPECT_EQ(persistence->incoming().cursor(), FakeSyncBackend::cursorAfter(0));
    // Waits out the cooldown of the failed cycle; a cycle started inside it would send nothing and
    // the next fault would not be reached.
    virtualClock->advance(std::chrono::minutes(5));

    // Then the server applies the push and the connection goes before its answer is read, every try.
    transport->onAnswer = [](const HTTPRequest &request) {
        if (isRoute(request, "POST", FakeSyncBackend::pushPath))
            throw AuthError::network(QStringLiteral("connection lost"));
    };
    EXPECT_EQ(waitForTask(engine->sync()), SyncOutcome::offline());
    transport->onAnswer = nullptr;
    // 250 remote decks and 3 local ones make 253. The push was sent several times, and a second
    // application of it would have raised the number further.
    EXPECT_EQ(harness.sync.lastSeq(), 253) << "applied once however often it was sent";
    // The entries stay because only an answer that was read may remove them. The device cannot
    // tell this case from the one before, in which nothing arrived, so it has to send them again.
    EXPECT_EQ(countOf<PersistedContentOutboxEntry>(), 3);
    virtualClock->advance(std::chrono::minutes(5));

    // The resent push is answered as duplicates; the feed's first page commits and the connection of
    // the second drops, every try.
    atCommitPoint = [this](const S3PersistenceFaultPoint &point) {
        if (point.which() == S3PersistenceFaultPoint::Case::afterDeltaCommit)
            harness.backend.respondAlways("GET", FakeSyncBackend::pullPath, FakeReply::faulty(FakeReply::Fault::drop));
    };
    EXPECT_EQ(waitForTask(engine->sync()), SyncOutcome::offline());
    atCommitPoint = [](const S3PersistenceFaultPoint &) {};
    harness.backend.clearScript();
    // Empty although the cycle failed: the acknowledgement of the push is committed by itself and
    // is not undone by a later failure in the download.
    EXPECT_EQ(countOf<PersistedContentOutboxEntry>(), 0);
    // The cursor stands at the end of the committed page. Of the 253 changes, 53 are left for the
    // cycles below: the last 50 remote decks and the 3 decks this device pushed.
    EXPECT_EQ(persistence->incoming().cursor(), FakeSyncBackend::cursorAfter(200));
    EXPECT_EQ(harness.sync.lastSeq(), 253);

    expectConverged();
}

// Server error storms.

TEST_F(SyncFaultsEndToEnd, StormsOfServerErrorsLeaveEveryRowWaitingAndAnInterruptedSnapshotResumesWhereItStopped)
{
    localDecks(2);
    // At 200 items a page, 450 decks make pages of 200, 200 and 50. The scope is not marked as
    // bootstrapped here, so the engine has to download the snapshot.
    remoteDecks(450); // the snapshot: three pages
    // The state of a store that has taken in nothing: no journal entries, no revisions, no issues,
    // no place to resume from and nothing unsaved in the context.
    const auto expectNothingReceived = [this] {
        EXPECT_EQ(countOf<PersistedIncomingSyncEnvelope>(), 0);
        EXPECT_EQ(countOf<PersistedKnownRevision>(), 0);
        EXPECT_EQ(countOf<PersistedSyncIssue>(), 0);
        EXPECT_FALSE(persistence->incoming().bootstrapResumePoint());
        EXPECT_FALSE(context.hasChanges());
    };

    // Every route answers 5xx for as long as the cycle retries: the push, first of all, fails.
    harness.backend.respondAlways("POST", FakeSyncBackend::pushPath, FakeReply::error(503, QStringLiteral("unavailable")));
    harness.backend.respondAlways("POST", FakeSyncBackend::bootstrapPath, FakeReply::error(500, QStringLiteral("internal")));
    harness.backend.respondAlways("GET", FakeSyncBackend::bootstrapPagesPath,
                                  FakeReply::error(502, QStringLiteral("bad gateway")));
    EXPECT_EQ(waitForTask(engine->sync()), SyncOutcome::offline());
    EXPECT_GT(requestsTo("POST", FakeSyncBackend::pushPath), 1u) << "retried within the cycle";
    EXPECT_EQ(harness.sync.lastSeq(), 450);
    EXPECT_EQ(countOf<PersistedContentOutboxEntry>(), 2);
    expectNothingReceived();
    // The failed cycle has stored the time before which no other may start, and the next step
    // depends on it.
    ASSERT_TRUE(persistence->statusStore().nextAllowedAt());

    // A cycle within the cooldown sends nothing.
    harness.backend.clearRequests();
    // Which outcome a cycle in cooldown reports is left open; what counts is that it does not
    // claim success and that the backend hears nothing.
    EXPECT_NE(waitForTask(engine->sync()), SyncOutcome::synced());
    EXPECT_TRUE(harness.backend.requests().empty());
    virtualClock->advance(std::chrono::minutes(5));

    // The push gets through; the snapshot cannot be started.
    harness.backend.clearScript();
    harness.backend.respondAlways("POST", FakeSyncBackend::bootstrapPath, FakeReply::error(503, QStringLiteral("unavailable")));
    EXPECT_EQ(waitForTask(engine->sync()), SyncOutcome::offline());
    // The two stages stand apart: the push is acknowledged and its entries are gone although the
    // same cycle then fails to start the snapshot.
    EXPECT_EQ(countOf<PersistedContentOutboxEntry>(), 0);
    EXPECT_EQ(harness.sync.lastSeq(), 452);
    EXPECT_EQ(countOf<PersistedIncomingSyncEnvelope>(), 0);
    EXPECT_FALSE(persistence->incoming().bootstrapResumePoint());
    virtualClock->advance(std::chrono::minutes(5));

    // The snapshot's first page commits; then its pages storm.
    harness.backend.clearScript();
    // The first page comes with the answer that starts the snapshot, and the later ones are
    // fetched by GET. Scripting the GET route at the first commit therefore lets exactly one page
    // through.
    atCommitPoint = [this](const S3PersistenceFaultPoint &point) {
        if (point.which() == S3PersistenceFaultPoint::Case::afterBootstrapCommit)
            harness.backend.respondAlways("GET", FakeSyncBackend::bootstrapPagesPath,
                                          FakeReply::error(503, QStringLiteral("unavailable")));
    };
    EXPECT_EQ(waitForTask(engine->sync()), SyncOutcome::offline());
    atCommitPoint = [](const S3PersistenceFaultPoint &) {};
    harness.backend.clearScript();
    const auto resumeAt = persistence->incoming().bootstrapResumePoint();
    ASSERT_TRUE(resumeAt);
    // The token names the page to fetch next and not the one last stored. The first page has no
    // token of its own, so "page-1" is the second page.
    EXPECT_EQ(resumeAt->pageToken, QStringLiteral("page-1"));
    EXPECT_EQ(countOf<PersistedIncomingSyncEnvelope>(), 200);
    EXPECT_FALSE(persistence->incoming().isBootstrapped());

    // The next cycle goes on from the second page of the same snapshot.
    virtualClock->advance(std::chrono::minutes(5));
    // Taken before the resumed cycle and compared after it: one more request to this route would
    // mean that the snapshot was started over instead of continued.
    const std::size_t snapshotsStarted = requestsTo("POST", FakeSyncBackend::bootstrapPath);
    expectConverged();
    EXPECT_EQ(requestsTo("POST", FakeSyncBackend::bootstrapPath), snapshotsStarted);
    EXPECT_TRUE(persistence->incoming().isBootstrapped());
}

// Pages that do not read.

TEST_F(SyncFaultsEndToEnd, ASnapshotPageThatDoesNotReadOrWhoseOrdinalsOverflowIsRefusedWholeAndTheSnapshotResumesAtIt)
{
    // The body is a function of the snapshot's ID because that ID is known only once the snapshot
    // has started. A page that carries the right ID is refused for its content and not because it
    // belongs elsewhere.
    struct Case {
        const char *name;
        // The answer in place of the snapshot's second page.
        std::function<QByteArray(const QString &snapshotID)> body;
    };
    // The three bodies fail at successive depths: the first is no JSON, the second is JSON whose
    // change lacks its envelope's keys, and the third reads well and fails only when it is
    // journalled.
    const Case cases[] = {
        {"not JSON", [](const QString &) { return QByteArray("<html>busy</html>"); }},
        {"changes without their envelopes' keys",
         [](const QString &id) {
             return QStringLiteral(R"({"snapshotId":"%1","expiresAt":"2099-01-01T00:00:00Z","coveredKinds":["deck"],)"
                                   R"("ordinalOffset":200,"changes":[{"kind":"deck"}],"totalItems":450})")
                 .arg(id)
                 .toUtf8();
         }},
        // Delivery keys past the largest ordinal: the page cannot be journalled.
        {"ordinals past the largest one",
         [](const QString &id) {
             // The offset is already the largest signed 64-bit integer, 9223372036854775807. Two
             // changes are needed, because the second would take an ordinal one above it, which
             // does not exist.
             const QUuid first = QUuid::createUuid(), second = QUuid::createUuid();
             return QStringLiteral(
                        R"({"snapshotId":"%1","expiresAt":"2099-01-01T00:00:00Z","coveredKinds":["deck"],)"
                        R"("ordinalOffset":9223372036854775807,"nextPageToken":"page-2","totalItems":450,"restoreEpoch":0,)"
                        R"("changes":[%2,%3]})")
                 .arg(id,
                      QStringLiteral(R"({"envelopeVersion":2,"kind":"deck","schemaVersion":1,)"
                                     R"("compatibility":"required","entityId":"%1","revision":1,"payload":{}})")
                          .arg(uuidUpperText(first)),
                      QStringLiteral(R"({"envelopeVersion":2,"kind":"deck","schemaVersion":1,)"
                                     R"("compatibility":"required","entityId":"%1","revision":1,"payload":{}})")
                          .arg(uuidUpperText(second)))
                 .toUtf8();
         }},
    };
    // Made once for all cases. Three pages leave one more to fetch after the broken one, so
    // resuming has to carry on past the place of the fault.
    remoteDecks(450);
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Each case downloads the library again.
        persistence->incoming().resolution().requireFreshBootstrap();
        // The journal keeps the entries of earlier cases, so each case is judged by the difference
        // and not by the total.
        const std::int64_t journalledBefore = countOf<PersistedIncomingSyncEnvelope>();
        QString snapshotID;
        // Captures locals of this iteration by reference, so it has to be replaced as soon as the
        // cycle is over, before they go out of scope.
        atCommitPoint = [&](const S3PersistenceFaultPoint &point) {
            // The commit point is reached again for each page. Once the ID is filled in, later
            // commits change nothing, so the script is set exactly once.
            if (point.which() != S3PersistenceFaultPoint::Case::afterBootstrapCommit || !snapshotID.isEmpty())
                return;
            // The resume point is present here because the commit that has just ended wrote it,
            // and the snapshot still has pages to come.
            snapshotID = persistence->incoming().bootstrapResumePoint()->snapshotID;
            harness.backend.respondAlways("GET", FakeSyncBackend::bootstrapPagesPath,
                                          FakeReply::json(200, test.body(snapshotID)));
        };
        // A page that cannot be used ends the cycle like a lost connection: as offline, to be
        // tried again later, with no issue recorded for the user.
        EXPECT_EQ(waitForTask(engine->sync()), SyncOutcome::offline());
        atCommitPoint = [](const S3PersistenceFaultPoint &) {};
        harness.backend.clearScript();
        EXPECT_FALSE(context.hasChanges());
        // The first page stands, nothing of the broken one.
        EXPECT_EQ(countOf<PersistedIncomingSyncEnvelope>() - journalledBefore, 200);
        const auto resumeAt = persistence->incoming().bootstrapResumePoint();
        ASSERT_TRUE(resumeAt);
        // The same snapshot and the same page as before the fault. In the third case this also
        // shows that the "page-2" token of the refused page was not taken over.
        EXPECT_EQ(*resumeAt, (SyncBootstrapResumePoint{snapshotID, QStringLiteral("page-1")}));
        EXPECT_FALSE(persistence->incoming().isBootstrapped());

        virtualClock->advance(std::chrono::minutes(5));
        const std::size_t snapshotsStarted = requestsTo("POST", FakeSyncBackend::bootstrapPath);
        expectConverged();
        // Resuming costs no new start, so the 200 items already journalled are not downloaded a
        // second time.
        EXPECT_EQ(requestsTo("POST", FakeSyncBackend::bootstrapPath), snapshotsStarted) << "the same snapshot resumed";
    }
}

TEST_F(SyncFaultsEndToEnd, AFirstSnapshotPageWhoseOrdinalsOverflowJournalsNothingAndTheNextCycleStartsAfresh)
{
    // Three decks fit into one page, so the good snapshot in the last cycle is complete with a
    // single request.
    remoteDecks(3);
    // An ID that only the refused page mentions. If anything of that page were kept, a revision
    // for it would turn up at the end.
    const QUuid stray = QUuid::createUuid();
    const QByteArray overflowing =
        QStringLiteral(R"({"snapshotId":"snapshot-bad","expiresAt":"2099-01-01T00:00:00Z","coveredKinds":["deck"],)"
                       R"("ordinalOffset":9223372036854775807,"resumeCursor":"c0","totalItems":2,"restoreEpoch":0,"changes":[)"
                       R"({"envelopeVersion":2,"kind":"deck","schemaVersion":1,"compatibility":"required",)"
                       R"("entityId":"%1","revision":1,"payload":{}},)"
                       R"({"envelopeVersion":2,"kind":"deck","schemaVersion":1,"compatibility":"required",)"
                       R"("entityId":"%2","revision":1,"payload":{}}]})")
            .arg(uuidUpperText(stray), uuidUpperText(QUuid::createUuid()))
            .toUtf8();
    // The page reads: what refuses it is the journal.
    harness.backend.respondOnce("POST", FakeSyncBackend::bootstrapPath, FakeReply::json(200, overflowing));
    // This direct call uses up the first scripted answer and shows that the client decodes the
    // page without complaint. The second script, below, is the one the engine gets.
    EXPECT_EQ(waitForTask(client->startBootstrap()).ordinalOffset, std::numeric_limits<std::int64_t>::max());
    harness.backend.respondOnce("POST", FakeSyncBackend::bootstrapPath, FakeReply::json(200, overflowing));

    EXPECT_EQ(waitForTask(engine->sync()), SyncOutcome::offline());
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(countOf<PersistedIncomingSyncEnvelope>(), 0);
    // The refused page was the first, so there is no earlier commit to fall back on. With no
    // resume point, the next cycle has to ask for a new snapshot.
    EXPECT_FALSE(persistence->incoming().bootstrapResumePoint());
    EXPECT_FALSE(persistence->incoming().isBootstrapped());

    virtualClock->advance(std::chrono::minutes(5));
    expectConverged();
    // Three in all: the direct call above, the engine's refused start and the fresh start of the
    // next cycle. It also shows that the engine did not ask again within the cycle that refused
    // the page.
    EXPECT_EQ(requestsTo("POST", FakeSyncBackend::bootstrapPath), 3u);
    // No revision was remembered for the deck that appeared only in the refused page.
    EXPECT_FALSE(persistence->scope().knownServerRevision(QStringLiteral("deck"), stray));
}

// Images of incoming cards.

TEST_F(SyncFaultsEndToEnd, AnImageWhoseDownloadDropsHoldsItsNoteBackUntilTheNextCycleAndOneTheServerLostParksOnlyItsNote)
{
    markBootstrapped();
    const QUuid deck = QUuid::createUuid();
    // Put by hand and not through remoteDecks, because the notes below need the deck's ID. It is
    // entered in decks so that expectConverged counts it.
    harness.sync.putEntity(QStringLiteral("deck"), deck, qtJSON(deckPayload(deck, QStringLiteral("pictures"))),
                           std::nullopt, QStringLiteral("0"));
    decks[deck] = QStringLiteral("pictures");
    // A note whose question shows the image, and its card.
    struct Pictured {
        QUuid note;
        QUuid card;
    };
    // Puts the note before its card, so the feed delivers them in that order and the card arrives
    // when its note has either been applied or been held back.
    const auto putNote = [&](const QUuid &image) {
        // Starts from a plain text document and adds the image as one more block on the question
        // side. The same document goes into the note and the card, so both refer to the image.
        CardContentDocument document = CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("Q")),
                                                                            CardSide::withText(QStringLiteral("A")));
        ImageBlock block;
        block.attachmentID = image;
        document.front.blocks.push_back({QUuid::createUuid(), BlockKind::image(block)});
        const Pictured made{QUuid::createUuid(), QUuid::createUuid()};
        harness.sync.putEntity(QStringLiteral("note"), made.note,
                               qtJSON(ContentSyncMapper::notePayload(made.note, deck, QStringLiteral("basic"), document)),
                               deck);
        harness.sync.putEntity(QStringLiteral("card"), made.card,
                               qtJSON(ContentSyncMapper::cardPayload(Flashcard::make(made.card, deck, made.note, 0,
                                                                                     CardDirection::forward, {}, made.card,
                                                                                     CardType::basic, document))),
                               deck, QStringLiteral("0"));
        return made;
    };
    // True only when both rows exist, so a false result says that at least one of the two is
    // missing and not which one.
    const auto stored = [this](const Pictured &pictured) {
        const auto card = fetchFirst<PersistedFlashcard>(
            context,
            where<PersistedFlashcard>(PersistedFlashcard::Property::scopedKey, ScopedKeys::scopedKey(scope, pictured.card)));
        const auto note = fetchFirst<PersistedNote>(
            context, where<PersistedNote>(PersistedNote::Property::scopedKey, ScopedKeys::scopedKey(scope, pictured.note)));
        return bool(card) && bool(note);
    };
    // Real PNG bytes of 5 by 3 pixels, which decode as an image and can be compared byte for byte
    // after the download.
    const QUuid image = harness.sync.addAsset(mediatest::decodablePng(5, 3), QStringLiteral("image/png"));
    const Pictured first = putNote(image);

    // The image's bytes never come: every try loses its connection.
    const QString blob = QStringLiteral("/v1/media/blobs/") + uuidUpperText(image);
    harness.backend.respondAlways("GET", blob, FakeReply::faulty(FakeReply::Fault::drop));
    EXPECT_EQ(waitForTask(engine->sync()), SyncOutcome::offline());
    harness.backend.clearScript();
    // Shows that the download was really tried. Without it the checks below would also pass if the
    // engine had never asked for the image.
    EXPECT_GT(requestsTo("GET", blob), 0u);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_FALSE(stored(first));
    EXPECT_FALSE(media->attachment(image));
    EXPECT_EQ(countOf<PersistedSyncIssue>(), 0) << "a lost connection is no reason to give up";
    virtualClock->advance(std::chrono::minutes(5));

    expectConverged();
    EXPECT_TRUE(stored(first));
    // The image is in the media store once its note is, so the note does not end up showing an
    // attachment the device lacks.
    ASSERT_TRUE(media->attachment(image));
    EXPECT_EQ(media->imageData(image), mediatest::decodablePng(5, 3));

    // An image the server no longer has parks its note with the reason; its card waits for it and what
    // came after them applies.
    const QUuid lost = QUuid::createUuid();
    const Pictured second = putNote(lost);
    remoteDecks(1);
    // Two cycles, because the second tries the download again: the same single issue has to stay,
    // with no second row for the same note.
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        // Not offline this time: the server answered, and it is the application of a change on
        // this device that did not succeed.
        EXPECT_EQ(waitForTask(engine->sync()), SyncOutcome::localApplicationFailed());
        virtualClock->advance(std::chrono::minutes(5));
        EXPECT_FALSE(stored(second));
        const auto parked = persistence->scope().issueRow(QStringLiteral("incoming.note"), second.note);
        ASSERT_TRUE(parked);
        EXPECT_EQ(parked.code(), QStringLiteral("incoming_media_unavailable"));
        EXPECT_EQ(parked.message(), QStringLiteral("An image in this item couldn't be downloaded from the cloud. The "
                                                   "change is kept on this device and the download is retried on "
                                                   "every sync."));
        EXPECT_EQ(countOf<PersistedSyncIssue>(), 1);
    }
    // The deck put after the broken note is in the store, so the parked note does not hold up the
    // feed behind it. expectConverged cannot be used here, as it wants no issues left.
    EXPECT_EQ(fetchAll<PersistedDeck>(context, where<PersistedDeck>(PersistedDeck::Property::scopeId, scope)).size(),
              decks.size());
}

// Clocks hours apart.

TEST_F(SyncFaultsEndToEnd, ALearningEventFromADeviceHoursAheadMovesOurClockAndOurEventsStillReachTheServerOnce)
{
    // Both offsets are in whole hours against the backend's clock. In the first case the two
    // devices are 5 + 3 = 8 hours apart.
    struct Case {
        const char *name;
        std::int64_t remoteAheadHours; // of the backend's clock, the other device's events
        std::int64_t deviceBehindHours; // of the backend's clock, ours
        bool refusedFirst;             // our event merged past what the server tolerates
    };
    const Case cases[] = {
        {"five hours ahead, ours three behind", 5, 3, false},
        {"thirteen hours ahead", 13, 0, true},
    };
    markBootstrapped();
    // Kept aside because recordReview and the cases change deviceMillis; each case starts again
    // from this value.
    const std::int64_t realMillis = deviceMillis;
    // Runs on over the cases, as the backend does not reset its count: 1 and 2 after the events of
    // the first case, 3 and 4 after those of the second.
    std::size_t received = 0;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // An hour has 3,600,000 ms, so a device three hours behind is set back by 10,800,000 ms.
        deviceMillis = realMillis - test.deviceBehindHours * 3'600'000;
        // The other device's review of a card both libraries hold.
        const QUuid deck = QUuid::createUuid(), note = QUuid::createUuid(), card = QUuid::createUuid();
        harness.sync.putEntity(QStringLiteral("deck"), deck, qtJSON(deckPayload(deck, QStringLiteral("shared"))),
                               std::nullopt, QStringLiteral("0"));
        decks[deck] = QStringLiteral("shared");
        const auto document = CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("Q")),
                                                                   CardSide::withText(QStringLiteral("A")));
        harness.sync.putEntity(QStringLiteral("note"), note,
                               qtJSON(ContentSyncMapper::notePayload(note, deck, QStringLiteral("basic"), document)),
                               deck);
        harness.sync.putEntity(QStringLiteral("card"), card,
                               qtJSON(ContentSyncMapper::cardPayload(
                                   Flashcard::make(card, deck, note, 0, CardDirection::forward, {}, card,
                                                   CardType::basic, CardContentDocument()))),
                               deck, QStringLiteral("0"));
        const std::int64_t remoteMillis = realMillis + test.remoteAheadHours * 3'600'000;
        // Filled in by hand, because this device's learning outbox would stamp the event with our
        // clock and our installation instead of the other device's.
        LearningEventEnvelope theirs;
        theirs.clientMutationID = theirs.eventID = QUuid::createUuid();
        theirs.kind = LearningEventKind::reviewEvent;
        theirs.schemaVersion = 2;
        theirs.subject = LearningEventSubject::memoryUnit(card);
        theirs.occurredAt = QDateTime::fromMSecsSinceEpoch(remoteMillis, Qt::UTC);
        theirs.deviceInstallationID = QUuid::createUuid();
        theirs.deviceSeq = 1;
        theirs.eventClock = {remoteMillis, 4};
        // The local date is taken from the UTC time, which agrees with the time zone given on the
        // next line.
        theirs.activityLocalDate = theirs.occurredAt.date().toString(Qt::ISODate);
        theirs.timezoneName = QStringLiteral("UTC");
        ReviewEventPayloadV2 rating;
        rating.rating = ReviewRating::good;
        rating.previousState = LearningEventFold::initialState(SchedulerAlgorithmID::fsrs, 6);
        // The state is the same before and after the review: the test is about clocks and
        // delivery, not about scheduling.
        rating.resultingState = rating.previousState;
        theirs.payload = rating;
        // The server took it (one stamped beyond its tolerance only while it did not check), and
        // it reaches this device through the feed.
        harness.sync.setChecksLearningOrder(test.remoteAheadHours < 12);
        const LearningEventsRequestDTO sent{{theirs}};
        (void)waitForTask(client->sendLearningEvents(sent));
        // Switched on again before our own event goes out, since the second case depends on the
        // backend refusing it at first.
        harness.sync.setChecksLearningOrder(true);
        ++received;
        // Their event has to arrive before ours is made: our learning clock moves past theirs only
        // by receiving it.
        EXPECT_EQ(syncUntilSynced().back(), SyncOutcome::synced());

        // Our review after theirs is ordered after it, whatever our own clock says.
        const LearningEventEnvelope ours = recordReview(card);
        // In the first case our device's time is 8 hours earlier than theirs, so comparing plain
        // clock times would put our review first.
        EXPECT_GT(ours.eventClock, theirs.eventClock);
        // Counted after their event was sent through the same client and the same route, so that
        // request is not taken for one of ours.
        const std::size_t postsBefore = requestsTo("POST", FakeSyncBackend::eventsPath);
        expectConverged();
        EXPECT_EQ(harness.sync.learningEventsReceived(), ++received) << "accepted once";
        const auto posts = harness.requests("POST", FakeSyncBackend::eventsPath);
        // A set, so an event sent twice under one ID counts once. It therefore also shows that
        // stamping an event again keeps its event ID.
        std::set<QUuid> sentIDs;
        for (std::size_t i = postsBefore; i < posts.size(); ++i)
            for (const QJsonValue &event : posts[i].json().value("events").toArray())
                sentIDs.insert(QUuid(event.toObject().value("eventId").toString()));
        EXPECT_EQ(sentIDs, std::set<QUuid>{ours.eventID});
        // One request when the first stamp is accepted; two when it is refused and the event is
        // sent again with a new one.
        EXPECT_EQ(posts.size() - postsBefore, test.refusedFirst ? 2u : 1u);
        if (test.refusedFirst) {
            // Stamped again, under a new installation, within the server's tolerance.
            const QJsonObject resent = posts.back().json().value("events").toArray()[0].toObject();
            EXPECT_NE(QUuid(resent.value("deviceInstallationId").toString()), ours.deviceInstallationID);
            // One hour below their stamp of 13 hours ahead is 12 hours ahead of the backend, so
            // the new stamp must lie under that. Millisecond times are well inside the range a
            // double holds exactly.
            EXPECT_LT(resent.value("eventClock").toObject().value("physicalMillis").toDouble(),
                      double(remoteMillis - 3'600'000));
        }
        EXPECT_TRUE(fetchFirst<PersistedReviewEventRecord>(
            context, where<PersistedReviewEventRecord>(PersistedReviewEventRecord::Property::id, theirs.eventID)));
    }
}

// The selection moving while a request is out.

enum class ScopeSwitch { signOut, otherAccount };
// The kind of request whose answer is on its way when the scope changes; it decides which route
// the hook watches.
enum class UnderWay { push, feedPage, snapshotPage };

// The name becomes part of the test's name, so it must be unique in the list and use only letters,
// digits and underscores.
struct SwitchCase {
    const char *name;
    ScopeSwitch how;
    UnderWay what;
};

class ScopeSwitchMidCycle : public SyncFaultsEndToEnd, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(ScopeSwitchMidCycle, NothingOfTheOldScopeIsWrittenAfterTheSwitchAndTheScopesNextCyclesConverge)
{
    const SwitchCase test = GetParam();
    // The snapshot case needs a scope that has not been bootstrapped; the other two start from the
    // beginning of the feed.
    if (test.what != UnderWay::snapshotPage)
        markBootstrapped();
    localDecks(3);
    remoteDecks(250); // two pages of the feed or of the snapshot

    // The number says which answer on the route triggers the switch. For the feed it is the
    // second, so one page is already committed. For the snapshot the first GET already fetches the
    // second page, as the first came with the start request.
    const auto [method, path, answer] = [&]() -> std::tuple<QByteArray, QString, std::size_t> {
        switch (test.what) {
        case UnderWay::push: return {"POST", FakeSyncBackend::pushPath, 1};
        case UnderWay::feedPage: return {"GET", FakeSyncBackend::pullPath, 2};
        case UnderWay::snapshotPage: return {"GET", FakeSyncBackend::bootstrapPagesPath, 1};
        }
        return {};
    }();
    std::size_t answered = 0;
    // Empty until the hook has fired, which lets the test tell a switch that never happened from a
    // store without rows.
    std::optional<std::multiset<QString>> atSwitch;
    transport->onAnswer = [&, method = method, path = path, answer = answer](const HTTPRequest &request) {
        // The count goes up only for matching requests, because the route is compared first. Once
        // it has passed the wanted number, further answers go through untouched.
        if (!isRoute(request, method, path) || ++answered != answer)
            return;
        // The server has answered; the engine has not seen the answer yet.
        atSwitch = committedRowsOf(storeFile(), scope);
        if (test.how == ScopeSwitch::signOut) {
            signedIn = false;
            // The scope itself stays the same on sign-out, so the new epoch is what marks work
            // begun earlier as out of date.
            provider.renewEpoch();
        } else {
            provider.setSelected(scopeB);
        }
    };

    EXPECT_EQ(waitForTask(engine->sync()), SyncOutcome::offline());
    transport->onAnswer = nullptr;
    // Without this a cycle that never reached the chosen request would go on to read an empty
    // optional below.
    ASSERT_TRUE(atSwitch);
    EXPECT_FALSE(context.hasChanges());
    const auto after = committedRowsOf(storeFile(), scope);
    // Rows committed before the switch, such as those of the first page, may stay. The comparison
    // forbids any addition, change or removal after it.
    EXPECT_TRUE(after == *atSwitch) << tavrel::testing::committedRowsDifference(*atSwitch, after).toStdString();
    // The answer must not be written under the newly selected account either.
    EXPECT_TRUE(committedRowsOf(storeFile(), scopeB.rawValue()).empty());

    // Back in the scope (signed in again, or the first account chosen again): it catches up.
    if (test.how == ScopeSwitch::signOut) {
        signedIn = true;
        // Signing in again renews the epoch a second time, so the interrupted cycle's epoch does
        // not become current again.
        provider.renewEpoch();
    } else {
        provider.setSelected(scopeA);
    }
    // The clock was not moved after the interrupted cycle. If that cycle left a cooldown, the
    // first attempt here is spent on it and the helper waits it out before the next.
    expectConverged();
    // 250 remote and 3 local decks. In the push cases the entries are sent again, since their
    // answer was never taken in, and the server must recognise them.
    EXPECT_EQ(harness.sync.lastSeq(), 253) << "the decks pushed before the switch were not applied again";
}

// Both ways of switching with each of the three kinds of request, six tests in all. A new
// enumerator needs its rows here and its branch in the route selection.
INSTANTIATE_TEST_SUITE_P(
    SyncFaultsEndToEnd, ScopeSwitchMidCycle,
    ::testing::Values(SwitchCase{"signOutDuringPush", ScopeSwitch::signOut, UnderWay::push},
                      SwitchCase{"signOutDuringFeedPage", ScopeSwitch::signOut, UnderWay::feedPage},
                      SwitchCase{"signOutDuringSnapshotPage", ScopeSwitch::signOut, UnderWay::snapshotPage},
                      SwitchCase{"otherAccountDuringPush", ScopeSwitch::otherAccount, UnderWay::push},
                      SwitchCase{"otherAccountDuringFeedPage", ScopeSwitch::otherAccount, UnderWay::feedPage},
                      SwitchCase{"otherAccountDuringSnapshotPage", ScopeSwitch::otherAccount, UnderWay::snapshotPage}),
    [](const ::testing::TestParamInfo<SwitchCase> &info) { return std::string(info.param.name); });

// The application's own sign-out, through its session controller and container, while the cycle its
// controller runs waits for the backend.

TEST(SyncFaultsLiveSignOut, SigningOutWhileAPushOrAFeedPageIsUnderWayWritesNothingMoreAndSigningInAgainCatchesUp)
{
    tavrel::testing::FakeBackend backend;
    FakeSyncBackend sync{backend};
    // Declared after the backend it talks to, so it is destroyed first.
    tavrel::testing::LiveSyncDevice device(backend);
    device.signIn();
    device.syncNowAndWait();
    // The first sync completes here, so the cases below meet an ordinary push and an ordinary feed
    // page and not the initial snapshot.
    ASSERT_EQ(device.lastOutcome(), SyncOutcome::synced());
    const QString storeFile = device.filePath(QStringLiteral("Tavrel.store"));
    store::ModelContext context = device.container->persistence()->container()->mainContext();

    struct Case {
        const char *name;
        QByteArray method;
        QString path;
    };
    const Case cases[] = {
        {"a push", "POST", FakeSyncBackend::pushPath},
        {"a feed page", "GET", FakeSyncBackend::pullPath},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const Deck mine = tavrel::testing::addLiveSyncDeck(device, QString::fromLatin1(test.name), {QStringLiteral("Q")});
        std::vector<QUuid> theirs;
        // The three decks share a title, which is harmless because they are looked up by ID at the
        // end.
        for (int i = 0; i < 3; ++i) {
            theirs.push_back(QUuid::createUuid());
            sync.putEntity(QStringLiteral("deck"), theirs.back(),
                           qtJSON(ContentSyncMapper::deckPayload(Deck::full(theirs.back(), std::nullopt,
                                                                            QStringLiteral("theirs"), {},
                                                                            QStringLiteral("book"), DeckAccent::blue, {},
                                                                            std::nullopt, {}))),
                           std::nullopt, QStringLiteral("0"));
        }
        // The route was already used by the earlier syncs, so the wait below looks for a count
        // above this one.
        const std::size_t before = backend.requests(test.method, test.path).size();
        // Real time: the delay has to outlast the sign-out and the reading of the store below, or
        // the answer would arrive before the scope is left.
        backend.delayAnswerOnce(test.method, test.path, std::chrono::milliseconds(1500));

        // The task is kept and not awaited yet, so the sign-out can take place while the cycle is
        // waiting for its answer.
        QCoro::Task<void> running = device.container->syncController().syncNowAndWait();
        // Limits the wait: if the request never goes out, the assertion after the loop fails and
        // the test does not hang.
        QDeadlineTimer deadline(std::chrono::seconds(10));
        while (backend.requests(test.method, test.path).size() == before && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_GT(backend.requests(test.method, test.path).size(), before);
        // The backend has done its part; its answer is still on the way.
        waitForTask(device.container->authSessionController().signOut());
        ASSERT_FALSE(device.container->authSessionController().state().isSignedIn());
        const QString scopeID = device.scope();
        // Taken while the answer is still held back, so everything the cycle might write
        // afterwards would show as a difference.
        const auto atSignOut = committedRowsOf(storeFile, scopeID);
        // The interrupted cycle has to end before the second reading; comparing earlier would miss
        // what it writes when the answer arrives.
        waitForTask(std::move(running));
        const auto after = committedRowsOf(storeFile, scopeID);
        EXPECT_TRUE(after == atSignOut) << tavrel::testing::committedRowsDifference(atSignOut, after).toStdString();

        device.signIn();
        device.syncNowAndWait();
        EXPECT_EQ(device.lastOutcome(), SyncOutcome::synced());
        // In the push case the entry was still waiting at sign-out, because its answer had not
        // been taken in; it has now been sent again and cleared.
        EXPECT_EQ(context.count(PersistedContentOutboxEntry::entityName.toString()), 0);
        const auto held = sync.entity(QStringLiteral("deck"), mine.id);
        ASSERT_TRUE(held);
        // The first push had already created the deck at revision 1. If the repeated one had been
        // applied as a new change, the revision would have risen.
        EXPECT_EQ(held->revision, 1) << "sent again, applied once";
        // The decks of the other device must arrive in both cases, also when the page that carried
        // them was the one given up at sign-out.
        for (const QUuid &deck : theirs) {
            EXPECT_TRUE(fetchFirst<PersistedDeck>(context, where<PersistedDeck>(PersistedDeck::Property::scopedKey,
                                                                                ScopedKeys::scopedKey(scopeID, deck))));
        }
    }
}

} // namespace tavrel::sync_faults_end_to_end_test
