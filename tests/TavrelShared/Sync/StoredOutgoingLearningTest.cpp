/*
 * Exercises the sending side of the learning outbox: picking batches, applying the server's
 * results, and repairing parked events by a new clock stamp or a new mutation id. A row without a
 * terminal code is pending and can be sent; a row with one is parked, and the code decides which
 * repair may take it up. Tests record events through the real outbox, bend the stored envelopes or
 * the clock row into the wanted state, run one operation and compare rows, clock and history copy.
 * The last fixture runs the same operations as a push loop against a fake server with its own
 * time.
 */
#include "Sync/Outbox/StoredOutgoingLearning.h"

#include "LearningHistory/InstallationClock.h"
#include "OutgoingSyncStore.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Outbox/InMemoryInstallationIdentity.h"
#include "Sync/Outbox/StoredLearningOutbox.h"
#include "Sync/Protocol/SyncJSON.h"
#include "Sync/Http/HTTPPersonalSyncClient.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"
#include "SyncClientHarness.h"
#include "TaskWaiting.h"

#include <nlohmann/json.hpp>

#include <map>

using namespace tavrel;
using namespace tavrel::persistence;
using OutgoingLearningRow = PersistedLearningOutboxEntry;
using OutgoingClockRow = PersistedInstallationClock;

namespace {

// The clock check takes up rows parked under the first code, the reconcile takes up rows parked
// under the second.
const QString parkedForClockOrder = QString::fromLatin1(SyncResultText::deviceClockOrderViolation);
const QString parkedForSubject = QString::fromLatin1(SyncResultText::subjectNotFound);
const QString parkedAfterParentSync = QString::fromLatin1(SyncResultText::subjectNotFoundAfterParentSync);
const QString sequenceCollisionCode = QString::fromLatin1(SyncResultText::installationSequenceCollision);

// A type of its own, so that EXPECT_THROW can tell the hook's exception from a store or identity
// error.
class LearningHookFailure : public Error {
public:
    LearningHookFailure() : Error("the test's fault hook") {}
};

class StoredOutgoingLearningTest : public tavrel::testing::OutgoingSyncStoreTest {
protected:
    FixedSelectedScope selected{scope};
    InMemoryInstallationIdentity identity;
    std::int64_t nowMillis = 1'772'352'930'250;
    // Shared by the outbox and the learning store, and read at each call, so changing nowMillis
    // moves the time for both at once.
    std::function<QDateTime()> clock = [this] { return QDateTime::fromMSecsSinceEpoch(nowMillis, Qt::UTC); };
    StoredLearningOutbox outbox{context, selected, identity, clock, QTimeZone::utc()};
    std::vector<S3PersistenceFaultPoint> hookCalls;
    bool hookThrows = false;
    // The call is recorded before the throw, so hookCalls also counts the calls that fail.
    StoredOutgoingLearning learning{context, selected, identity, clock, [this](const S3PersistenceFaultPoint &point) {
                                        hookCalls.push_back(point);
                                        if (hookThrows)
                                            throw LearningHookFailure();
                                    }};

    // One review recorded as the history store records it: envelope, outbox row, event record with the
    // same bytes, one save. Each a millisecond after the one before.
    LearningEventEnvelope record(const QUuid &memoryUnit = QUuid::createUuid())
    {
        // Moving time on gives the event a newer wall time than the one before, and so a stamp
        // with counter 0 unless the stored clock is already ahead.
        ++nowMillis;
        ReviewEvent event;
        event.id = QUuid::createUuid();
        event.memoryUnitID = memoryUnit;
        event.occurredAt = clock();
        const auto envelope = outbox.makeReviewEventEnvelope(event, std::nullopt);
        const QByteArray bytes = outbox.enqueueEnvelope(envelope);
        // Uses the selected scope and not the fixture's fixed one, so that record() also works
        // after a test has switched scopes.
        auto history = initReviewEventRecord(schema, selected.selectedScopeId(), event.id, memoryUnit, event.occurredAt,
                                             QByteArray("{}"));
        history.setTransportEnvelopeData(bytes);
        context.insert(history.record());
        context.save();
        return envelope;
    }

    // Enqueues a policy event without a history record, which covers the case where a changed
    // envelope has no second copy to keep in step.
    LearningEventEnvelope recordPolicy(const QUuid &deck)
    {
        ++nowMillis;
        SchedulerPolicyEvent event{QUuid::createUuid(), deck, clock(), SchedulerPolicyPayloadV1::fsrsDefault()};
        const auto envelope = outbox.makeSchedulerPolicyEnvelope(event);
        (void)outbox.enqueueEnvelope(envelope);
        context.save();
        return envelope;
    }

    // Looks the row up by event id because repairs replace the client mutation id. The result
    // tests false once the row has been deleted.
    OutgoingLearningRow row(const LearningEventEnvelope &envelope)
    {
        return fetchFirst<OutgoingLearningRow>(context, where<OutgoingLearningRow>(OutgoingLearningRow::Property::scopedEventKey,
                                                   ScopedKeys::scopedEventKey(selected.selectedScopeId(), envelope.eventID)));
    }
    // Decodes the row's present bytes, so comparing the result with the envelope from record()
    // shows what an operation changed. The bytes must be readable. The view points into the local
    // byte array, which outlives the decode.
    LearningEventEnvelope stored(const LearningEventEnvelope &envelope)
    {
        const QByteArray bytes = row(envelope).envelopeData();
        return SyncJSON::decoder().decode<LearningEventEnvelope>(std::string_view(bytes.constData(), bytes.size()));
    }
    // Reads the history's own copy of the envelope, always in the fixture's scope. It is empty if
    // the record holds no envelope.
    QByteArray transport(const LearningEventEnvelope &envelope)
    {
        const auto history = fetchFirst<PersistedReviewEventRecord>(
            context, where<PersistedReviewEventRecord>(PersistedReviewEventRecord::Property::scopedKey,
                                                       ScopedKeys::scopedKey(scope, envelope.eventID)));
        return history.transportEnvelopeData().value_or(QByteArray());
    }

    // Rewrites the stored envelope (an old stamp, another installation) and parks it under `code`.
    void rewrite(const LearningEventEnvelope &envelope, const std::function<void(LearningEventEnvelope &)> &change,
                 std::optional<QString> code)
    {
        // Only the outbox row changes; the history copy keeps the old bytes. A later check that
        // both are equal therefore proves that the operation under test wrote the history too.
        LearningEventEnvelope changed = stored(envelope);
        change(changed);
        auto r = row(envelope);
        r.setEnvelopeData(QByteArray::fromStdString(SyncJSON::encoder().encode(changed)));
        r.setTerminalCode(std::move(code));
        context.save();
    }
    // Decodes and encodes the envelope again on the way, so a row must be parked before its bytes
    // are made unreadable.
    void park(const LearningEventEnvelope &envelope, const QString &code)
    {
        rewrite(envelope, [](LearningEventEnvelope &) {}, code);
    }
    // Parks the row for clock order by default. Passing std::nullopt instead gives the row an old
    // stamp but leaves it pending.
    void stamp(const LearningEventEnvelope &envelope, std::int64_t physical, std::uint32_t logical, std::int64_t seq,
               const std::optional<QString> &code = parkedForClockOrder)
    {
        rewrite(envelope,
                [&](LearningEventEnvelope &e) {
                    e.eventClock = {physical, logical};
                    e.deviceSeq = seq;
                },
                code);
    }

    OutgoingClockRow clockRow() { return scopeRow<OutgoingClockRow>(context, scope); }
    // Needs an existing clock row, so a test records an event first. The counter is a signed
    // 64-bit value here so that tests can store ones outside the valid range, such as -7.
    void setClock(std::int64_t physical, std::int64_t logical, std::int64_t seq)
    {
        auto c = clockRow();
        c.setHlcPhysicalMillis(physical);
        c.setHlcLogicalCounter(logical);
        c.setDeviceSeq(seq);
        context.save();
    }

    // The id is the client mutation id the event was sent with, not its event id.
    static SyncResultV2DTO result(const QUuid &id, const QString &status, std::optional<QString> code = std::nullopt)
    {
        SyncResultV2DTO r;
        r.clientMutationID = id;
        r.status = status;
        r.code = std::move(code);
        return r;
    }

    // Inserts without saving; the caller has to save before it runs the operation under test.
    void knowOnServer(const QString &kind, const QUuid &id)
    {
        context.insert(initKnownRevision(schema, scope, kind, id, 3, false).record());
    }
};

TEST_F(StoredOutgoingLearningTest, ABatchHoldsTheScopesPendingRowsOldestFirstAndSkipsOneThatDoesNotRead)
{
    const auto first = record();
    const auto parked = record();
    const auto unreadable = record();
    const auto second = record();
    const auto third = record();
    // A terminal code of whatever kind keeps a row out of the batches.
    park(parked, QStringLiteral("rejected"));
    // Cut off in the middle of the JSON, so decoding fails while the row itself remains fetchable.
    row(unreadable).setEnvelopeData(QByteArray("{\"envelopeVersion\":"));
    context.save();
    selected.select(QStringLiteral("anonymous:0b7d3c52-46f1-4e0e-9d0e-5c8e8b9b1a77"));
    (void)record(); // another scope's
    selected.select(scope);

    // The limit counts rows read: the unreadable one takes a place and stays pending.
    const auto batch = learning.nextLearningBatch(3);
    // The three rows read are first, unreadable and second; parked is filtered out before the
    // limit applies. With a limit of 10 the same outbox gives first, second and third.
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0], first);
    EXPECT_EQ(batch[1], second);
    EXPECT_EQ(row(unreadable).terminalCode(), std::nullopt);
    EXPECT_EQ(learning.nextLearningBatch(10).size(), 3u);
    EXPECT_EQ(learning.nextLearningBatch(10).back(), third);
    EXPECT_TRUE(learning.nextLearningBatch(0).empty());

    // A failed read gives an empty batch here and no exception, unlike the clock check and the
    // reconcile, which pass the error on.
    container->failNextFetch(QStringLiteral("PersistedLearningOutboxEntry"));
    EXPECT_TRUE(learning.nextLearningBatch(10).empty());
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(StoredOutgoingLearningTest, ParkedEventsContinueAfterTheStoredClockInTheOrderOfTheirOldStamps)
{
    const auto a = record();
    const auto b = record();
    const auto c = record();
    const auto pending = record();
    // Old stamps out of enqueue order: (1000, 2, seq 5), (1000, 1, seq 9), (999, 7, seq 1).
    stamp(a, 1000, 2, 5);
    stamp(b, 1000, 1, 9);
    stamp(c, 999, 7, 1);
    // The stored clock is (1000, 5) with sequence 4. Sorted by old physical time and then counter
    // the order is c, b, a, so they get counters 6, 7, 8 and sequences 5, 6, 7. Sorting by old
    // sequence number would give c, a, b instead.
    setClock(1000, 5, 4);
    const QUuid installation = clockRow().installationId();
    // The new stamps must not fall back to 500: the physical part stays at the stored 1000 and
    // only the counter grows.
    nowMillis = 500; // the wall clock far behind the stored clock

    EXPECT_EQ(learning.checkLearningClocks(), 3);
    EXPECT_FALSE(context.hasChanges());

    // Keyed by the expected counter, so the loop visits the events in their new order and the
    // sequence can simply count up from 4.
    const std::map<std::int64_t, LearningEventEnvelope> expected{{6, c}, {7, b}, {8, a}};
    std::int64_t seq = 4;
    for (const auto &[logical, event] : expected) {
        SCOPED_TRACE(logical);
        const auto now = stored(event);
        EXPECT_EQ(now.eventClock, (LearningEventClock{1000, std::uint32_t(logical)}));
        EXPECT_EQ(now.deviceSeq, ++seq);
        EXPECT_EQ(now.deviceInstallationID, installation);
        EXPECT_EQ(now.eventID, event.eventID);
        // A changed envelope goes out under a new mutation id, and the row's own column must
        // follow it because results are matched by that id.
        EXPECT_NE(now.clientMutationID, event.clientMutationID);
        EXPECT_EQ(row(event).clientMutationId(), now.clientMutationID);
        EXPECT_EQ(row(event).terminalCode(), std::nullopt);
        // stamp() changed only the row, so equality here means that the clock check wrote the new
        // envelope to the history as well.
        EXPECT_EQ(transport(event), row(event).envelopeData());
    }
    EXPECT_EQ(clockRow().hlcPhysicalMillis(), 1000);
    EXPECT_EQ(clockRow().hlcLogicalCounter(), 8);
    EXPECT_EQ(clockRow().deviceSeq(), 7);
    EXPECT_EQ(stored(pending), pending);
    // Nothing parked any more: nothing to do.
    EXPECT_EQ(learning.checkLearningClocks(), 0);
}

TEST_F(StoredOutgoingLearningTest, TheClockCheckStampsFromTheWallClockOrPastAFullCounterAndRenewsAClockRunAhead)
{
    const std::int64_t wall = 1'800'000'000'000;
    const std::int64_t max = LearningEventClock::maxLogicalCounter;
    // Gives the stored clock before the check and the stamps expected for two parked events after
    // it. A counter out of range is brought back to the nearest bound first: -7 counts as 0 and
    // gives 1, while max + 9 counts as max and moves the physical part on by one with counter 0. A
    // lead of 43'200'000 ms, twelve hours, is still continued; one millisecond more starts a new
    // identity at the wall clock.
    struct Case {
        const char *name;
        std::int64_t physical, logical;
        LearningEventClock first, second;
        bool renewed;
    } cases[] = {
        {"wall clock ahead", 1000, 3, {wall, 0}, {wall, 1}, false},
        {"full counter", wall + 5, max, {wall + 6, 0}, {wall + 6, 1}, false},
        {"counter below range", wall + 5, -7, {wall + 5, 1}, {wall + 5, 2}, false},
        {"counter above range", wall + 5, max + 9, {wall + 6, 0}, {wall + 6, 1}, false},
        {"twelve hours ahead exactly", wall + 43'200'000, 2, {wall + 43'200'000, 3}, {wall + 43'200'000, 4}, false},
        {"more than twelve hours ahead", wall + 43'200'001, 2, {wall, 0}, {wall, 1}, true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const auto a = record();
        const auto b = record();
        stamp(a, 10, 0, 1);
        stamp(b, 10, 1, 2);
        // Has to follow the two record() calls, which move the clock row themselves. Sequence 40
        // then continues with 41 and 42, while a renewed identity starts again at 1 and 2.
        setClock(test.physical, test.logical, 40);
        const QUuid before = clockRow().installationId();
        const QUuid nonceBefore = clockRow().storeInstanceNonce();
        // record() has moved nowMillis on, so it is put back; the table's values are relative to
        // exactly this time.
        nowMillis = wall;

        // Rows from earlier rounds were released by their own check, so just the two new ones
        // count.
        EXPECT_EQ(learning.checkLearningClocks(), 2);
        EXPECT_EQ(stored(a).eventClock, test.first);
        EXPECT_EQ(stored(b).eventClock, test.second);
        EXPECT_EQ(stored(a).deviceSeq, test.renewed ? 1 : 41);
        EXPECT_EQ(stored(b).deviceSeq, test.renewed ? 2 : 42);
        EXPECT_EQ(clockRow().installationId() != before, test.renewed);
        EXPECT_EQ(clockRow().storeInstanceNonce() != nonceBefore, test.renewed);
        if (test.renewed) {
            EXPECT_EQ(clockRow().installationId(), identity.installationID(clockRow().storeInstanceNonce()));
        }
        EXPECT_EQ(stored(b).deviceInstallationID, clockRow().installationId());
        EXPECT_EQ(clockRow().hlcPhysicalMillis(), test.second.physicalMillis);
        EXPECT_EQ(clockRow().hlcLogicalCounter(), std::int64_t(test.second.logicalCounter));
    }
}

TEST_F(StoredOutgoingLearningTest, TheClockCheckChangesNothingWithoutParkedRowsOrWhenItFails)
{
    // Nothing parked, or only a row that does not read: no clock row, no save.
    const auto event = record();
    // With the clock row removed, the assertion further down can show that a check with nothing to
    // stamp does not create one.
    context.remove(clockRow().record());
    context.save();
    EXPECT_EQ(learning.checkLearningClocks(), 0);
    park(event, parkedForClockOrder);
    row(event).setEnvelopeData(QByteArray("not json"));
    context.save();
    EXPECT_EQ(learning.checkLearningClocks(), 0);
    EXPECT_FALSE(clockRow());
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(row(event).terminalCode(), parkedForClockOrder);

    // A failing identity leaves rows and clock as they were.
    const auto parked = record();
    stamp(parked, 10, 0, 1);
    // One millisecond past the twelve-hour limit forces a renewal, and only the renewal asks the
    // provider for an identity. With a smaller lead the failure below would not be reached.
    setClock(nowMillis + 43'200'001, 0, 7);
    const QByteArray before = row(parked).envelopeData();
    identity.setFailing(true);
    EXPECT_THROW((void)learning.checkLearningClocks(), InstallationIdentityUnavailable);
    identity.setFailing(false);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(row(parked).envelopeData(), before);
    EXPECT_EQ(clockRow().deviceSeq(), 7);

    // A failing save is rolled back.
    container->failNextSave();
    EXPECT_EQ(storeErrorOf([&] { (void)learning.checkLearningClocks(); }), store::ObjectStoreError::Code::saveFailed);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(row(parked).envelopeData(), before);
    EXPECT_EQ(row(parked).terminalCode(), parkedForClockOrder);

    // A failed read of the parked rows.
    container->failNextFetch(QStringLiteral("PersistedLearningOutboxEntry"));
    EXPECT_EQ(storeErrorOf([&] { (void)learning.checkLearningClocks(); }), store::ObjectStoreError::Code::fetchFailed);
}

TEST_F(StoredOutgoingLearningTest, ReStampingStopsAtTheLastSequenceNumberButStillMovesTheClock)
{
    const auto a = recordPolicy(QUuid::createUuid()); // an event without a history record
    const auto b = record();
    stamp(a, 10, 0, 1);
    stamp(b, 10, 1, 2);
    // One number is left. a, with the older stamp, takes it and moves the counter from 4 to 5; b
    // finds none and keeps its old envelope and its code.
    setClock(nowMillis + 10, 4, InstallationClock::maximumDeviceSeq - 1);

    // The count covers both parked rows, including the one that could not be given a new number.
    EXPECT_EQ(learning.checkLearningClocks(), 2);
    EXPECT_EQ(stored(a).deviceSeq, InstallationClock::maximumDeviceSeq);
    EXPECT_EQ(row(a).terminalCode(), std::nullopt);
    EXPECT_EQ(row(b).terminalCode(), parkedForClockOrder);
    EXPECT_EQ(stored(b).deviceSeq, 2);
    EXPECT_EQ(clockRow().deviceSeq(), InstallationClock::maximumDeviceSeq);
    EXPECT_EQ(clockRow().hlcLogicalCounter(), 5);
}

TEST_F(StoredOutgoingLearningTest, TheReconcileSendsAgainWhatTheServerNowKnowsAndDropsEventsWhoseCardIsGone)
{
    const auto deck = insertDeck();
    // An event names its subject by memory unit, while the server's known revisions are stored
    // under the card id. The local card links the two, so the reconcile cannot judge an event
    // whose card is not in the store.
    const QUuid cardUnit = QUuid::createUuid();
    const auto card = insertCard(deck.id(), cardUnit);
    const QUuid unknownCardUnit = QUuid::createUuid();
    (void)insertCard(deck.id(), unknownCardUnit);
    context.save();

    const auto knownCard = record(cardUnit);
    const auto unknownCard = record(unknownCardUnit);
    const auto goneCard = record(QUuid::createUuid());
    const auto knownDeck = recordPolicy(deck.id());
    const auto goneDeck = recordPolicy(QUuid::createUuid());
    for (const auto &event : {knownCard, unknownCard, goneCard, knownDeck, goneDeck})
        park(event, parkedForSubject);
    knowOnServer(QStringLiteral("card"), card.id());
    knowOnServer(QStringLiteral("deck"), deck.id());
    context.save();

    const QByteArray knownCardTransport = transport(knownCard);
    // Before the snapshot is complete the event of the vanished card waits.
    EXPECT_EQ(learning.reconcileLearningOutbox(), 2);
    // The two released events are knownCard and knownDeck. The reconcile saves its own changes.
    EXPECT_FALSE(context.hasChanges());
    for (const auto &event : {knownCard, knownDeck}) {
        const auto now = stored(event);
        EXPECT_EQ(row(event).terminalCode(), std::nullopt);
        EXPECT_NE(now.clientMutationID, event.clientMutationID);
        EXPECT_EQ(row(event).clientMutationId(), now.clientMutationID);
        // The refusal was about the subject and not the order, so sequence and stamp stay and only
        // the mutation id is new.
        EXPECT_EQ(now.deviceSeq, event.deviceSeq);
        EXPECT_EQ(now.eventClock, event.eventClock);
    }
    // The history keeps the envelope it was handed: only the mutation id changed.
    EXPECT_EQ(transport(knownCard), knownCardTransport);
    for (const auto &event : {unknownCard, goneCard, goneDeck})
        EXPECT_EQ(row(event).terminalCode(), parkedForSubject);

    // A complete snapshot means a card that is still absent locally is really gone. The next pass
    // then deletes goneCard, but it keeps goneDeck, whose subject is a deck, and unknownCard,
    // whose card exists without a known revision.
    auto state = initSyncState(schema, scope);
    state.setBootstrapComplete(true);
    state.setCursor(QStringLiteral("c12"));
    context.insert(state.record());
    context.save();
    EXPECT_EQ(learning.reconcileLearningOutbox(), 1);
    EXPECT_FALSE(row(goneCard));
    EXPECT_EQ(row(goneDeck).terminalCode(), parkedForSubject);
    EXPECT_EQ(row(unknownCard).terminalCode(), parkedForSubject);

    // A failed read of a subject fails the pass instead of counting the card as gone.
    const auto another = record(QUuid::createUuid());
    park(another, parkedForSubject);
    container->failNextFetch(QStringLiteral("PersistedFlashcard"));
    EXPECT_EQ(storeErrorOf([&] { (void)learning.reconcileLearningOutbox(); }), store::ObjectStoreError::Code::fetchFailed);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_TRUE(row(another));
}

TEST_F(StoredOutgoingLearningTest, ResultsDeleteAnsweredEventsAndParkRefusedOnesUnderTheirCode)
{
    const auto deck = insertDeck();
    const QUuid knownUnit = QUuid::createUuid();
    const auto knownCard = insertCard(deck.id(), knownUnit);
    const QUuid neverAcceptedUnit = QUuid::createUuid();
    (void)insertCard(deck.id(), neverAcceptedUnit);
    knowOnServer(QStringLiteral("card"), knownCard.id());
    context.save();

    // Describes one answer and the row expected after it. terminal has a meaning only where stays
    // is true: there, an empty value means the row is still pending, as for the unknown status
    // "deferred".
    struct Case {
        const char *name;
        QUuid unit;
        QString status;
        std::optional<QString> code;
        std::optional<QString> terminal; // none: the row is gone
        bool stays;
    };
    const QString rejected = QStringLiteral("rejected");
    // A rejection without a code is parked under its status text. A missing subject gets the
    // after-parent-sync code only if the server already knows the local card; otherwise it keeps
    // the plain code, under which the reconcile can release it later.
    const Case cases[] = {
        {"accepted", QUuid::createUuid(), QStringLiteral("accepted"), std::nullopt, std::nullopt, false},
        {"duplicate", QUuid::createUuid(), QStringLiteral("duplicate"), std::nullopt, std::nullopt, false},
        {"rejected without code", QUuid::createUuid(), rejected, std::nullopt, rejected, true},
        {"rejected with code", QUuid::createUuid(), rejected, QStringLiteral("payload_too_large"),
         QStringLiteral("payload_too_large"), true},
        {"subject known to the server", knownUnit, rejected, parkedForSubject,
         parkedAfterParentSync, true},
        {"subject never accepted", neverAcceptedUnit, rejected, parkedForSubject,
         parkedForSubject, true},
        {"no local card", QUuid::createUuid(), rejected, parkedForSubject,
         parkedForSubject, true},
        {"another status", QUuid::createUuid(), QStringLiteral("deferred"), std::nullopt, std::nullopt, true},
    };
    std::vector<LearningEventEnvelope> events;
    std::vector<SyncResultV2DTO> results{result(QUuid::createUuid(), QStringLiteral("accepted"))}; // matches no row
    for (const Case &test : cases) {
        events.push_back(record(test.unit));
        results.push_back(result(events.back().clientMutationID, test.status, test.code));
    }
    // The answers go in as one batch with one commit, so the hook runs once for all of them.
    learning.applyLearningResults(results);
    EXPECT_FALSE(context.hasChanges());
    ASSERT_EQ(hookCalls.size(), 1u);
    EXPECT_EQ(hookCalls[0], S3PersistenceFaultPoint::beforeLearningReconcileCommit());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(bool(row(events[i])), cases[i].stays);
        if (cases[i].stays) {
            EXPECT_EQ(row(events[i]).terminalCode(), cases[i].terminal);
        }
    }
}

TEST_F(StoredOutgoingLearningTest, ASequenceCollisionGivesTheInstallationOneNewIdentityAndRenumbersItsPendingEvents)
{
    const auto a = record();
    const auto b = record();
    const auto c = record();
    const auto terminal = record();
    const auto foreign = record();
    const QUuid colliding = clockRow().installationId();
    // Old sequence numbers out of enqueue order: c before a before b.
    stamp(a, nowMillis + 3'600'000, 4, 20, std::nullopt); // a stamp ahead of the wall clock
    stamp(b, 100, 0, 30, std::nullopt);
    stamp(c, 100, 1, 10, std::nullopt);
    // Two rows the renumbering must leave alone: one already parked, and one that belongs to
    // another installation.
    park(terminal, QStringLiteral("rejected"));
    rewrite(foreign, [](LearningEventEnvelope &e) { e.deviceInstallationID = QUuid::createUuid(); }, std::nullopt);
    const auto foreignBefore = stored(foreign);
    const auto terminalBefore = stored(terminal);

    // Two sequenceCollisionCode answers, then an answer for c's old id, which no longer names a row.
    learning.applyLearningResults({result(a.clientMutationID, QStringLiteral("rejected"), sequenceCollisionCode),
                                   result(b.clientMutationID, QStringLiteral("rejected"), sequenceCollisionCode),
                                   result(c.clientMutationID, QStringLiteral("accepted"))});
    EXPECT_FALSE(context.hasChanges());

    const QUuid renewed = clockRow().installationId();
    EXPECT_NE(renewed, colliding);
    EXPECT_EQ(renewed, identity.installationID(clockRow().storeInstanceNonce()));
    const std::int64_t ahead = nowMillis + 3'600'000;
    const std::vector<std::pair<LearningEventEnvelope, std::int64_t>> inOldOrder{{c, 100}, {a, ahead}, {b, 100}};
    // Starts at the lowest stamp, so the first event passes the strict comparison as well.
    LearningEventClock previous{};
    for (std::size_t i = 0; i < inOldOrder.size(); ++i) {
        SCOPED_TRACE(i);
        const auto &[old, oldPhysical] = inOldOrder[i];
        const auto now = stored(old);
        EXPECT_EQ(now.deviceInstallationID, renewed);
        EXPECT_EQ(now.deviceSeq, std::int64_t(i + 1));
        EXPECT_NE(now.clientMutationID, old.clientMutationID);
        EXPECT_EQ(row(old).terminalCode(), std::nullopt);
        EXPECT_GE(now.eventClock.physicalMillis, oldPhysical);
        EXPECT_GT(now.eventClock, previous);
        EXPECT_EQ(transport(old), row(old).envelopeData());
        previous = now.eventClock;
    }
    // a's stamp lay ahead of the wall clock: it and what follows never go below it.
    EXPECT_EQ(stored(a).eventClock, (LearningEventClock{ahead, 0}));
    EXPECT_EQ(stored(b).eventClock, (LearningEventClock{ahead, 1}));
    // Three events and a last number of 3 show that the second collision answer did not use up
    // further numbers.
    EXPECT_EQ(clockRow().deviceSeq(), 3);
    EXPECT_EQ(clockRow().hlcPhysicalMillis(), previous.physicalMillis);
    EXPECT_EQ(clockRow().hlcLogicalCounter(), std::int64_t(previous.logicalCounter));
    EXPECT_EQ(stored(foreign), foreignBefore);
    EXPECT_EQ(stored(terminal), terminalBefore);
    EXPECT_EQ(row(terminal).terminalCode(), QStringLiteral("rejected"));
}

TEST_F(StoredOutgoingLearningTest, ACollisionPastAFullCounterMovesThePhysicalPartOn)
{
    const auto a = record();
    const QUuid colliding = clockRow().installationId();
    stamp(a, 100, 0, 1, std::nullopt);
    // The clock already moved to another identity: that one stays and continues.
    auto c = clockRow();
    // The event still carries the old installation id while the clock row has a new one. The
    // collision therefore calls for no second renewal: the event joins the present identity and
    // takes the number after 9.
    c.setInstallationId(QUuid::createUuid());
    context.save();
    // With the counter at its maximum the next stamp has to move from nowMillis + 50 to nowMillis
    // + 51 and start at counter 0.
    setClock(nowMillis + 50, LearningEventClock::maxLogicalCounter, 9);
    const QUuid current = clockRow().installationId();

    learning.applyLearningResults({result(a.clientMutationID, QStringLiteral("rejected"), sequenceCollisionCode)});
    EXPECT_EQ(stored(a).eventClock, (LearningEventClock{nowMillis + 51, 0}));
    EXPECT_EQ(stored(a).deviceSeq, 10);
    EXPECT_EQ(stored(a).deviceInstallationID, current);
    EXPECT_NE(current, colliding);
    EXPECT_EQ(clockRow().installationId(), current);
}

TEST_F(StoredOutgoingLearningTest, AFailingHookOrIdentityRollsTheWholeResultBatchBack)
{
    const auto accepted = record();
    const auto colliding = record();
    const QByteArray before = row(colliding).envelopeData();
    const auto clockBefore = clockRowValues(clockRow());
    // The accepted event comes first, so its deletion is already under way when the later failures
    // strike and has to be undone with the rest.
    const std::vector<SyncResultV2DTO> results{
        result(accepted.clientMutationID, QStringLiteral("accepted")),
        result(colliding.clientMutationID, QStringLiteral("rejected"), sequenceCollisionCode)};

    hookThrows = true;
    EXPECT_THROW(learning.applyLearningResults(results), LearningHookFailure);
    hookThrows = false;
    identity.setFailing(true);
    EXPECT_THROW(learning.applyLearningResults(results), InstallationIdentityUnavailable);
    identity.setFailing(false);
    // The third failure point, after the hook and the identity provider. The checks below follow
    // all three, so nothing may be left over from one of them.
    container->failNextSave();
    EXPECT_EQ(storeErrorOf([&] { learning.applyLearningResults(results); }), store::ObjectStoreError::Code::saveFailed);

    EXPECT_FALSE(context.hasChanges());
    EXPECT_TRUE(row(accepted));
    EXPECT_EQ(row(colliding).envelopeData(), before);
    EXPECT_EQ(clockRowValues(clockRow()), clockBefore);

    // The same results work again because the rollback kept the old mutation ids; a renumbered row
    // would no longer match them.
    learning.applyLearningResults(results);
    EXPECT_FALSE(row(accepted));
    EXPECT_NE(row(colliding).envelopeData(), before);
}

// The learning side driven as the push stage drives it (clock check, then batches until none is
// left), against the tests' backend, which refuses events out of an installation's order.
class LearningPushOverFakeBackend : public StoredOutgoingLearningTest {
protected:
    tavrel::testing::SyncClientHarness harness;
    // Refers to the harness and so must be declared after it.
    HTTPPersonalSyncClient client{harness.backend.configuration(), harness.transport, harness.authed, harness.clock};
    // Starts equal to the device's time but is a separate value: tests move nowMillis while the
    // server's time stands still.
    std::int64_t serverMillis = nowMillis;

    void SetUp() override
    {
        // Has to be on for these tests, as the refusals they depend on come from the backend's
        // order check.
        harness.sync.setChecksLearningOrder(true);
        harness.backend.setClock([this] { return QDateTime::fromMSecsSinceEpoch(serverMillis, Qt::UTC); });
    }

    // The clock check runs once, before the first batch. An event the server refuses for its order
    // during the loop stays parked until the next push.
    void push()
    {
        (void)learning.checkLearningClocks();
        // Twenty requests of two events are far more than these tests need; the bound turns an
        // outbox that never drains into a failure instead of an endless loop.
        for (int request = 0; request < 20; ++request) {
            std::vector<LearningEventEnvelope> batch = learning.nextLearningBatch(2);
            if (batch.empty())
                return;
            LearningEventsRequestDTO body{std::move(batch)};
            const SyncResultsV2DTO answer = tavrel::testing::waitForTask(client.sendLearningEvents(std::move(body)));
            // Must come before the next batch is read: it deletes, parks or renumbers the rows
            // just sent, which would otherwise be picked again.
            learning.applyLearningResults(answer.results);
        }
        ADD_FAILURE() << "the outbox never emptied";
    }
    std::int64_t outboxRows() { return countOf<OutgoingLearningRow>(); }
};

TEST_F(LearningPushOverFakeBackend, AClockThirteenHoursAheadAndBackEndsWithEveryEventAcceptedOnce)
{
    // Thirteen hours lie beyond the twelve-hour limit, so once the device's time is right again
    // the clock check renews the identity.
    nowMillis = serverMillis + 13 * 3'600'000;
    for (int i = 0; i < 3; ++i)
        (void)record();
    push();
    EXPECT_EQ(harness.sync.learningEventsReceived(), 0u);
    EXPECT_EQ(context.count(OutgoingLearningRow::entityName.toString(),
                            where<OutgoingLearningRow>(OutgoingLearningRow::Property::terminalCode, parkedForClockOrder)),
              3);

    // Back to the right time: one more event still follows the stored clock, so it goes out of
    // order too; the next clock checks take every parked one to a fresh identity on the wall clock.
    nowMillis = serverMillis + 1'000;
    (void)record();
    const QUuid ranAhead = clockRow().installationId();
    // This push moves the three parked events to the new identity as 1 to 3, but the fourth still
    // carries the old stamp and is parked when it is sent. The second push gives it number 4.
    push();
    push();
    EXPECT_EQ(outboxRows(), 0);
    EXPECT_EQ(harness.sync.learningEventsReceived(), 4u);
    EXPECT_NE(clockRow().installationId(), ranAhead);
    EXPECT_EQ(clockRow().deviceSeq(), 4);

    // The outbox stamps the next event under the new identity after them.
    (void)record();
    push();
    EXPECT_EQ(outboxRows(), 0);
    EXPECT_EQ(harness.sync.learningEventsReceived(), 5u);
    EXPECT_EQ(clockRow().deviceSeq(), 5);
}

TEST_F(LearningPushOverFakeBackend, AStoreBroughtBackFromABackupRenumbersUnderANewIdentity)
{
    (void)record();
    (void)record();
    push();
    EXPECT_EQ(harness.sync.learningEventsReceived(), 2u);

    // The clock row as it was before those two events: the next ones take their numbers again.
    auto restored = clockRow();
    // Only the sequence goes back; the installation id stays, so the next three events take 1, 2
    // and 3 under an identity for which the server already has 1 and 2.
    restored.setDeviceSeq(0);
    context.save();
    const QUuid reused = restored.installationId();
    const auto first = record();
    (void)record();
    (void)record();
    EXPECT_EQ(first.deviceSeq, 1);
    // The first batch holds two events with used numbers. The collision renews the identity and
    // also renumbers the third, not yet sent, so all three arrive as 1 to 3 and the total is 2 + 3
    // = 5.
    push();
    EXPECT_EQ(outboxRows(), 0);
    EXPECT_EQ(harness.sync.learningEventsReceived(), 5u);
    EXPECT_NE(clockRow().installationId(), reused);
    EXPECT_EQ(clockRow().deviceSeq(), 3);
}

} // namespace
