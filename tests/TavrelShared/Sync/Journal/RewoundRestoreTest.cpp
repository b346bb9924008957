/*
 * These tests rewind the sync to a restored server and check what happens when its snapshot is
 * older than, equal to or missing what the device holds. Each test first stores local state, then
 * commits one snapshot page through commitLastRewoundPage, and then reads the journal, the outbox
 * and, for content, the known revisions. Content that the server has lost or changed is withheld
 * in the journal and staged in the content outbox. Learning events go another way: they are queued
 * again from their stored envelopes. The rows are all read from the fixture's one context, so
 * local state must be saved before the page is committed.
 */
#include "IncomingJournalFixture.h"

#include "CardContent/JSONValueCoding.h"
#include "Foundation/Uuid.h"
#include "LearningHistory/LearningEventEnvelope.h"
#include "LearningHistory/LearningEventFold.h"
#include "Sync/Protocol/SyncJSON.h"
#include "Notes/FractionalOrderKey.h"
#include "Notes/StudyNoteRecords.h"
#include "Persistence/Models/RecordInit.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "Sync/Protocol/ContentRecordPayloads.h"
#include "Sync/Protocol/StudyContentSyncPayloads.h"

using namespace tavrel;
using namespace tavrel::persistence;
using JournalRow = PersistedIncomingSyncEnvelope;
using Outbox = PersistedContentOutboxEntry;

namespace rewoundrestore {

// Qt turns text that isn't a UUID into a null one without an error, so a mistyped literal would
// make entities share the null identifier.
QUuid restoreID(const char *text) { return QUuid::fromString(QLatin1String(text)); }
// Counts from a fixed UTC instant, so restoreAt(0) is 2026-02-25 06:13:20. The offsets in these
// tests go up to 60 seconds and therefore stay on that date.
QDateTime restoreAt(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(1'772'000'000 + seconds, Qt::UTC); }

const QUuid settingsID = restoreID("00000000-0000-0000-0000-0000000000FF");
const QUuid scheduleID = restoreID("5c000000-0000-4000-8000-00000000005c");
const QUuid studyNoteID = restoreID("5a000000-0000-4000-8000-00000000005a");

// One entity of each kind that is restored from its own row, as this device holds it.
struct LocalEntity {
    // Points at a string literal, so copies of the entity can share it. Compare it by its text.
    const char *kind;
    QUuid id;
    // Parent and position travel in the envelope beside the payload, so a restore has to bring
    // them back as well as the payload.
    std::optional<QUuid> parent;
    std::optional<QString> position;
    JSONValue payload;
};

// Builds the device's copy of eight kinds. Identifiers and contents are fixed, so each call gives
// equal payloads, which the test of equal revisions needs.
std::vector<LocalEntity> localEntities()
{
    PersonalCalendarEvent event;
    event.id = restoreID("ca000000-0000-4000-8000-0000000000ca");
    event.title = QStringLiteral("Exam");
    event.date = LocalDate{2026, 3, 14};
    event.time = LocalTime(9, 30);
    event.type = PersonalCalendarEventType::deadline;
    event.colorToken = CalendarColorToken::red;

    ClassSchedule schedule;
    schedule.id = scheduleID;
    schedule.title = QStringLiteral("Anatomy");
    schedule.weekdays = {Weekday::monday, Weekday::thursday};
    schedule.startTime = LocalTime(8, 0);
    schedule.endTime = LocalTime(9, 30);
    schedule.startDate = LocalDate{2026, 2, 1};
    schedule.endDate = LocalDate{2026, 6, 30};
    schedule.timeZoneIdentifier = QStringLiteral("Europe/Berlin");

    ClassScheduleException exception;
    exception.id = restoreID("ce000000-0000-4000-8000-0000000000ce");
    exception.scheduleID = scheduleID;
    // 5 March 2026 is a Thursday within the schedule's dates, so the cancelled day is one on which
    // the class takes place.
    exception.originalDate = LocalDate{2026, 3, 5};
    exception.kind = ClassScheduleException::Cancelled{};

    StudyNote note;
    note.id = studyNoteID;
    note.tags = {StudyNoteTag::make(QStringLiteral("Biology"))};
    note.properties = StudyNoteProperties::empty();
    note.createdAt = rewoundrestore::restoreAt(1);
    note.metadataUpdatedAt = rewoundrestore::restoreAt(2);

    const QUuid blockID = restoreID("5b000000-0000-4000-8000-00000000005b");
    // The order key a0 appears again as the position in the list below. The two must agree,
    // because the envelope's position is compared with the stored one.
    const StudyNoteBlock block{studyNoteID, FractionalOrderKey::validated(QStringLiteral("a0")),
                               CardBlock{blockID, BlockKind::heading(2, ParagraphContent::plain(QStringLiteral("Cells")))},
                               rewoundrestore::restoreAt(3)};
    const QUuid cardID = restoreID("0c000000-0000-4000-8000-00000000000c");
    const StudyNoteCardOrigin origin{cardID, studyNoteID, std::nullopt, rewoundrestore::restoreAt(5)};
    const ActivityEvent activity{restoreID("ae000000-0000-4000-8000-0000000000ae"), ActivityEvent::Kind::created,
                                 QStringLiteral("t"), QStringLiteral("d"), rewoundrestore::restoreAt(5), 2};
    const QUuid installationID = restoreID("e9000000-0000-4000-8000-0000000000e9");
    // Written as JSON text, while the other payloads are encoded from typed values. Its id is the
    // same UUID as installationID, in upper case.
    const JSONValue installation = JSONValue::fromJSONText(
        R"({"id":"E9000000-0000-4000-8000-0000000000E9","installedAt":"2026-03-01T10:00:00.000Z","listingID":"11111111-1111-4111-8111-111111111111","localDeckID":"22222222-2222-4222-8222-222222222222","locallyModifiedCardIDs":[],"publishedVersionID":"33333333-3333-4333-8333-333333333333","schemaVersion":1})");

    // The order matters to holdLocally, which applies the list from the front: the schedule comes
    // before its exception and the study note before its block, so a parent is there when its
    // child arrives.
    return {
        {"calendarEvent", event.id, std::nullopt, std::nullopt, ContentSyncMapper::calendarEventPayload(event)},
        {"classSchedule", scheduleID, std::nullopt, std::nullopt, ContentSyncMapper::classSchedulePayload(schedule)},
        {"classScheduleException", exception.id, scheduleID, std::nullopt,
         ContentSyncMapper::classScheduleExceptionPayload(exception)},
        {"deckInstallation", installationID, std::nullopt, std::nullopt, installation},
        {"studyNote", studyNoteID, std::nullopt, std::nullopt, ContentSyncMapper::studyNotePayload(note)},
        {"studyNoteBlock", blockID, studyNoteID, QStringLiteral("a0"), ContentSyncMapper::studyNoteBlockPayload(block)},
        {"studyNoteCardOrigin", cardID, std::nullopt, std::nullopt, ContentSyncMapper::studyNoteCardOriginPayload(origin)},
        {"activityEvent", activity.id, std::nullopt, std::nullopt, JSONValue::encoding(ActivityEventSyncPayload(activity))},
    };
}

class RewoundRestoreTest : public tavrel::testing::IncomingJournalFixture {
protected:
    // The same key finds known revisions and outbox rows and also makes up the expected set of
    // restaged entities, so all three are compared in one form.
    QString key(const QString &kind, const QUuid &entity) const
    {
        return ScopedKeys::scopedEntityKey(scope(), kind, entity);
    }

    void insertKnown(const QString &kind, const QUuid &entity, std::int64_t revision)
    {
        context.insert(initKnownRevision(schema, scope(), kind, entity, revision, true).record());
        context.save();
    }

    PersistedKnownRevision known(const QString &kind, const QUuid &entity)
    {
        return fetchFirst<PersistedKnownRevision>(
            context, where<PersistedKnownRevision>(PersistedKnownRevision::Property::scopedEntityKey, key(kind, entity)));
    }

    Outbox outboxRow(const QString &kind, const QUuid &entity)
    {
        return fetchFirst<Outbox>(context, where<Outbox>(Outbox::Property::scopedEntityKey, key(kind, entity)));
    }

    // The ordinal is the item's index in the page's changes, so the first item is snapshot:S1:0.
    // The S1 must match the snapshotID that commitLastRewoundPage sets.
    JournalRow journalRow(std::int64_t ordinal)
    {
        const QString delivery = QStringLiteral("snapshot:S1:%1").arg(ordinal);
        return fetchFirst<JournalRow>(
            context, where<JournalRow>(JournalRow::Property::scopedDeliveryKey, ScopedKeys::scopedDeliveryKey(scope(), delivery)));
    }

    PersistedSyncState syncState() { return scopeRow<PersistedSyncState>(context, scope()); }

    // Every local entity applied as the device first received it, known at `revision`.
    void holdLocally(const std::vector<LocalEntity> &entities, std::int64_t revision)
    {
        for (const auto &entity : entities) {
            apply(upsert(QString::fromLatin1(entity.kind), entity.id, entity.payload, entity.parent, entity.position));
            insertKnown(QString::fromLatin1(entity.kind), entity.id, revision);
        }
    }

    // Starts the rewind and commits its single page under the same epoch. The rewind has to begin
    // first, since the page is handled as part of it. The covered kinds come from a set, so their
    // order in the page isn't fixed and no test may rely on it.
    void commitLastRewoundPage(std::vector<RawSyncEnvelope> changes, const QSet<QString> &kinds, std::int64_t epoch)
    {
        persistence.incoming().beginRewoundBootstrap(epoch);
        SyncBootstrapPageV2 page;
        page.snapshotID = QStringLiteral("S1");
        for (const auto &kind : kinds)
            page.coveredKinds.push_back(kind);
        page.changes = std::move(changes);
        page.resumeCursor = QStringLiteral("r1");
        page.restoreEpoch = epoch;
        persistence.incoming().commitBootstrapPage(page);
    }
};

} // namespace rewoundrestore

using rewoundrestore::RewoundRestoreTest;

// The device knows revision 7 and the restored server offers 5, so the server has lost two
// revisions and its items must not overwrite the newer local state.
TEST_F(RewoundRestoreTest, OlderSnapshotItemsOfEveryOwnRowKindAreWithheldAndTheLocalStateStagedAgain)
{
    const auto entities = rewoundrestore::localEntities();
    holdLocally(entities, 7);
    // Settings have no entry in localEntities. The daily goal row is their local state here, and
    // the known revision is added by hand.
    context.insert(initDailyGoal(schema, scope(), 25, 0).record());
    context.save();
    insertKnown(QStringLiteral("settings"), rewoundrestore::settingsID, 7);

    std::vector<RawSyncEnvelope> older;
    QSet<QString> kinds{QStringLiteral("settings")};
    QSet<QString> expectedKeys{key(QStringLiteral("settings"), rewoundrestore::settingsID)};
    for (const auto &entity : entities) {
        const QString kind = QString::fromLatin1(entity.kind);
        // The title Old differs from what the device holds, so applying the item would be a
        // visible loss.
        auto item = upsert(kind, entity.id, JSONValue::object({{"title", JSONValue::string(QStringLiteral("Old"))}}),
                           entity.parent, entity.position);
        // Snapshot items carry no feed sequence, so the one that upsert() sets is removed.
        item.seq.reset();
        item.revision = 5;
        older.push_back(item);
        kinds.insert(kind);
        expectedKeys.insert(key(kind, entity.id));
    }
    auto settings = upsert(QStringLiteral("settings"), rewoundrestore::settingsID, JSONValue::object({}));
    settings.seq.reset();
    settings.revision = 5;
    // Settings go in last, so an index into older is also the journal ordinal: 0 to 7 for the
    // entities and 8 for settings.
    older.push_back(settings);
    commitLastRewoundPage(older, kinds, 5);

    for (std::size_t at = 0; at < older.size(); ++at) {
        const auto &item = older[at];
        SCOPED_TRACE(item.kind.toStdString());
        EXPECT_EQ(journalRow(std::int64_t(at)).statusRaw(), u"skipped");
        const auto row = outboxRow(item.kind, item.entityID);
        ASSERT_TRUE(row);
        EXPECT_EQ(row.op(), u"upsert");
        // The new upsert builds on the restored server's revision 5 and not on 7, which that
        // server no longer has. No pushed mutation is set, so the row still waits to be sent.
        EXPECT_EQ(row.baseRevision(), 5);
        EXPECT_FALSE(row.pushedMutationId());
        // The known revision moves back from 7 to 5, in step with the base of the staged row.
        EXPECT_EQ(known(item.kind, item.entityID).revision(), 5);
    }
    // The staged block and exception keep the parent and position their envelopes carry.
    for (const auto &entity : entities) {
        SCOPED_TRACE(entity.kind);
        const auto row = outboxRow(QString::fromLatin1(entity.kind), entity.id);
        // Covers the kinds without a parent too: for them the staged row must have none.
        EXPECT_EQ(row.parentId(), entity.parent);
        if (entity.position) {
            EXPECT_EQ(row.position(), *entity.position);
        }
    }
    // The sync state remembers which entities were staged again. The whole set is compared, so a
    // missing key fails as well as an extra one.
    EXPECT_EQ(restagedEntityKeys(syncState().restagedEntityKeysData()), expectedKeys);
    EXPECT_TRUE(persistence.incoming().takeReStagedFlag());
}

TEST_F(RewoundRestoreTest, AnEqualRevisionIsTakenWhenItMatchesTheLocalStateAndWithheldWhenItDiffers)
{
    const auto entities = rewoundrestore::localEntities();
    holdLocally(entities, 4);

    std::vector<RawSyncEnvelope> same;
    QSet<QString> kinds;
    for (const auto &entity : entities) {
        const QString kind = QString::fromLatin1(entity.kind);
        // Payload, parent and position are all the ones held locally, and the revision is the
        // known 4, so nothing tells the two sides apart.
        auto item = upsert(kind, entity.id, entity.payload, entity.parent, entity.position);
        item.seq.reset();
        item.revision = 4;
        same.push_back(item);
        kinds.insert(kind);
    }
    commitLastRewoundPage(same, kinds, 3);
    for (std::size_t at = 0; at < same.size(); ++at) {
        SCOPED_TRACE(same[at].kind.toStdString());
        // The item is left pending for the normal apply instead of being skipped, and nothing goes
        // back to the server.
        EXPECT_EQ(journalRow(std::int64_t(at)).statusRaw(), u"pending");
        EXPECT_FALSE(outboxRow(same[at].kind, same[at].entityID));
    }
    // With nothing staged, the field stays unset rather than holding an empty list.
    EXPECT_FALSE(syncState().restagedEntityKeysData());
}

TEST_F(RewoundRestoreTest, ADifferentParentOrPositionAtAnEqualRevisionIsSentBackOnBaseZero)
{
    const auto entities = rewoundrestore::localEntities();
    holdLocally(entities, 4);
    // Returns a copy found by the text of its kind. The kind must be one that localEntities lists,
    // as the search result is dereferenced directly.
    const auto pick = [&](const char *kind) {
        return *std::find_if(entities.begin(), entities.end(), [&](const rewoundrestore::LocalEntity &e) { return qstrcmp(e.kind, kind) == 0; });
    };
    const auto block = pick("studyNoteBlock");
    const auto exception = pick("classScheduleException");
    // Position a5 stands against the local a0, with payload, parent and revision unchanged. A
    // check of payload and revision alone would take this item as equal.
    auto otherPosition = upsert(QStringLiteral("studyNoteBlock"), block.id, block.payload, block.parent, QStringLiteral("a5"));
    otherPosition.seq.reset();
    otherPosition.revision = 4;
    // The payload stays as held locally and only the envelope's parent is a new identifier.
    auto otherParent = upsert(QStringLiteral("classScheduleException"), exception.id, exception.payload, QUuid::createUuid());
    otherParent.seq.reset();
    otherParent.revision = 4;
    commitLastRewoundPage({otherPosition, otherParent},
                          {QStringLiteral("studyNoteBlock"), QStringLiteral("classScheduleException")}, 3);

    EXPECT_EQ(journalRow(0).statusRaw(), u"skipped");
    EXPECT_EQ(journalRow(1).statusRaw(), u"skipped");
    // At an equal revision the same number stands for two different contents, so it can't serve as
    // a base. Zero is used instead, unlike the older snapshot above, whose revision 5 became the
    // base.
    EXPECT_EQ(outboxRow(QStringLiteral("studyNoteBlock"), block.id).baseRevision(), 0);
    // The staged row carries the local a0 and not the a5 of the snapshot, and likewise the local
    // parent below.
    EXPECT_EQ(outboxRow(QStringLiteral("studyNoteBlock"), block.id).position(), QStringLiteral("a0"));
    EXPECT_EQ(outboxRow(QStringLiteral("classScheduleException"), exception.id).parentId(), rewoundrestore::scheduleID);
    // The known revision stays at 4 although the staged row is based on 0. The two values are kept
    // apart.
    EXPECT_EQ(known(QStringLiteral("studyNoteBlock"), block.id).revision(), 4);
}

namespace rewoundrestore {

// Builds a review whose time, clock and device sequence all follow from seconds, so a larger
// offset is a later review on the same device. The mutation identifier is random, so a test must
// keep the returned envelope and compare with that one; a second call with the same arguments
// gives a different envelope.
LearningEventEnvelope reviewOf(const QUuid &eventID, const QUuid &unit, qint64 seconds)
{
    ReviewEventPayloadV2 payload;
    payload.rating = ReviewRating::good;
    payload.previousState = LearningEventFold::initialState(SchedulerAlgorithmID::fsrs, 6);
    // The review changes no scheduling state, as these tests are about sending events and not
    // about folding them.
    payload.resultingState = payload.previousState;
    LearningEventEnvelope envelope;
    envelope.clientMutationID = QUuid::createUuid();
    envelope.eventID = eventID;
    envelope.kind = LearningEventKind::reviewEvent;
    // Must fit the payload type, which is the second version of the review event.
    envelope.schemaVersion = 2;
    envelope.subject = LearningEventSubject::memoryUnit(unit);
    envelope.occurredAt = restoreAt(seconds);
    envelope.deviceInstallationID = restoreID("0a000000-0000-4000-8000-00000000000a");
    envelope.deviceSeq = seconds;
    // The clock counts milliseconds: an offset of 10 gives 1772000010000, followed by a counter of
    // 0.
    envelope.eventClock = {restoreAt(seconds).toMSecsSinceEpoch(), 0};
    envelope.activityLocalDate = restoreAt(seconds).date().toString(Qt::ISODate);
    envelope.timezoneName = QStringLiteral("UTC");
    envelope.payload = payload;
    return envelope;
}

// Used both to store an envelope and to state the expected bytes, so the comparison is exact down
// to the encoding.
QByteArray bytesOf(const LearningEventEnvelope &envelope)
{
    return QByteArray::fromStdString(SyncJSON::encoder().encode(envelope.toJSON()));
}

} // namespace rewoundrestore

TEST_F(RewoundRestoreTest, ACompletedRewindQueuesTheReviewsTheRestoredServerLacksAndReopensRowsWhoseSubjectIsHere)
{
    using rewoundrestore::bytesOf;
    using rewoundrestore::reviewOf;
    const QUuid unit = rewoundrestore::restoreID("a0000000-0000-4000-8000-000000000001");
    // The deck, note and card put the reviewed unit on this device. Without them the ended row
    // further down would still lack its subject and would have no reason to reopen.
    const auto deck = insertDeck(rewoundrestore::restoreID("d0000000-0000-4000-8000-000000000001"));
    insertCard(rewoundrestore::restoreID("c0000000-0000-4000-8000-000000000001"), deck,
               insertNote(rewoundrestore::restoreID("0e000000-0000-4000-8000-00000000000e"), deck.id()), unit);

    const auto onServer = reviewOf(rewoundrestore::restoreID("e0000000-0000-4000-8000-000000000001"), unit, 10);
    const auto lost = reviewOf(rewoundrestore::restoreID("e0000000-0000-4000-8000-000000000002"), unit, 20);
    const auto queued = reviewOf(rewoundrestore::restoreID("e0000000-0000-4000-8000-000000000003"), unit, 30);
    const auto withoutBytes = rewoundrestore::restoreID("e0000000-0000-4000-8000-000000000004");
    // The three reviews are in the local history with their envelopes. They differ in where else
    // they exist: one will be in the snapshot, one nowhere else and one in the outbox already.
    for (const auto *event : {&onServer, &lost, &queued}) {
        auto record = initReviewEventRecord(schema, scope(), event->eventID, unit, event->occurredAt, QByteArray("{}"));
        record.setTransportEnvelopeData(bytesOf(*event));
        context.insert(record.record());
    }
    // This review has no stored envelope, so there is nothing to send, and it must not show up in
    // the outbox.
    context.insert(initReviewEventRecord(schema, scope(), withoutBytes, unit, rewoundrestore::restoreAt(40), QByteArray("{}")).record());
    context.insert(initLearningOutboxEntry(schema, scope(), queued.eventID, queued.clientMutationID, bytesOf(queued),
                                           rewoundrestore::restoreAt(30))
                       .record());
    // Ended for want of its card, which is here now; a refused row stays ended.
    const auto ended = reviewOf(rewoundrestore::restoreID("e0000000-0000-4000-8000-000000000005"), unit, 50);
    auto endedRow = initLearningOutboxEntry(schema, scope(), ended.eventID, ended.clientMutationID, bytesOf(ended), rewoundrestore::restoreAt(50));
    // A terminal code ends a row, so it isn't sent any more. This code names a cause that can
    // pass, whereas the rejected one below is a final answer.
    endedRow.setTerminalCode(QStringLiteral("subject_not_found"));
    context.insert(endedRow.record());
    const auto refused = reviewOf(rewoundrestore::restoreID("e0000000-0000-4000-8000-000000000006"), unit, 60);
    auto refusedRow =
        initLearningOutboxEntry(schema, scope(), refused.eventID, refused.clientMutationID, bytesOf(refused), rewoundrestore::restoreAt(60));
    refusedRow.setTerminalCode(QStringLiteral("rejected"));
    context.insert(refusedRow.record());
    context.save();

    auto serverCopy = upsert(QStringLiteral("reviewEvent"), onServer.eventID, JSONValue::fromJSON(onServer.toJSON()));
    serverCopy.seq.reset();
    serverCopy.revision = 1;
    // The page brings the server's copy of onServer, which is how the rewind learns that this
    // review isn't missing. The other reviews are absent from it.
    commitLastRewoundPage({serverCopy}, {QStringLiteral("card")}, 5);

    std::map<QUuid, PersistedLearningOutboxEntry> rows;
    for (auto &row : fetchAll<PersistedLearningOutboxEntry>(context, {}))
        rows.emplace(row.eventId(), row);
    // Four events remain: lost is new, while queued, ended and refused had rows before. onServer
    // and withoutBytes get none.
    EXPECT_EQ(rows.size(), 4U);
    EXPECT_FALSE(rows.count(onServer.eventID));
    ASSERT_TRUE(rows.count(lost.eventID));
    const auto &requeued = rows.at(lost.eventID);
    EXPECT_EQ(requeued.envelopeData(), bytesOf(lost));
    // The history record was created without a mutation identifier, so this one has to come out of
    // the stored envelope. Keeping it means the review is sent again as the same mutation and not
    // as a new one.
    EXPECT_EQ(requeued.clientMutationId(), lost.clientMutationID);
    // The queue time is the time of the review and not of the rewind, so requeued reviews keep
    // their place in time.
    EXPECT_EQ(requeued.enqueuedAt(), lost.occurredAt);
    EXPECT_EQ(requeued.scopedEventKey(), scope() + u'|' + uuidLowerText(lost.eventID));
    EXPECT_FALSE(requeued.terminalCode());
    // The code is cleared on the existing row, which makes it sendable again.
    EXPECT_FALSE(rows.at(ended.eventID).terminalCode());
    EXPECT_EQ(rows.at(refused.eventID).terminalCode(), QStringLiteral("rejected"));
}

// Here the events exist only in journal rows from the earlier feed, with no history record and no
// card. The row's status decides whether the event is queued.
TEST_F(RewoundRestoreTest, OpenFeedRowsOfLearningEventsAreQueuedAgainButNotBlockedOrSettledOnes)
{
    using rewoundrestore::bytesOf;
    using rewoundrestore::reviewOf;
    const QUuid unit = rewoundrestore::restoreID("a0000000-0000-4000-8000-000000000001");
    const auto open = reviewOf(rewoundrestore::restoreID("e1000000-0000-4000-8000-000000000001"), unit, 10);
    const auto blocked = reviewOf(rewoundrestore::restoreID("e1000000-0000-4000-8000-000000000002"), unit, 20);
    const auto applied = reviewOf(rewoundrestore::restoreID("e1000000-0000-4000-8000-000000000003"), unit, 30);
    // Points at the three envelopes above, which outlive the loop. Each stands for one outcome:
    // still open, blocked and settled.
    const struct {
        const LearningEventEnvelope *event;
        IncomingApplyStatus status;
    } feed[] = {{&open, IncomingApplyStatus::awaitingParent},
                {&blocked, IncomingApplyStatus::blockedUnsupported},
                {&applied, IncomingApplyStatus::applied}};
    std::int64_t order = 0;
    for (const auto &row : feed) {
        // Raised before use, so the rows are delta:1 to delta:3 and the sequence in the row
        // matches its delivery.
        ++order;
        auto envelope = upsert(QStringLiteral("reviewEvent"), row.event->eventID, JSONValue::fromJSON(row.event->toJSON()));
        // The row holds the encoded envelope as the feed delivered it, and the review sits inside
        // as the payload. Queuing has to unwrap it from there.
        context.insert(initIncomingSyncEnvelope(schema, scope(), QStringLiteral("delta:%1").arg(order), order,
                                                QByteArray::fromStdString(SyncJSON::encoder().encode(envelope)),
                                                QStringLiteral("reviewEvent"), QStringLiteral("required"),
                                                rawValue(row.status), now)
                           .record());
    }
    context.save();

    // The page has no changes, so the restored server shows none of the three reviews, and the
    // choice between them rests on the journal status.
    commitLastRewoundPage({}, {QStringLiteral("card")}, 5);

    const auto rows = fetchAll<PersistedLearningOutboxEntry>(context, {});
    // Asserted rather than expected, because front() on an empty list would be undefined
    // behaviour.
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows.front().eventId(), open.eventID);
    // Time and mutation identifier come from the review inside the journal row, just as a review
    // requeued from history keeps its own.
    EXPECT_EQ(rows.front().enqueuedAt(), open.occurredAt);
    EXPECT_EQ(rows.front().clientMutationId(), open.clientMutationID);
}
