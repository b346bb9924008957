/*
 * Checks how incoming sync envelopes change the stored rows for calendar events, class schedules,
 * schedule exceptions and deck installations. A test builds a domain value, encodes it as a
 * payload, wraps it in an envelope and hands it to the matching applier; it then reads the rows
 * back from the same model context. An envelope with a deletion time removes its row, while one
 * without it inserts or updates. The tests also pin down which failures count as decoding errors
 * and how far a schedule's deletion spreads. Clock, scope and store belong to the fixture, so each
 * test starts with an empty store.
 */
#include "Calendar/CalendarRecords.h"
#include "CardContent/JSONValueCoding.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/PersistenceTestStore.h"
#include "Sync/StoredPersonalSync.h"
#include "Sync/Protocol/ContentRecordPayloads.h"
#include "Sync/Protocol/SyncErrors.h"

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::persistence;
using namespace tavrel::persistence::testing;

namespace {

// Malformed text yields a null QUuid instead of an error, so two mistyped constants would compare
// equal and blur the tests that rely on distinct ids.
QUuid calendarUuid(const char *text) { return QUuid::fromString(QLatin1String(text)); }

// Instants are written as offsets from one base second: calendarAt(1000) is 1,772,001,000 seconds
// since the epoch, 400 seconds after calendarAt(600).
QDateTime calendarAt(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(1'772'000'000 + seconds, Qt::UTC); }

// The calendar and installation appliers over an in-memory store with a fixed clock, each change
// applied then saved (rolled back when the applier throws), as the apply loop does.
class IncomingCalendarAppliersTest : public ::testing::Test {
protected:
    // Declaration order matters from here to the appliers: members are constructed top to bottom,
    // and each step uses earlier ones. The container needs the schema, the context comes from the
    // container, and persistence takes the context, the provider and a clock that reads now.
    std::shared_ptr<const store::Schema> schema = currentSchema();
    std::shared_ptr<store::ModelContainer> container =
        store::ModelContainer::open(store::StoreLocation::inMemory(), schema);
    store::ModelContext context = container->mainContext();
    LocalDataScopeProvider provider{LocalDataScope::anonymous(calendarUuid("6f1c0f3e-9d7e-4d47-9a38-2b0f9e3f6a11"))};
    QDateTime now = calendarAt(1000);
    StoredPersonalSync persistence{context, provider, collaborators()};
    // Refers to an object reached through persistence, so it has to stay declared after it.
    StoredIncomingAppliers &appliers = persistence.incoming().appliers();

    const QUuid eventID = calendarUuid("e1000000-0000-4000-8000-0000000000e1");
    const QUuid scheduleID = calendarUuid("51000000-0000-4000-8000-000000000051");
    const QUuid otherScheduleID = calendarUuid("52000000-0000-4000-8000-000000000052");
    // Differs from the anonymous scope the provider selects, so rows stored under it stand for
    // another account's data in the same store.
    const QString otherScope = QStringLiteral("account:9a000000-0000-4000-8000-00000000009a");

    StoredPersonalSync::Collaborators collaborators()
    {
        StoredPersonalSync::Collaborators given;
        // Captures the fixture, not the current value, so assigning now in the middle of a test
        // moves the clock for later applies.
        given.now = [this] { return now; };
        return given;
    }

    QString scope() const { return provider.selectedScopeId(); }

    // Leaves deletedAt untouched, which is what makes the result an upsert. The entity id is set
    // apart from the payload, so a test can make the two disagree.
    static RawSyncEnvelope envelope(const char *kind, const QUuid &entity, std::optional<JSONValue> payload)
    {
        RawSyncEnvelope e;
        e.kind = QString::fromLatin1(kind);
        e.entityID = entity;
        e.payload = std::move(payload);
        return e;
    }
    // The payload is optional because a deletion is recognised by deletedAt alone; passing one
    // shows that it has no influence.
    static RawSyncEnvelope tombstone(const char *kind, const QUuid &entity, std::optional<JSONValue> payload = {})
    {
        RawSyncEnvelope e = envelope(kind, entity, std::move(payload));
        e.deletedAt = calendarAt(900);
        return e;
    }

    template <typename F>
    void unit(F &&f)
    {
        try {
            f();
        } catch (...) {
            // The context is shared by the whole test. Without this, changes made before the throw
            // would stay pending, and the next successful unit would save them along with its own.
            context.rollback();
            throw;
        }
        context.save();
    }

    // Gives nullopt when nothing is thrown, so comparing the result with an expected kind also
    // fails if the call wrongly succeeds. Exceptions of other types pass through and fail the
    // test.
    template <typename F>
    static std::optional<SyncError::Kind> syncErrorOf(F &&f)
    {
        try {
            f();
        } catch (const SyncError &error) {
            return error.kind();
        }
        return std::nullopt;
    }

    // Counts by entity name with no scope filter, so rows of otherScope are included.
    template <typename Row>
    std::int64_t rows() { return context.count(Row::entityName.toString()); }

    // Equal arguments build equal events, which lets a test compare a stored row with a freshly
    // built value instead of keeping the first one.
    static PersonalCalendarEvent calendarEvent(const QUuid &id, const char *title = "Exam")
    {
        PersonalCalendarEvent event;
        event.id = id;
        event.title = QString::fromLatin1(title);
        event.date = LocalDate{2026, 3, 14};
        event.time = LocalTime(9, 30);
        event.type = PersonalCalendarEventType::deadline;
        event.colorToken = CalendarColorToken::red;
        return event;
    }

    static ClassSchedule classSchedule(const QUuid &id)
    {
        ClassSchedule schedule;
        schedule.id = id;
        schedule.title = QStringLiteral("Anatomy");
        schedule.weekdays = {Weekday::monday, Weekday::thursday};
        schedule.startTime = LocalTime(8, 0);
        schedule.endTime = LocalTime(9, 30);
        schedule.startDate = LocalDate{2026, 2, 1};
        schedule.endDate = LocalDate{2026, 6, 30};
        schedule.timeZoneIdentifier = QStringLiteral("Europe/Berlin");
        return schedule;
    }

    // The day falls in March 2026 and must be valid for that month. The values used here, 5, 12
    // and 19, are Thursdays, so they fall on a weekday and within the date range of
    // classSchedule().
    static ClassScheduleException cancellation(const QUuid &id, const QUuid &schedule, std::int64_t day = 5)
    {
        ClassScheduleException exception;
        exception.id = id;
        exception.scheduleID = schedule;
        exception.originalDate = LocalDate{2026, 3, day};
        exception.kind = ClassScheduleException::Cancelled{};
        return exception;
    }

    // Writes the row directly instead of through an applier, because the appliers store under the
    // provider's selected scope and this has to reach other scopes too. It saves at once, outside
    // unit().
    void insertException(const ClassScheduleException &exception, const QString &rowScope)
    {
        context.insert(initClassScheduleException(schema, exception, calendarAt(0), rowScope).record());
        context.save();
    }

    // Takes JSON text instead of encoding a domain value, so a test controls key order, letter
    // case and date format exactly.
    static JSONValue installationPayload(const char *text) { return JSONValue::fromJSONText(text); }
};

TEST_F(IncomingCalendarAppliersTest, CalendarEventIsInsertedThenUpdatedKeepingItsRevisionFields)
{
    unit([&] { appliers.applyCalendarEvent(envelope("calendarEvent", eventID,
                                                    ContentSyncMapper::calendarEventPayload(calendarEvent(eventID)))); });
    PersistedPersonalCalendarEvent row = appliers.calendarEventRow(eventID);
    ASSERT_TRUE(row);
    EXPECT_EQ(toDomain(row), calendarEvent(eventID));
    EXPECT_EQ(row.scopeId(), scope());
    EXPECT_EQ(row.clientUpdatedAt(), calendarAt(1000));

    // Puts the row in a state the applier did not create: known revisions and a deletion mark.
    // These are saved before the second apply, which must then treat the two groups differently.
    row.setBaseRevision(4);
    row.setServerRevision(5);
    row.setServerModifiedAt(calendarAt(500));
    row.setDeletedAt(calendarAt(600));
    context.save();
    now = calendarAt(2000);

    unit([&] { appliers.applyCalendarEvent(envelope("calendarEvent", eventID, ContentSyncMapper::calendarEventPayload(
                                                                                   calendarEvent(eventID, "Retake")))); });
    // Still one row, so the second envelope updated in place. Title and client time follow the new
    // envelope and clock, the deletion mark from second 600 is cleared, and the revisions 4 and 5
    // with their server time survive.
    row = appliers.calendarEventRow(eventID);
    EXPECT_EQ(rows<PersistedPersonalCalendarEvent>(), 1);
    EXPECT_EQ(row.title(), QStringLiteral("Retake"));
    EXPECT_EQ(row.clientUpdatedAt(), calendarAt(2000));
    EXPECT_EQ(row.deletedAt(), std::nullopt);
    EXPECT_EQ(row.baseRevision(), 4);
    EXPECT_EQ(row.serverRevision(), 5);
    EXPECT_EQ(row.serverModifiedAt(), calendarAt(500));
}

TEST_F(IncomingCalendarAppliersTest, UpsertsThatDoNotReadOrNameAnotherEntityAreDecodingAndWriteNothing)
{
    const QUuid other = calendarUuid("e9000000-0000-4000-8000-0000000000e9");
    const QUuid exceptionID = calendarUuid("c1000000-0000-4000-8000-0000000000c1");
    // Three kinds of bad input: a payload whose id differs from the envelope's, no payload, and a
    // payload of the wrong shape. The incomplete event carries the matching id in upper case, so
    // its missing fields are what gets it rejected, not a mismatch.
    const struct {
        const char *name;
        std::function<void()> apply;
    } cases[] = {
        {"event naming another", [&] { appliers.applyCalendarEvent(envelope("calendarEvent", eventID, ContentSyncMapper::calendarEventPayload(calendarEvent(other)))); }},
        {"event without payload", [&] { appliers.applyCalendarEvent(envelope("calendarEvent", eventID, std::nullopt)); }},
        {"event not an event", [&] { appliers.applyCalendarEvent(envelope("calendarEvent", eventID, JSONValue::object({{"id", JSONValue::string(QStringLiteral("E1000000-0000-4000-8000-0000000000E1"))}}))); }},
        {"schedule naming another", [&] { appliers.applyClassSchedule(envelope("classSchedule", scheduleID, ContentSyncMapper::classSchedulePayload(classSchedule(otherScheduleID)))); }},
        {"schedule without payload", [&] { appliers.applyClassSchedule(envelope("classSchedule", scheduleID, std::nullopt)); }},
        {"exception naming another", [&] { appliers.applyClassScheduleException(envelope("classScheduleException", exceptionID, ContentSyncMapper::classScheduleExceptionPayload(cancellation(other, scheduleID)))); }},
        {"exception not an exception", [&] { appliers.applyClassScheduleException(envelope("classScheduleException", exceptionID, JSONValue::integer(7))); }},
        {"installation naming another", [&] { appliers.applyDeckInstallation(envelope("deckInstallation", eventID, installationPayload(R"({"id":"E9000000-0000-4000-8000-0000000000E9","installedAt":"2026-03-01T10:00:00.000Z","listingID":"11111111-1111-4111-8111-111111111111","localDeckID":"22222222-2222-4222-8222-222222222222","locallyModifiedCardIDs":[],"publishedVersionID":"33333333-3333-4333-8333-333333333333","schemaVersion":1})"))); }},
        {"installation without payload", [&] { appliers.applyDeckInstallation(envelope("deckInstallation", eventID, std::nullopt)); }},
        {"installation not an installation", [&] { appliers.applyDeckInstallation(envelope("deckInstallation", eventID, JSONValue::object({{"id", JSONValue::integer(1)}}))); }},
    };
    // unit() runs inside syncErrorOf(), so the rollback is done before the error is turned into a
    // kind and each case starts from a clean context.
    for (const auto &c : cases)
        EXPECT_EQ(syncErrorOf([&] { unit(c.apply); }), SyncError::Kind::decoding) << c.name;
    // Counts cannot be negative, so a sum of zero proves that all four tables are empty.
    EXPECT_EQ(rows<PersistedPersonalCalendarEvent>() + rows<PersistedClassSchedule>() +
                  rows<PersistedClassScheduleException>() + rows<PersistedDeckInstallation>(),
              0);
}

TEST_F(IncomingCalendarAppliersTest, TombstonesDeleteTheRowIgnoreTheirPayloadAndNeedNoRow)
{
    // Not here: no change, no failure.
    unit([&] { appliers.applyCalendarEvent(tombstone("calendarEvent", eventID)); });
    unit([&] { appliers.applyClassScheduleException(tombstone("classScheduleException", eventID)); });
    unit([&] { appliers.applyDeckInstallation(tombstone("deckInstallation", eventID)); });

    unit([&] { appliers.applyCalendarEvent(envelope("calendarEvent", eventID,
                                                    ContentSyncMapper::calendarEventPayload(calendarEvent(eventID)))); });
    // A tombstone with a valid payload is still a tombstone.
    unit([&] { appliers.applyCalendarEvent(tombstone("calendarEvent", eventID,
                                                     ContentSyncMapper::calendarEventPayload(calendarEvent(eventID)))); });
    EXPECT_EQ(rows<PersistedPersonalCalendarEvent>(), 0);

    const QUuid exceptionID = calendarUuid("c1000000-0000-4000-8000-0000000000c1");
    // No schedule with this id is stored in this test, so the exception's upsert also shows that
    // it does not depend on its parent row.
    unit([&] { appliers.applyClassScheduleException(envelope("classScheduleException", exceptionID,
        ContentSyncMapper::classScheduleExceptionPayload(cancellation(exceptionID, scheduleID)))); });
    ASSERT_TRUE(appliers.classScheduleExceptionRow(exceptionID));
    unit([&] { appliers.applyClassScheduleException(tombstone("classScheduleException", exceptionID)); });
    EXPECT_EQ(rows<PersistedClassScheduleException>(), 0);
}

TEST_F(IncomingCalendarAppliersTest, ScheduleTombstoneTakesAllItsExceptionsOfTheScopeOnly)
{
    unit([&] { appliers.applyClassSchedule(envelope("classSchedule", scheduleID,
                                                    ContentSyncMapper::classSchedulePayload(classSchedule(scheduleID)))); });
    ASSERT_TRUE(appliers.classScheduleRow(scheduleID));
    // Four exceptions go in: two that match both the schedule and the scope, one differing in
    // schedule and one differing in scope. The first two need no remembered id because they are
    // expected to vanish.
    insertException(cancellation(QUuid::createUuid(), scheduleID, 5), scope());
    insertException(cancellation(QUuid::createUuid(), scheduleID, 12), scope());
    const QUuid ofOtherSchedule = QUuid::createUuid();
    insertException(cancellation(ofOtherSchedule, otherScheduleID), scope());
    const QUuid ofOtherScope = QUuid::createUuid();
    insertException(cancellation(ofOtherScope, scheduleID), otherScope);

    unit([&] { appliers.applyClassSchedule(tombstone("classSchedule", scheduleID)); });

    EXPECT_FALSE(appliers.classScheduleRow(scheduleID));
    std::vector<QUuid> kept;
    for (const auto &row : fetchAll<PersistedClassScheduleException>(context))
        kept.push_back(row.id());
    // The fetch asks for no order and the ids are random, so both lists are sorted before they are
    // compared.
    std::sort(kept.begin(), kept.end());
    std::vector<QUuid> expected{ofOtherSchedule, ofOtherScope};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected);

    // The schedule row already gone: its exceptions still go.
    insertException(cancellation(QUuid::createUuid(), otherScheduleID, 19), scope());
    // No row was ever stored for this schedule. Its tombstone removes the exception just added and
    // ofOtherSchedule, which had survived the first one; the single row left is ofOtherScope.
    unit([&] { appliers.applyClassSchedule(tombstone("classSchedule", otherScheduleID)); });
    EXPECT_EQ(rows<PersistedClassScheduleException>(), 1);
}

TEST_F(IncomingCalendarAppliersTest, ScheduleAndExceptionUpsertsWriteTheirRows)
{
    const QUuid exceptionID = calendarUuid("c1000000-0000-4000-8000-0000000000c1");
    unit([&] { appliers.applyClassSchedule(envelope("classSchedule", scheduleID,
                                                    ContentSyncMapper::classSchedulePayload(classSchedule(scheduleID)))); });
    // Keeps the id and changes the title and weekdays, so the second apply has to find the
    // existing row. Comparing the whole value also catches an old weekday left behind.
    ClassSchedule changed = classSchedule(scheduleID);
    changed.title = QStringLiteral("Physiology");
    changed.weekdays = {Weekday::friday};
    unit([&] { appliers.applyClassSchedule(envelope("classSchedule", scheduleID,
                                                    ContentSyncMapper::classSchedulePayload(changed))); });
    EXPECT_EQ(rows<PersistedClassSchedule>(), 1);
    EXPECT_EQ(toDomain(appliers.classScheduleRow(scheduleID)), changed);

    ClassScheduleException moved = cancellation(exceptionID, scheduleID);
    // Replaces the cancelled kind but keeps originalDate: the class of 5 March moves to 6 March,
    // 10:00 to 11:00. This covers the variant that carries data of its own.
    moved.kind = ClassScheduleException::Rescheduled{LocalDate{2026, 3, 6}, LocalTime(10, 0), LocalTime(11, 0)};
    unit([&] { appliers.applyClassScheduleException(envelope("classScheduleException", exceptionID,
                                                             ContentSyncMapper::classScheduleExceptionPayload(moved))); });
    EXPECT_EQ(toDomain(appliers.classScheduleExceptionRow(exceptionID)), moved);
}

TEST_F(IncomingCalendarAppliersTest, DeckInstallationIsStoredInTheContractsOwnForm)
{
    const QUuid id = calendarUuid("d1000000-0000-4000-8000-0000000000d1");
    // The same installation: keys out of order, lower-case ids, an instant with an offset and no
    // fraction; then sorted and canonical.
    const char *loose = R"({"schemaVersion":1,"locallyModifiedCardIDs":["44444444-4444-4444-8444-444444444444"],"publishedVersionID":"33333333-3333-4333-8333-333333333333","localDeckID":"22222222-2222-4222-8222-222222222222","installedAt":"2026-03-01T11:00:00+01:00","listingID":"11111111-1111-4111-8111-111111111111","id":"d1000000-0000-4000-8000-0000000000d1"})";
    // Same content as above: 11:00 at +01:00 is 10:00 UTC, written with milliseconds and Z, the
    // ids are upper case and the keys are in byte order, which puts localDeckID before
    // locallyModifiedCardIDs.
    const char *canonical = R"({"id":"D1000000-0000-4000-8000-0000000000D1","installedAt":"2026-03-01T10:00:00.000Z","listingID":"11111111-1111-4111-8111-111111111111","localDeckID":"22222222-2222-4222-8222-222222222222","locallyModifiedCardIDs":["44444444-4444-4444-8444-444444444444"],"publishedVersionID":"33333333-3333-4333-8333-333333333333","schemaVersion":1})";

    unit([&] { appliers.applyDeckInstallation(envelope("deckInstallation", id, installationPayload(loose))); });
    const PersistedDeckInstallation row = appliers.deckInstallationRow(id);
    ASSERT_TRUE(row);
    // The row key spells the id in lower case, unlike the stored payload, where it is upper case.
    EXPECT_EQ(row.scopedKey(), scope() + QStringLiteral("|d1000000-0000-4000-8000-0000000000d1"));
    // Taken before the second apply, which writes to the same row, so the comparison below is
    // between two separate results.
    const QByteArray fromLoose = row.payloadData();

    unit([&] { appliers.applyDeckInstallation(envelope("deckInstallation", id, installationPayload(canonical))); });
    EXPECT_EQ(rows<PersistedDeckInstallation>(), 1);
    EXPECT_EQ(appliers.deckInstallationRow(id).payloadData(), fromLoose);
    // Equality of the two results would also hold if both were stored in some other common form;
    // this pins the exact bytes.
    EXPECT_EQ(fromLoose.toStdString(), std::string(canonical));

    unit([&] { appliers.applyDeckInstallation(tombstone("deckInstallation", id)); });
    EXPECT_EQ(rows<PersistedDeckInstallation>(), 0);
}

} // namespace
