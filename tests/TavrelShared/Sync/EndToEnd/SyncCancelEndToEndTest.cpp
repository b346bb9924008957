// Cancelling a sync cycle while one of its requests is out, at every kind of request a cycle makes:
// the request is aborted at once (the backend sees its connection close, its answer never written),
// the cycle ends offline with nothing written after the cancel and no cooldown, and the next cycle
// finishes the work with nothing lost or doubled. Then the application's own ways of cancelling: a
// sign-out through its session controller, and quitting.

#include "CardContent/CardContentDocument.h"
#include "CardContent/LegacyCardBlocks.h"
#include "CommittedStoreRows.h"
#include "Foundation/Uuid.h"
#include "LearningHistory/LearningEventEnvelope.h"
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
#include "Sync/Scope/SyncPersistenceFaultPoint.h"
#include "Sync/StoredPersonalSync.h"
#include "SyncClientHarness.h"
#include "TaskWaiting.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tavrel::sync_cancel_end_to_end_test {

using namespace tavrel::persistence;
using tavrel::testing::committedRowsDifference;
using tavrel::testing::committedRowsOf;
using tavrel::testing::FakeBackend;
using tavrel::testing::FakeSyncBackend;
using tavrel::testing::waitForTask;

// How long a cancelled request may take to be seen closed, and a cancelled cycle to end: only a hang
// check (an answer held back is never written, and the transfer time-out is a minute).
constexpr std::chrono::seconds hangBound{5};

QJsonObject qtJSON(const JSONValue &value)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(value.toJSONText())).object();
}

// Runs the event loop until the backend has received `count` requests of the route.
bool waitForRoute(const FakeBackend &backend, const QByteArray &method, const QString &path, std::size_t count)
{
    QDeadlineTimer deadline(hangBound);
    while (backend.requests(method, path).size() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return backend.requests(method, path).size() >= count;
}

class SyncCancelEndToEnd : public tavrel::testing::OutgoingSyncStoreTest {
protected:
    SyncCancelEndToEnd()
    {
        engine = std::make_unique<PersonalSyncEngine>(
            StoredPersonalSync::stagesOf(persistence), client, [] { return SyncAccountState::signedIn; },
            [] { return QDateTime::currentDateTimeUtc(); }, PersonalSyncEngine::defaultSleep(),
            [](double, double) { return 0.0; }, PersonalSyncBatchLimits::defaultValue());
    }

    tavrel::testing::SyncClientHarness harness;
    LocalDataScopeProvider provider{*LocalDataScope::fromRawValue(scope)};
    InMemoryInstallationIdentity identity;
    std::function<QDateTime()> deviceClock = [] { return QDateTime::currentDateTimeUtc(); };
    std::unique_ptr<LocalMediaStore> media = std::make_unique<LocalMediaStore>(
        std::make_shared<InMemoryImageStorage>(), std::make_unique<mediatest::ControlledIndex>(), deviceClock);
    std::shared_ptr<MediaSyncClient> mediaClient = std::make_shared<HTTPMediaSyncClient>(
        harness.backend.configuration(), harness.transport, harness.authed, harness.clock);
    StoredContentOutbox contentOutbox{context, provider, deviceClock};
    StoredLearningOutbox learningOutbox{context, provider, identity, deviceClock, QTimeZone::utc()};
    std::shared_ptr<StoredPersonalSync> persistence =
        std::make_shared<StoredPersonalSync>(context, provider, collaborators());
    std::shared_ptr<HTTPPersonalSyncClient> client = std::make_shared<HTTPPersonalSyncClient>(
        harness.backend.configuration(), harness.transport, harness.authed, harness.clock);
    std::unique_ptr<PersonalSyncEngine> engine;
    // Every deck either side made.
    std::set<QUuid> decks;
    // Called at each commit point of the persistence.
    std::function<void(const S3PersistenceFaultPoint &)> atCommitPoint = [](const S3PersistenceFaultPoint &) {};

    StoredPersonalSync::Collaborators collaborators()
    {
        StoredPersonalSync::Collaborators given;
        given.identityProvider = &identity;
        given.mediaClient = mediaClient;
        given.mediaStore = media.get();
        given.now = deviceClock;
        given.faultInjector = [this](const S3PersistenceFaultPoint &point) { atCommitPoint(point); };
        return given;
    }

    [[nodiscard]] QString storeFile() const { return folder.filePath(QStringLiteral("library.store")); }

    void markBootstrapped()
    {
        auto state = initSyncState(schema, scope);
        state.setBootstrapComplete(true);
        state.setCursor(FakeSyncBackend::cursorAfter(0));
        context.insert(state.record());
        context.save();
    }

    // A deck made on this device, saved and staged for upload.
    QUuid localDeck()
    {
        auto row = tavrel::persistence::testing::newDeckRow(schema);
        row.setScopeId(scope);
        row.setScopedKey(ScopedKeys::scopedKey(scope, row.id()));
        row.setTitle(QStringLiteral("mine"));
        context.insert(row.record());
        contentOutbox.stage({.kind = SyncKind::deck,
                             .entityId = row.id(),
                             .position = QStringLiteral("0"),
                             .payload = ContentSyncMapper::deckPayload(toDomainWithCards(row, {}))});
        context.save();
        decks.insert(row.id());
        return row.id();
    }

    // Decks another device pushed.
    void remoteDecks(int count)
    {
        for (int i = 0; i < count; ++i) {
            const QUuid id = QUuid::createUuid();
            harness.sync.putEntity(QStringLiteral("deck"), id,
                                   qtJSON(ContentSyncMapper::deckPayload(Deck::full(id, std::nullopt,
                                                                                    QStringLiteral("theirs"), {},
                                                                                    QStringLiteral("book"),
                                                                                    DeckAccent::blue, {}, std::nullopt,
                                                                                    {}))),
                                   std::nullopt, QStringLiteral("0"));
            decks.insert(id);
        }
    }

    // A note of this device naming an image of its media store, staged to wait for its upload.
    QUuid localPicturedNote()
    {
        const QUuid image = media->importImage(mediatest::decodablePng(6, 3), std::nullopt).id;
        const QUuid note = QUuid::createUuid();
        JSONValue::Array blocks{JSONValue::object({{"attachmentID", JSONValue::string(uuidUpperText(image))}})};
        contentOutbox.stage(
            {.kind = SyncKind::note,
             .entityId = note,
             .parentId = localDeck(),
             .payload = JSONValue::object(
                 {{"noteType", JSONValue::string("basic")}, {"blocks", JSONValue::array(std::move(blocks))}}),
             .deferredForMedia = true});
        context.save();
        return note;
    }

    // A note and its card another device pushed, the question showing an image the backend holds.
    struct RemotePictured {
        QUuid image;
        QUuid note;
        QUuid card;
    };
    RemotePictured remotePicturedNote()
    {
        const QUuid deck = QUuid::createUuid();
        harness.sync.putEntity(QStringLiteral("deck"), deck,
                               qtJSON(ContentSyncMapper::deckPayload(Deck::full(deck, std::nullopt,
                                                                                QStringLiteral("pictures"), {},
                                                                                QStringLiteral("book"), DeckAccent::blue,
                                                                                {}, std::nullopt, {}))),
                               std::nullopt, QStringLiteral("0"));
        decks.insert(deck);
        const RemotePictured made{harness.sync.addAsset(mediatest::decodablePng(5, 3), QStringLiteral("image/png")),
                                  QUuid::createUuid(), QUuid::createUuid()};
        CardContentDocument document = CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("Q")),
                                                                            CardSide::withText(QStringLiteral("A")));
        ImageBlock block;
        block.attachmentID = made.image;
        document.front.blocks.push_back({QUuid::createUuid(), BlockKind::image(block)});
        harness.sync.putEntity(QStringLiteral("note"), made.note,
                               qtJSON(ContentSyncMapper::notePayload(made.note, deck, QStringLiteral("basic"), document)),
                               deck);
        harness.sync.putEntity(QStringLiteral("card"), made.card,
                               qtJSON(ContentSyncMapper::cardPayload(Flashcard::make(made.card, deck, made.note, 0,
                                                                                     CardDirection::forward, {}, made.card,
                                                                                     CardType::basic, document))),
                               deck, QStringLiteral("0"));
        return made;
    }

    LearningEventEnvelope recordReview()
    {
        ReviewEvent event;
        event.id = QUuid::createUuid();
        event.memoryUnitID = QUuid::createUuid();
        event.occurredAt = deviceClock();
        const auto envelope = learningOutbox.makeReviewEventEnvelope(event, std::nullopt);
        (void)learningOutbox.enqueueEnvelope(envelope);
        context.save();
        return envelope;
    }

    // The next cycle completes, and the store and the server agree on every deck, each once.
    void expectNextCycleCompletes()
    {
        EXPECT_EQ(waitForTask(engine->sync()), SyncOutcome::synced());
        EXPECT_FALSE(context.hasChanges());
        EXPECT_EQ(countOf<PersistedContentOutboxEntry>(), 0);
        EXPECT_EQ(countOf<PersistedLearningOutboxEntry>(), 0);
        EXPECT_EQ(countOf<PersistedSyncConflict>(), 0);
        EXPECT_EQ(countOf<PersistedSyncIssue>(), 0);
        const auto stored = fetchAll<PersistedDeck>(context, where<PersistedDeck>(PersistedDeck::Property::scopeId, scope));
        EXPECT_EQ(stored.size(), decks.size()) << "no deck lost or doubled in the store";
        for (const QUuid &id : decks) {
            const auto held = harness.sync.entity(QStringLiteral("deck"), id);
            ASSERT_TRUE(held);
            EXPECT_EQ(held->revision, 1) << "applied once on the server";
            EXPECT_EQ(persistence->scope().knownServerRevision(QStringLiteral("deck"), id), 1);
        }
        std::multiset<QString> keys;
        for (const auto &row : fetchAll<PersistedIncomingSyncEnvelope>(context))
            keys.insert(row.deliveryKey());
        for (const QString &key : keys)
            EXPECT_EQ(keys.count(key), 1u) << "journalled once: " << key.toStdString();
    }
};

// What a case's cycle works on, and so which of its requests is held.
enum class Work { push, learningEvents, feedPage, snapshotStart, snapshotPage, imageUpload, imageDownload };

struct CancelCase {
    const char *name = "";
    Work work = Work::push;
    QByteArray method{};
    // None: the path is known only once the case's content is made.
    QString path{};
    // Requests of the route answered before the one held.
    int passing = 0;
};

class CycleCancelledWhileARequestIsOut : public SyncCancelEndToEnd,
                                         public ::testing::WithParamInterface<CancelCase> {
protected:
    // The case's content; answers the held route's path when it depends on what was made.
    QString setUpWork(Work work)
    {
        switch (work) {
        case Work::push:
        case Work::feedPage:
            markBootstrapped();
            [[fallthrough]];
        case Work::snapshotStart:
        case Work::snapshotPage:
            // A few decks of this device to push and two pages of another device's to pull or restore.
            (void)localDeck();
            (void)localDeck();
            remoteDecks(250);
            return {};
        case Work::learningEvents:
            markBootstrapped();
            (void)recordReview();
            return {};
        case Work::imageUpload:
            markBootstrapped();
            (void)localPicturedNote();
            return {};
        case Work::imageDownload: {
            markBootstrapped();
            const RemotePictured made = remotePicturedNote();
            return QStringLiteral("/v1/media/blobs/") + uuidUpperText(made.image);
        }
        }
        return {};
    }

    // What only the case's work leaves once the next cycle completed.
    void expectWorkDoneOnce(Work work)
    {
        switch (work) {
        case Work::push: EXPECT_EQ(harness.sync.lastSeq(), 252) << "the held push applied once"; break;
        case Work::learningEvents: EXPECT_EQ(harness.sync.learningEventsReceived(), 1u); break;
        case Work::imageUpload:
            EXPECT_EQ(harness.backend.requests("PUT", QStringLiteral("/v1/media/uploads/upload-1")).size(), 1u);
            EXPECT_TRUE(harness.backend.requests("PUT", QStringLiteral("/v1/media/uploads/upload-2")).empty())
                << "the bytes the backend took are not sent again";
            break;
        case Work::imageDownload:
            EXPECT_EQ(countOf<PersistedNote>(), 1);
            EXPECT_EQ(countOf<PersistedFlashcard>(), 1);
            break;
        case Work::feedPage:
        case Work::snapshotStart:
        case Work::snapshotPage: break;
        }
    }
};

TEST_P(CycleCancelledWhileARequestIsOut, AbortsItAtOnceWritesNothingMoreAndTheNextCycleFinishesTheWork)
{
    const CancelCase &test = GetParam();
    const QString made = setUpWork(test.work);
    const QString path = made.isEmpty() ? test.path : made;
    // The backend does its part (its state changes as answered) but never writes the answer.
    harness.backend.holdAnswerOnce(test.method, path, test.passing);

    QCoro::Task<SyncOutcome> cycle = engine->sync();
    ASSERT_TRUE(waitForRoute(harness.backend, test.method, path, std::size_t(test.passing) + 1));
    const auto atCancel = committedRowsOf(storeFile(), scope);
    const std::size_t requestsAtCancel = harness.backend.requests().size();

    QElapsedTimer elapsed;
    elapsed.start();
    engine->cancelCycle();
    EXPECT_EQ(waitForTask(std::move(cycle)), SyncOutcome::offline());
    const qint64 endedAfter = elapsed.nsecsElapsed();
    EXPECT_LT(endedAfter, std::chrono::nanoseconds(hangBound).count()) << "the cycle did not wait for its request";
    EXPECT_TRUE(harness.backend.waitForHeldConnectionsClosed(1, hangBound)) << "the request was aborted";
    std::printf("[ figure ] %s: the cancelled cycle ended after %.2f ms, its connection closed after %.2f ms\n",
                test.name, double(endedAfter) / 1e6, double(elapsed.nsecsElapsed()) / 1e6);
    EXPECT_EQ(harness.backend.requests().size(), requestsAtCancel) << "nothing sent after the cancel";
    EXPECT_FALSE(context.hasChanges());
    const auto after = committedRowsOf(storeFile(), scope);
    EXPECT_TRUE(after == atCancel) << committedRowsDifference(atCancel, after).toStdString();
    EXPECT_FALSE(persistence->statusStore().nextAllowedAt()) << "a cancel is no failure to cool down from";
    EXPECT_FALSE(engine->isCycleRunning());

    expectNextCycleCompletes();
    expectWorkDoneOnce(test.work);
}

INSTANTIATE_TEST_SUITE_P(
    SyncCancelEndToEnd, CycleCancelledWhileARequestIsOut,
    ::testing::Values(CancelCase{"push", Work::push, "POST", FakeSyncBackend::pushPath, 0},
                      CancelCase{"learningEvents", Work::learningEvents, "POST", FakeSyncBackend::eventsPath, 0},
                      CancelCase{"feedPage", Work::feedPage, "GET", FakeSyncBackend::pullPath, 1},
                      CancelCase{"snapshotStart", Work::snapshotStart, "POST", FakeSyncBackend::bootstrapPath, 0},
                      CancelCase{"snapshotPage", Work::snapshotPage, "GET", FakeSyncBackend::bootstrapPagesPath, 0},
                      // The bytes of the backend's first upload session.
                      CancelCase{"imageUpload", Work::imageUpload, "PUT", QStringLiteral("/v1/media/uploads/upload-1"), 0},
                      CancelCase{"imageDownload", Work::imageDownload, "GET", QString(), 0}),
    [](const ::testing::TestParamInfo<CancelCase> &info) { return std::string(info.param.name); });

// The racy edge: a cancel right after each commit of a cycle, one commit a cycle, until a cycle has
// nothing left to commit. Each cancelled cycle sends nothing more and writes nothing more; the work
// goes on from that commit in the next, and nothing is done twice.

TEST_F(SyncCancelEndToEnd, ACancelAfterEveryCommitOfTheCyclesStopsThereAndTheWorkGoesOnFromItOnce)
{
    (void)localDeck();
    (void)localPicturedNote();
    (void)recordReview();
    harness.sync.setSnapshotPageSize(3);
    remoteDecks(5);
    (void)remotePicturedNote();

    // The committed rows but the sync state's, which every feed page rewrites, empty or not.
    const auto progressRows = [this] {
        std::multiset<QString> rows = committedRowsOf(storeFile(), scope);
        std::erase_if(rows, [](const QString &line) { return line.startsWith(QLatin1String("PersistedSyncState|")); });
        return rows;
    };
    // Cycles cancelled one commit in, until one completes; answers how many were cancelled.
    const auto cancelAfterEachCommit = [this, &progressRows] {
        int cancelled = 0;
        for (int cycle = 0; cycle < 100; ++cycle) {
            SCOPED_TRACE(cycle);
            const auto atStart = progressRows();
            std::optional<std::multiset<QString>> atCancel;
            std::size_t requestsAtCancel = 0;
            atCommitPoint = [&](const S3PersistenceFaultPoint &point) {
                using C = S3PersistenceFaultPoint::Case;
                const bool after = point.which() == C::afterApplyCommit || point.which() == C::afterMediaMetadataCommit
                                   || point.which() == C::afterBootstrapCommit || point.which() == C::afterDeltaCommit;
                if (!after || atCancel)
                    return;
                // A commit that moved nothing on (an empty feed page) is no step to stop after.
                if (progressRows() == atStart)
                    return;
                atCancel = committedRowsOf(storeFile(), scope);
                requestsAtCancel = harness.backend.requests().size();
                engine->cancelCycle();
            };
            const SyncOutcome outcome = waitForTask(engine->sync());
            atCommitPoint = [](const S3PersistenceFaultPoint &) {};
            if (!atCancel) {
                EXPECT_EQ(outcome, SyncOutcome::synced());
                return cancelled;
            }
            ++cancelled;
            EXPECT_EQ(outcome, SyncOutcome::offline());
            EXPECT_EQ(harness.backend.requests().size(), requestsAtCancel) << "nothing sent after the cancel";
            EXPECT_FALSE(context.hasChanges());
            const auto after = committedRowsOf(storeFile(), scope);
            EXPECT_TRUE(after == *atCancel) << committedRowsDifference(*atCancel, after).toStdString();
            EXPECT_FALSE(persistence->statusStore().nextAllowedAt());
        }
        ADD_FAILURE() << "the cycles never completed";
        return cancelled;
    };

    // The first sync: the image up, the snapshot's pages, its rows a step at a time (the row with the
    // image a step of its own, after the image came down).
    EXPECT_GE(cancelAfterEachCommit(), 7);
    // Then the feed: another device's changes after the snapshot.
    remoteDecks(2);
    EXPECT_GE(cancelAfterEachCommit(), 2);

    expectNextCycleCompletes();
    EXPECT_EQ(harness.sync.learningEventsReceived(), 1u);
    EXPECT_EQ(harness.backend.requests("PUT", QStringLiteral("/v1/media/uploads/upload-1")).size(), 1u);
    EXPECT_TRUE(harness.backend.requests("PUT", QStringLiteral("/v1/media/uploads/upload-2")).empty());
    EXPECT_EQ(countOf<PersistedNote>(), 1);
    EXPECT_EQ(countOf<PersistedFlashcard>(), 1);
}

// The application's own cancels, through a device's container, while its controller's cycle waits for
// a push the backend took but never answers.

enum class Cancel { signOut, quit };

TEST(SyncCancelLive, SigningOutOrQuittingDuringAHeldPushAbortsItAndTheNextCycleSendsItOnce)
{
    struct Case {
        const char *name;
        Cancel how;
    };
    for (const Case test : {Case{"sign-out", Cancel::signOut}, Case{"quit", Cancel::quit}}) {
        SCOPED_TRACE(test.name);
        FakeBackend backend;
        FakeSyncBackend sync{backend};
        tavrel::testing::LiveSyncDevice device(backend);
        device.signIn();
        device.syncNowAndWait();
        ASSERT_EQ(device.lastOutcome(), SyncOutcome::synced());
        const QString storeFile = device.filePath(QStringLiteral("Tavrel.store"));
        const QString scopeID = device.scope();
        const Deck mine = tavrel::testing::addLiveSyncDeck(device, QStringLiteral("mine"), {QStringLiteral("Q")});
        backend.holdAnswerOnce("POST", FakeSyncBackend::pushPath);

        QCoro::Task<void> running = device.container->syncController().syncNowAndWait();
        ASSERT_TRUE(waitForRoute(backend, "POST", FakeSyncBackend::pushPath, 1));
        const auto atCancel = committedRowsOf(storeFile, scopeID);

        QElapsedTimer elapsed;
        elapsed.start();
        if (test.how == Cancel::signOut) {
            waitForTask(device.container->authSessionController().signOut());
            EXPECT_TRUE(backend.waitForHeldConnectionsClosed(1, hangBound)) << "the push was aborted";
            waitForTask(std::move(running));
            std::printf("[ figure ] sign-out during a held push: aborted and the cycle ended after %.2f ms\n",
                        double(elapsed.nsecsElapsed()) / 1e6);
        } else {
            // As the application's quit does once its event loop has ended.
            EXPECT_TRUE(device.container->stopSync(hangBound)) << "the cycle ended";
            device.close();
            const qint64 quitNanoseconds = elapsed.nsecsElapsed();
            EXPECT_TRUE(backend.waitForHeldConnectionsClosed(1, hangBound)) << "the push was aborted";
            std::printf("[ figure ] quit during a held push: sync stopped and the container gone after %.2f ms\n",
                        double(quitNanoseconds) / 1e6);
        }
        const auto after = committedRowsOf(storeFile, scopeID);
        EXPECT_TRUE(after == atCancel) << committedRowsDifference(atCancel, after).toStdString();

        if (test.how == Cancel::signOut)
            device.signIn();
        else
            device.open();
        device.syncNowAndWait();
        EXPECT_EQ(device.lastOutcome(), SyncOutcome::synced());
        const auto held = sync.entity(QStringLiteral("deck"), mine.id);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->revision, 1) << "sent again, applied once";
        store::ModelContext context = device.container->persistence()->container()->mainContext();
        EXPECT_EQ(context.count(PersistedContentOutboxEntry::entityName.toString()), 0);
    }
}

} // namespace tavrel::sync_cancel_end_to_end_test
