/*
 * Drives the sync engine's outgoing side from staged rows to a fake HTTP backend, then compares
 * three views of the outcome: the requests the backend recorded, the entities it holds and the
 * rows left in the local store. A test stages changes through the content or learning outbox,
 * saves the shared context, and runs push(), prepareMedia() or a whole sync(). Some tests take a
 * batch from the store and send it through the client themselves, which lets them drop an answer
 * or slip an edit in before it is applied. Scripted replies must be set before the call that meets
 * them. Two clocks are involved: deviceMillis moves only when a test or recordReview() changes it,
 * while virtualClock moves with the engine's sleeps.
 */
#include "Foundation/Clock.h"
#include "Foundation/Uuid.h"
#include "Study/ReviewRecords.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Media/HTTPMediaSyncClient.h"
#include "Media/LocalMediaStore.h"
#include "MediaDecodableImages.h"
#include "MediaStoreFixtures.h"
#include "OutgoingSyncStore.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Engine/PersonalSyncEngine.h"
#include "Sync/Http/HTTPPersonalSyncClient.h"
#include "Sync/Outbox/InMemoryInstallationIdentity.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "Sync/Outbox/StoredLearningOutbox.h"
#include "Sync/StoredPersonalSync.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/SyncErrors.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"
#include "SyncClientHarness.h"
#include "TaskWaiting.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <algorithm>
#include <set>
#include <vector>

using namespace tavrel;
using namespace tavrel::persistence;
using tavrel::testing::FakeReply;
using tavrel::testing::FakeRequest;
using tavrel::testing::FakeSyncBackend;
using tavrel::testing::waitForTask;
using EndToEndOutboxRow = PersistedContentOutboxEntry;

namespace {

// The engine's push stage over the stored persistence on a store in a temporary folder and the real
// client on the tests' backend; sleeps move a virtual clock at once. The device's clock (what stamps
// staged changes and learning events) starts at the real time, which is the backend's.
class OutgoingSyncEndToEnd : public tavrel::testing::OutgoingSyncStoreTest {
protected:
    OutgoingSyncEndToEnd()
    {
        // Built in the constructor's body because the stages, the client and the callbacks all use
        // members that must exist by then. The account is signed in throughout, and the last
        // callback gives a fixed point between its bounds, so waits that depend on it are the same
        // in each run.
        engine = std::make_unique<PersonalSyncEngine>(
            StoredPersonalSync::stagesOf(persistence), client, [] { return SyncAccountState::signedIn; }, [this] { return virtualClock->now(); },
            [this](double seconds, CancellationToken cancellation) -> QCoro::Task<void> {
                sleeps.push_back(seconds);
                // Rounds to the nearest millisecond instead of cutting off: 0.0126 seconds is 12.6
                // ms and sleeps 13, where a plain cast would give 12.
                return virtualClock->sleep(std::chrono::milliseconds(std::llround(seconds * 1000.0)),
                                           std::move(cancellation));
            },
            [](double, double upper) { return upper / 2; }, PersonalSyncBatchLimits::defaultValue());
    }

    ~OutgoingSyncEndToEnd() override
    {
        // A dropped request may still be out: let it end before the backend goes.
        QEventLoop loop;
        // This is 20 ms of real time on a running event loop, not virtual time. It is spent in the
        // destructor's body, where the harness, client and engine are still alive, since members
        // are destroyed only after the body ends.
        QTimer::singleShot(std::chrono::milliseconds(20), &loop, &QEventLoop::quit);
        loop.exec();
    }

    // Comes first among the members because the clients and the virtual clock below are
    // initialised from it. Members are destroyed in reverse order, so the harness also outlives
    // them.
    tavrel::testing::SyncClientHarness harness;
    // The dereference relies on the base fixture's scope text being one that fromRawValue accepts.
    LocalDataScopeProvider provider{*LocalDataScope::fromRawValue(scope)};
    FixedSelectedScope selected{scope};
    InMemoryInstallationIdentity identity;
    std::int64_t deviceMillis = QDateTime::currentMSecsSinceEpoch();
    // Reads deviceMillis at each call, so assigning to that number moves the clock for everything
    // that was handed this function. Nothing advances it with real time.
    std::function<QDateTime()> deviceClock = [this] { return QDateTime::fromMSecsSinceEpoch(deviceMillis, Qt::UTC); };
    std::unique_ptr<LocalMediaStore> media = std::make_unique<LocalMediaStore>(
        std::make_shared<InMemoryImageStorage>(), std::make_unique<mediatest::ControlledIndex>(), deviceClock);
    std::shared_ptr<MediaSyncClient> mediaClient = std::make_shared<HTTPMediaSyncClient>(
        harness.backend.configuration(), harness.transport, harness.authed, harness.clock);
    // Both outboxes work on the base fixture's context, the same one the persistence below is
    // given, so a staged row is visible to the push without reopening the store.
    StoredContentOutbox contentOutbox{context, selected, deviceClock};
    StoredLearningOutbox learningOutbox{context, selected, identity, deviceClock, QTimeZone::utc()};
    // The call to collaborators() runs while members are still being initialised. It reads
    // identity, mediaClient, media and deviceClock, so those have to stay declared above this
    // line.
    std::shared_ptr<StoredPersonalSync> persistence =
        std::make_shared<StoredPersonalSync>(context, provider, collaborators());
    std::shared_ptr<HTTPPersonalSyncClient> client = std::make_shared<HTTPPersonalSyncClient>(
        harness.backend.configuration(), harness.transport, harness.authed, harness.clock);
    // Serves as both the engine's time and its sleep, so waits between retries pass on this clock
    // and cost no real time.
    std::shared_ptr<ManualClock> virtualClock = std::make_shared<ManualClock>(harness.now, true);
    std::unique_ptr<PersonalSyncEngine> engine;
    std::vector<double> sleeps;

    // The identity and media store are handed over as plain pointers: the fixture keeps ownership
    // and must keep both alive as long as the persistence uses them.
    StoredPersonalSync::Collaborators collaborators()
    {
        StoredPersonalSync::Collaborators given;
        given.identityProvider = &identity;
        given.mediaClient = mediaClient;
        given.mediaStore = media.get();
        given.now = deviceClock;
        return given;
    }

    static JSONValue titled(const QString &title) { return JSONValue::object({{"title", JSONValue::string(title)}}); }

    // Saves after staging, so the row is committed before a push starts. For a deck or folder the
    // outbox row alone is enough to be sent; no library row is needed. Calling it again for the
    // same entity stages a newer edit of it.
    void stage(SyncKind kind, const QUuid &id, std::optional<QUuid> parent = std::nullopt,
               QString position = QStringLiteral("0"), std::optional<JSONValue> payload = titled(QStringLiteral("t")))
    {
        contentOutbox.stage({.kind = kind,
                             .entityId = id,
                             .parentId = parent,
                             .position = std::move(position),
                             .payload = std::move(payload)});
        context.save();
    }

    QUuid stageDeck(const QString &title = QStringLiteral("t"))
    {
        const QUuid id = QUuid::createUuid();
        stage(SyncKind::deck, id, std::nullopt, QStringLiteral("0"), titled(title));
        return id;
    }

    LearningEventEnvelope recordReview()
    {
        // Moves the device's clock by one millisecond per review, so that consecutive events get
        // distinct, rising times instead of sharing one.
        ++deviceMillis;
        ReviewEvent event;
        event.id = QUuid::createUuid();
        event.memoryUnitID = QUuid::createUuid();
        event.occurredAt = deviceClock();
        const auto envelope = learningOutbox.makeReviewEventEnvelope(event, std::nullopt);
        (void)learningOutbox.enqueueEnvelope(envelope);
        context.save();
        return envelope;
    }

    PersonalSyncScopeEpoch epoch() const { return persistence->statusStore().scopeEpoch(); }

    // The engine and the pinned client are given the same current epoch. A failed push leaves
    // waitForTask as an exception, which pushError() depends on.
    void push() { waitForTask(engine->pushOutgoing(epoch(), client->pinnedToSession(epoch()))); }

    // Turns only a SyncError into a value; an empty result means the push ran to its end. Any
    // other exception passes through and fails the test.
    std::optional<SyncError> pushError()
    {
        try {
            push();
        } catch (const SyncError &error) {
            return error;
        }
        return std::nullopt;
    }

    // Finds the row by the key made of scope, kind and id. The result is not valid when there is
    // no such row, which is how tests see that a change was settled; a parked row is still found
    // and carries a terminalCode.
    EndToEndOutboxRow row(SyncKind kind, const QUuid &id)
    {
        return fetchFirst<EndToEndOutboxRow>(
            context, where<EndToEndOutboxRow>(EndToEndOutboxRow::Property::scopedEntityKey,
                                              ScopedKeys::scopedEntityKey(scope, rawValue(kind), id)));
    }

    // Counts from the start of the test or the last clearRequests(), and includes batches a test
    // sent directly through the client. Index 0 is therefore not necessarily a request made by the
    // engine.
    [[nodiscard]] std::vector<FakeRequest> pushes() const { return harness.requests("POST", FakeSyncBackend::pushPath); }
    [[nodiscard]] std::vector<FakeRequest> eventPosts() const
    {
        return harness.requests("POST", FakeSyncBackend::eventsPath);
    }

    // A missing key or one that is not an array reads as an empty array, so tests check the size
    // before they index into it.
    static QJsonArray sent(const FakeRequest &request, const char *key)
    {
        return request.json().value(QLatin1String(key)).toArray();
    }
    static QUuid entityOf(const QJsonValue &mutation)
    {
        return QUuid(mutation.toObject().value(QLatin1String("entityId")).toString());
    }
};

// Order and results, as the backend received and answered them.

TEST_F(OutgoingSyncEndToEnd, ADeckCardAndNoteGoOutInOnePushDeckNoteCardAndTheServerHoldsEachAtItsRevision)
{
    const QUuid deck = stageDeck(), card = QUuid::createUuid(), note = QUuid::createUuid();
    const Flashcard flashcard = Flashcard::make(card, deck, note, 0, CardDirection::forward, {}, std::nullopt,
                                                CardType::basic, CardContentDocument());
    context.insert(initFlashcard(schema, flashcard, 0, scope).record());
    context.save();
    // The card is staged ahead of the note on purpose: the order deck, note, card checked below
    // then cannot be mere staging order.
    stage(SyncKind::card, card, deck, QStringLiteral("0"));
    stage(SyncKind::note, note, deck, QString());

    push();

    const std::vector<FakeRequest> sentPushes = pushes();
    ASSERT_EQ(sentPushes.size(), 1U);
    const QJsonArray mutations = sent(sentPushes[0], "mutations");
    ASSERT_EQ(mutations.size(), 3);
    EXPECT_EQ(entityOf(mutations[0]), deck);
    EXPECT_EQ(entityOf(mutations[1]), note);
    EXPECT_EQ(entityOf(mutations[2]), card);
    // The key must be absent altogether; a parentId sent as null would fail this check.
    EXPECT_FALSE(mutations[0].toObject().contains(QLatin1String("parentId")));
    EXPECT_EQ(QUuid(mutations[2].toObject().value(QLatin1String("parentId")).toString()), deck);
    EXPECT_EQ(mutations[2].toObject().value(QLatin1String("position")).toString(), QStringLiteral("0"));

    EXPECT_EQ(countOf<EndToEndOutboxRow>(), 0);
    for (const auto &[kind, id] : {std::pair{QStringLiteral("deck"), deck}, std::pair{QStringLiteral("note"), note},
                                   std::pair{QStringLiteral("card"), card}}) {
        SCOPED_TRACE(kind.toStdString());
        const auto held = harness.sync.entity(kind, id);
        ASSERT_TRUE(held);
        // The revision kept locally is what the next edit names as its base, so it has to equal
        // the one the server holds.
        EXPECT_EQ(persistence->scope().knownServerRevision(kind, id), held->revision);
    }
}

TEST_F(OutgoingSyncEndToEnd, TheServersOwnChangeIsAdoptedWhenItMatchesAndAConflictWhenItDoesNot)
{
    // Another device got there first with the same content (one number written 1 against 1.0) and
    // with other content.
    const QUuid same = QUuid::createUuid(), other = QUuid::createUuid();
    // The integer 1 here meets 1.0 on the server. If the comparison looked at how a number is
    // written and not at its value, this deck would end as a second conflict.
    stage(SyncKind::deck, same, std::nullopt, QStringLiteral("0"),
          JSONValue::object({{"title", JSONValue::string(QStringLiteral("t"))}, {"rank", JSONValue::integer(1)}}));
    stage(SyncKind::deck, other);
    const QString position = QStringLiteral("0");
    // Each putEntity call raises the revision even when the content is unchanged. Two calls leave
    // this deck at 2 and the other at 1, so the adopted revision cannot be confused with a first
    // one.
    harness.sync.putEntity(QStringLiteral("deck"), same, QJsonObject{{"title", "t"}, {"rank", 1.0}}, std::nullopt, position);
    harness.sync.putEntity(QStringLiteral("deck"), same, QJsonObject{{"title", "t"}, {"rank", 1.0}}, std::nullopt, position);
    harness.sync.putEntity(QStringLiteral("deck"), other, QJsonObject{{"title", "theirs"}}, std::nullopt, position);

    push();

    EXPECT_EQ(countOf<PersistedSyncConflict>(), 1);
    EXPECT_EQ(persistence->scope().knownServerRevision(QStringLiteral("deck"), same), 2);
    // Matching content settles the change: the outbox row goes although the server's revision
    // stays at 2, meaning our mutation was not applied on top.
    EXPECT_FALSE(row(SyncKind::deck, same).isValid());
    // The backend answers its conflicts with the code "revision_conflict" and no message: the code
    // parks the row and stands in for the message.
    const auto conflict = persistence->scope().conflictRow(QStringLiteral("deck"), other);
    ASSERT_TRUE(conflict.isValid());
    EXPECT_EQ(conflict.message(), QStringLiteral("revision_conflict"));
    EXPECT_EQ(conflict.serverRevision(), 1);
    // A conflict keeps the outbox row, marked with the code, so the local edit is still there
    // beside the conflict record.
    EXPECT_EQ(row(SyncKind::deck, other).terminalCode(), QStringLiteral("revision_conflict"));
    // Nothing of ours overwrote either side.
    EXPECT_EQ(harness.sync.entity(QStringLiteral("deck"), other)->payload.toObject().value("title").toString(),
              QStringLiteral("theirs"));
    EXPECT_EQ(harness.sync.entity(QStringLiteral("deck"), same)->revision, 2);
}

TEST_F(OutgoingSyncEndToEnd, TwoFoldersNamingEachOtherAreSentOnceEach)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    // Each folder is the other's parent, so no order puts parents first. Sending has to end
    // anyway, without dropping a folder or repeating one.
    stage(SyncKind::folder, a, b);
    stage(SyncKind::folder, b, a);

    push();

    std::vector<QUuid> sentFolders;
    for (const FakeRequest &request : pushes())
        for (const QJsonValue &mutation : sent(request, "mutations"))
            sentFolders.push_back(entityOf(mutation));
    // Sorted because neither folder has a claim to go first. The list is a vector and not a set so
    // that a folder sent twice would make the comparison fail.
    std::sort(sentFolders.begin(), sentFolders.end());
    std::vector<QUuid> expected{a, b};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sentFolders, expected);
    EXPECT_EQ(harness.sync.entity(QStringLiteral("folder"), a)->revision, 1);
    EXPECT_EQ(harness.sync.entity(QStringLiteral("folder"), b)->revision, 1);
    EXPECT_EQ(countOf<EndToEndOutboxRow>(), 0);
}

TEST_F(OutgoingSyncEndToEnd, ARejectionOnTheWireBecomesAnIssueWithTheServersCodeOrTheFallbacks)
{
    // The extra fields are merged into the scripted result. The code and message are what the
    // issue must then show, either the server's own or the defaults used when it gives none.
    struct Case {
        const char *name;
        QJsonObject extra;
        QString code;
        QString message;
    };
    const Case cases[] = {
        {"without a code", {}, QStringLiteral("rejected"), QStringLiteral("Sync rejected this change.")},
        {"with the server's code and message",
         {{"code", "payload_invalid"}, {"message", "The title is too long."}},
         QStringLiteral("payload_invalid"),
         QStringLiteral("The title is too long.")},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const QUuid deck = stageDeck();
        // The answer names the mutation the stage is about to send again.
        const std::vector<SyncContentMutationV2> handedOut = persistence->outgoing().nextContentBatch(500);
        // Also holds in the second round, when the first round's deck still has its row: a row
        // parked with a terminal code is not handed out again, so just the new deck comes back.
        ASSERT_EQ(handedOut.size(), 1U);
        // Taking the batch early gives the test the mutation's id. The push that follows hands out
        // the same id again, so the scripted result matches the row it is meant for.
        QJsonObject result{{"clientMutationId", uuidUpperText(handedOut[0].clientMutationID)}, {"status", "rejected"}};
        for (auto it = test.extra.begin(); it != test.extra.end(); ++it)
            result.insert(it.key(), it.value());
        harness.backend.respondOnce(
            "POST", FakeSyncBackend::pushPath,
            FakeReply::json(200, QJsonDocument(QJsonObject{{"results", QJsonArray{result}}}).toJson(QJsonDocument::Compact)));

        push();

        const auto issue = persistence->scope().issueRow(QStringLiteral("deck"), deck);
        ASSERT_TRUE(issue.isValid());
        EXPECT_EQ(issue.code(), test.code);
        EXPECT_EQ(issue.message(), test.message);
        EXPECT_EQ(row(SyncKind::deck, deck).terminalCode(), test.code);
        // The scripted answer stands in for the backend's own handling, so the rejected deck must
        // not exist there.
        EXPECT_FALSE(harness.sync.entity(QStringLiteral("deck"), deck));
    }
}

// In flight and faults on the wire.

TEST_F(OutgoingSyncEndToEnd, AnAnswerLostAfterTheServerAppliedThePushIsResentByteIdenticalAndHeldOnce)
{
    const QUuid deck = stageDeck();
    // The first push reached the server, which applied it; its answer never came back.
    const std::vector<SyncContentMutationV2> handedOut = persistence->outgoing().nextContentBatch(500);
    ASSERT_EQ(handedOut.size(), 1U);
    (void)waitForTask(client->push(handedOut));
    // Noted after the first push was applied. The resend must leave it unchanged, because a
    // mutation applied twice would add another feed entry.
    const std::int64_t appliedAt = harness.sync.lastSeq();

    push();

    const std::vector<FakeRequest> sentPushes = pushes();
    ASSERT_EQ(sentPushes.size(), 2U);
    // The results of the first push were never applied locally, so the row is sent again as it
    // was, client mutation id included. That unchanged id is what ties the second request to the
    // first.
    EXPECT_EQ(sent(sentPushes[1], "mutations"), sent(sentPushes[0], "mutations"));
    EXPECT_EQ(harness.sync.lastSeq(), appliedAt);
    EXPECT_EQ(harness.sync.entity(QStringLiteral("deck"), deck)->revision, 1);
    EXPECT_FALSE(row(SyncKind::deck, deck).isValid());
    EXPECT_EQ(persistence->scope().knownServerRevision(QStringLiteral("deck"), deck), 1);
}

TEST_F(OutgoingSyncEndToEnd, AnEditWhileThePushIsOutStaysPendingOnTheAcceptedRevision)
{
    const QUuid deck = stageDeck(QStringLiteral("first"));
    const std::vector<SyncContentMutationV2> handedOut = persistence->outgoing().nextContentBatch(500);
    ASSERT_EQ(handedOut.size(), 1U);
    // The answer is held back instead of applied at once, which leaves room for an edit between
    // the server's acceptance and the device learning of it.
    const SyncResultsV2DTO answer = waitForTask(client->push(handedOut));
    stage(SyncKind::deck, deck, std::nullopt, QStringLiteral("0"), titled(QStringLiteral("second")));
    // This answer belongs to the first mutation. It must record revision 1 without clearing the
    // row, which by now holds the second title; clearing it would lose the edit.
    persistence->outgoing().applyContentResults(answer.results);

    push();

    const std::vector<FakeRequest> sentPushes = pushes();
    ASSERT_EQ(sentPushes.size(), 2U);
    const QJsonObject resent = sent(sentPushes[1], "mutations")[0].toObject();
    // The edit needs an id of its own. Under the old one, the late answer to the first title would
    // count as an answer to the second.
    EXPECT_NE(resent.value("clientMutationId"), sent(sentPushes[0], "mutations")[0].toObject().value("clientMutationId"));
    // The first title was accepted at revision 1, so the second goes out based on 1 and becomes
    // revision 2. An older base would have ended as a conflict, which the last check rules out.
    EXPECT_EQ(resent.value("baseRevision").toInteger(), 1);
    const auto held = harness.sync.entity(QStringLiteral("deck"), deck);
    EXPECT_EQ(held->revision, 2);
    EXPECT_EQ(held->payload.toObject().value("title").toString(), QStringLiteral("second"));
    EXPECT_EQ(countOf<PersistedSyncConflict>(), 0);
}

TEST_F(OutgoingSyncEndToEnd, AServerErrorStormThenACutAnswerLeaveEveryChangeOnTheServerOnceAndNoRowLost)
{
    std::vector<QUuid> decks;
    for (int i = 0; i < 5; ++i)
        decks.push_back(stageDeck(QStringLiteral("deck %1").arg(i)));
    std::vector<LearningEventEnvelope> reviews;
    for (int i = 0; i < 3; ++i)
        reviews.push_back(recordReview());

    // A storm that outlasts the retries: the cycle ends offline with every row still pending.
    harness.backend.respondAlways("POST", FakeSyncBackend::pushPath, FakeReply::error(503, QStringLiteral("busy")));
    // Running out of retries is reported as an outcome and not thrown. The waits between the
    // attempts pass on the virtual clock.
    EXPECT_EQ(waitForTask(engine->sync()), SyncOutcome::offline());
    EXPECT_EQ(countOf<EndToEndOutboxRow>(), 5);
    EXPECT_EQ(countOf<PersistedLearningOutboxEntry>(), 3);
    // A respondAlways script keeps answering until it is cleared, so without this the cycles below
    // would go on meeting 503.
    harness.backend.clearScript();

    // Then the server applies two changes whose answer never comes back, and the next answers of
    // both routes are cut off halfway.
    (void)waitForTask(client->push(persistence->outgoing().nextContentBatch(2)));
    harness.backend.respondOnce("POST", FakeSyncBackend::pushPath, FakeReply::faulty(FakeReply::Fault::cut));
    harness.backend.respondOnce("POST", FakeSyncBackend::eventsPath, FakeReply::faulty(FakeReply::Fault::cut));
    // Stops once both outboxes are empty, and after four cycles at the latest, so changes that
    // never settle show up as failed checks below and not as an endless loop.
    for (int cycle = 0; cycle < 4 && (countOf<EndToEndOutboxRow>() > 0 || countOf<PersistedLearningOutboxEntry>() > 0);
         ++cycle) {
        // Moves the engine's clock between cycles, giving any delay left by a failed cycle time to
        // run out. The device's clock stays where it is.
        virtualClock->advance(std::chrono::minutes(5));
        (void)waitForTask(engine->sync());
    }

    EXPECT_EQ(countOf<EndToEndOutboxRow>(), 0);
    EXPECT_EQ(countOf<PersistedLearningOutboxEntry>(), 0);
    for (const QUuid &deck : decks) {
        const auto held = harness.sync.entity(QStringLiteral("deck"), deck);
        ASSERT_TRUE(held);
        // Revision 1 for all five, including the two whose answer was dropped: sending them again
        // must not count as a new edit.
        EXPECT_EQ(held->revision, 1);
    }
    // One feed entry per change: five decks and three events, none twice.
    EXPECT_EQ(harness.sync.lastSeq(), 8);
    EXPECT_EQ(harness.sync.learningEventsReceived(), 3U);
}

// Media.

TEST_F(OutgoingSyncEndToEnd, ANotesImageIsUploadedBeforeTheNoteWhichNamesTheServersAssetInUpperCase)
{
    const QUuid image = media->importImage(mediatest::decodablePng(5, 3), std::nullopt).id;
    const QUuid note = QUuid::createUuid();
    const JSONValue document = JSONValue::object(
        {{"noteType", JSONValue::string("basic")},
         {"blocks", JSONValue::array({JSONValue::object({{"attachmentID", JSONValue::string(uuidUpperText(image))}})})}});
    // Staged directly because the stage() helper does not set deferredForMedia. The flag holds the
    // note back until its image is dealt with, and the payload still names the image by its local
    // id.
    contentOutbox.stage({.kind = SyncKind::note,
                         .entityId = note,
                         .parentId = QUuid::createUuid(),
                         .payload = document,
                         .deferredForMedia = true});
    context.save();

    // Has to come before the push: this step uploads the image and releases the note, and a note
    // that is still deferred is not sent.
    waitForTask(engine->prepareMedia(epoch()));
    push();

    ASSERT_EQ(harness.requests("POST", FakeSyncBackend::uploadSessionsPath).size(), 1U);
    ASSERT_EQ(pushes().size(), 1U);
    const QJsonObject pushed = sent(pushes()[0], "mutations")[0].toObject();
    const QString asset = pushed.value("payload").toObject().value("blocks").toArray()[0].toObject().value("attachmentID").toString();
    // The case is checked on the text, since the lookup below parses it into a QUuid, which
    // accepts either case.
    EXPECT_EQ(asset, asset.toUpper());
    const auto held = harness.sync.asset(QUuid(asset));
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->uploaded);
    EXPECT_TRUE(harness.sync.entity(QStringLiteral("note"), note));
    EXPECT_EQ(countOf<EndToEndOutboxRow>(), 0);
}

TEST_F(OutgoingSyncEndToEnd, ARefusedImageKeepsItsNoteOffTheWireWithAnIssueAndAnUnavailableServiceRecordsNothing)
{
    // The two replies differ in what they mean for the note: a 400 is final for this image and is
    // worth an issue, while a 503 says nothing about the image and must leave no trace.
    struct Case {
        const char *name;
        FakeReply reply;
        std::int64_t issues;
    };
    const Case cases[] = {
        {"refused", FakeReply::error(400, QStringLiteral("bad_image")), 1},
        {"unavailable", FakeReply::error(503, QStringLiteral("unavailable")), 0},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // The store is shared by both rounds and the first round's issue stays in it, so the count
        // is compared with its value before the round: 0 to 1, then 1 to 1.
        const std::int64_t issuesBefore = countOf<PersistedSyncIssue>();
        const QUuid image = media->importImage(mediatest::decodablePng(6, 4), std::nullopt).id;
        const QUuid note = QUuid::createUuid();
        contentOutbox.stage({.kind = SyncKind::note,
                             .entityId = note,
                             .parentId = QUuid::createUuid(),
                             .payload = JSONValue::object(
                                 {{"noteType", JSONValue::string("basic")},
                                  {"blocks", JSONValue::array({JSONValue::object(
                                                 {{"attachmentID", JSONValue::string(uuidUpperText(image))}})})}}),
                             .deferredForMedia = true});
        context.save();
        harness.backend.respondAlways("POST", FakeSyncBackend::uploadSessionsPath, test.reply);

        (void)waitForTask(engine->sync());

        EXPECT_FALSE(harness.sync.entity(QStringLiteral("note"), note));
        // In both cases the row survives and stays deferred, so the note is neither lost nor sent
        // with an image the server does not have.
        EXPECT_TRUE(row(SyncKind::note, note).deferredForMedia());
        EXPECT_EQ(countOf<PersistedSyncIssue>(), issuesBefore + test.issues);
        if (test.issues > 0) {
            EXPECT_EQ(persistence->scope().issueRow(QStringLiteral("note"), note).code(), QStringLiteral("media_refused"));
            EXPECT_TRUE(persistence->scope().issueRow(QStringLiteral("note"), note).message().contains(QStringLiteral("(400 bad_image)")));
        }
        // Removes the standing reply so that the next round starts with no script but its own.
        harness.backend.clearScript();
    }
}

// Learning.

TEST_F(OutgoingSyncEndToEnd, LearningEventsGoOnlyOnceTheContentOutboxIsEmpty)
{
    // 600 decks are more than one push carries. With two pushes needed, the test can tell events
    // that wait for the last content batch from events that merely follow the first.
    for (int i = 0; i < 600; ++i)
        (void)stageDeck();
    (void)recordReview();
    (void)recordReview();

    push();

    const std::vector<FakeRequest> all = harness.backend.requests();
    std::vector<QString> paths;
    for (const FakeRequest &request : all)
        if (request.path == FakeSyncBackend::pushPath || request.path == FakeSyncBackend::eventsPath)
            paths.push_back(request.path);
    // The full list is compared, so an event post between the two content pushes fails as surely
    // as an extra request. Other routes were filtered out above.
    EXPECT_EQ(paths, (std::vector<QString>{FakeSyncBackend::pushPath, FakeSyncBackend::pushPath,
                                           FakeSyncBackend::eventsPath}));
    ASSERT_EQ(eventPosts().size(), 1U);
    EXPECT_EQ(sent(eventPosts()[0], "events").size(), 2);
    EXPECT_EQ(harness.sync.learningEventsReceived(), 2U);
    EXPECT_EQ(countOf<PersistedLearningOutboxEntry>(), 0);
}

TEST_F(OutgoingSyncEndToEnd, EventsStampedThirteenHoursAheadAreRefusedParkedAndAcceptedOnceTheClockIsBack)
{
    harness.sync.setChecksLearningOrder(true);
    const std::int64_t realMillis = deviceMillis;
    // Thirteen hours are 46,800,000 ms. The real time was saved first because it is needed to set
    // the clock back, and each recordReview() below adds one more millisecond.
    deviceMillis += std::int64_t(13) * 3600 * 1000;
    for (int i = 0; i < 3; ++i)
        (void)recordReview();

    push();
    EXPECT_EQ(harness.sync.learningEventsReceived(), 0U);
    // Refused events stay in the outbox; deleting them would lose reviews that the user did make.
    EXPECT_EQ(countOf<PersistedLearningOutboxEntry>(), 3);

    // The device's clock is put right; the parked events are stamped again and go.
    deviceMillis = realMillis + 1000;
    // Up to three pushes are allowed, since the test does not fix how many it takes until the
    // parked events are stamped anew and accepted.
    for (int cycle = 0; cycle < 3 && countOf<PersistedLearningOutboxEntry>() > 0; ++cycle)
        push();

    EXPECT_EQ(countOf<PersistedLearningOutboxEntry>(), 0);
    EXPECT_EQ(harness.sync.learningEventsReceived(), 3U);
    std::set<QString> eventIDs;
    std::size_t sentEvents = 0;
    for (const FakeRequest &request : eventPosts())
        for (const QJsonValue &event : sent(request, "events")) {
            ++sentEvents;
            eventIDs.insert(event.toObject().value("eventId").toString());
        }
    // Three distinct ids over at least six sent events, three refused and the same three again: a
    // new stamp must not give an event a new identity.
    EXPECT_EQ(eventIDs.size(), 3U);
    EXPECT_GE(sentEvents, 6U);
}

// Bad input.

TEST_F(OutgoingSyncEndToEnd, AResultsAnswerThatIsNotJSONIsADecodingErrorAndTheRowsStayPending)
{
    const QUuid deck = stageDeck();
    // The status is 200, so nothing at the HTTP level signals a failure; only reading the body
    // can.
    harness.backend.respondOnce("POST", FakeSyncBackend::pushPath, FakeReply::json(200, QByteArray("<html>busy</html>")));

    const std::optional<SyncError> failure = pushError();

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), SyncError::Kind::decoding);
    EXPECT_TRUE(row(SyncKind::deck, deck).isValid());
    // An unreadable answer says nothing about the deck itself. No revision is recorded, no issue
    // is raised, and the context is left without half-made changes that a later save would commit.
    EXPECT_FALSE(persistence->scope().knownServerRevision(QStringLiteral("deck"), deck));
    EXPECT_EQ(countOf<PersistedSyncIssue>(), 0);
    EXPECT_FALSE(context.hasChanges());

    // The next push sends the same mutation again.
    push();
    ASSERT_EQ(pushes().size(), 2U);
    EXPECT_EQ(sent(pushes()[1], "mutations"), sent(pushes()[0], "mutations"));
    EXPECT_FALSE(row(SyncKind::deck, deck).isValid());
}

TEST_F(OutgoingSyncEndToEnd, AStoredPayloadThatDoesNotReadIsNeverSentAndTheRestGoOut)
{
    const QUuid broken = stageDeck(), fine = stageDeck();
    // Writes straight into the stored row, past the outbox, to get bytes that staging a JSONValue
    // would not produce.
    row(SyncKind::deck, broken).setPayloadData(QByteArray("{not json"));
    context.save();

    push();

    ASSERT_EQ(pushes().size(), 1U);
    const QJsonArray mutations = sent(pushes()[0], "mutations");
    ASSERT_EQ(mutations.size(), 1);
    EXPECT_EQ(entityOf(mutations[0]), fine);
    EXPECT_FALSE(harness.sync.entity(QStringLiteral("deck"), broken));
    // The code is set on the device, as this deck was never part of a request. Parking it lets the
    // other deck go out while the row itself remains.
    EXPECT_EQ(row(SyncKind::deck, broken).terminalCode(),
              QString::fromLatin1(StoredSyncScope::payloadUnreadableCode));
}

// A first cycle on a device never synced: its library goes out, then the account's snapshot comes in,
// which is that library at the revisions the push was answered with, and one deck another device
// changed between the push and the snapshot. Only that deck is applied; the rest is settled as the
// journal takes it in. The snapshot comes in pages of the 200 changes a feed page holds.
TEST_F(OutgoingSyncEndToEnd, AFirstCycleAppliesOnlyWhatChangedSinceItsPushAndAsksForNoMorePagesThanItNeeds)
{
    const int deckCount = 250;
    std::vector<QUuid> decks;
    for (int i = 0; i < deckCount; ++i) {
        const Deck deck = Deck::full(QUuid::createUuid(), std::nullopt, QStringLiteral("Deck %1").arg(i), QString(),
                                     QStringLiteral("book"), DeckAccent::blue, {}, std::nullopt, {});
        contentOutbox.stage({.kind = SyncKind::deck,
                             .entityId = deck.id,
                             .position = QString::number(i),
                             .payload = ContentSyncMapper::deckPayload(deck)});
        decks.push_back(deck.id);
    }
    // One save for all 250 rows, unlike the stage() helper, which saves at each call.
    context.save();
    const QUuid changed = decks[7];
    const Deck theirs = Deck::full(changed, std::nullopt, QStringLiteral("Renamed elsewhere"), QString(),
                                   QStringLiteral("book"), DeckAccent::blue, {}, std::nullopt, {});
    // Runs on the backend between the push and the snapshot, and raises this deck from revision 1
    // to 2. The position is the one it was staged with, so the title is the only difference. The
    // lambda holds locals by reference, which is fine while sync() is awaited within this test.
    harness.sync.setBeforeSnapshot([&](FakeSyncBackend &sync) {
        sync.putEntity(QStringLiteral("deck"), changed,
                       QJsonDocument::fromJson(QByteArray::fromStdString(ContentSyncMapper::deckPayload(theirs).toJSONText())).object(),
                       std::nullopt, QStringLiteral("7"));
    });
    std::int64_t consumed = 0;
    // Adds up the changes reported by the apply loop, possibly over several batches. Changes
    // settled without being applied do not show up in this sum.
    engine->setOnProgress([&](const SyncProgressEvent &event) {
        if (event.eventCase() == SyncProgressEvent::Case::incomingBatchApplied)
            consumed += event.count();
    });
    harness.backend.clearRequests();

    EXPECT_EQ(waitForTask(engine->sync()), SyncOutcome::synced());

    EXPECT_EQ(consumed, 1) << "only the deck changed elsewhere is taken by the apply loop";
    const auto renamed = fetchFirst<PersistedDeck>(context, where<PersistedDeck>(PersistedDeck::Property::id, changed));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed.title(), QStringLiteral("Renamed elsewhere"));
    // The renamed deck ends at 2, its neighbour at the 1 that the push was answered with, although
    // only the former went through the apply loop.
    EXPECT_EQ(persistence->scope().knownServerRevision(QStringLiteral("deck"), changed), 2);
    EXPECT_EQ(persistence->scope().knownServerRevision(QStringLiteral("deck"), decks[8]), 1);
    EXPECT_TRUE(persistence->incoming().isBootstrapped());
    EXPECT_EQ(countOf<EndToEndOutboxRow>(), 0);
    // One push, the snapshot's 251 changes in two pages, one feed page.
    EXPECT_EQ(pushes().size(), 1U);
    // The 251 changes are 250 pushed decks and one rename. The request that opens the snapshot
    // brings 200 of them, and a single page request brings the other 51.
    EXPECT_EQ(harness.requests("POST", FakeSyncBackend::bootstrapPath).size(), 1U);
    EXPECT_EQ(harness.requests("GET", FakeSyncBackend::bootstrapPagesPath).size(), 1U);
    EXPECT_EQ(harness.requests("GET", FakeSyncBackend::pullPath).size(), 1U);
}

} // namespace
