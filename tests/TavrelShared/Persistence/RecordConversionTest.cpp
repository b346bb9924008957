#include "CardContent/CardContentDocument.h"
#include "CardContent/LegacyCardBlocks.h"
#include "Foundation/DecodingError.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/PersistenceTestStore.h"

#include <limits>

using namespace tavrel;
using namespace tavrel::persistence;
using namespace tavrel::persistence::testing;

namespace {

class RecordConversionTest : public PersistenceTest {
protected:
    // This is 2026-03-01T08:15:30.250Z; the 250 ms show whether a conversion keeps the fraction of
    // a second.
    QDateTime at = QDateTime::fromMSecsSinceEpoch(1'772'352'930'250, Qt::UTC);
};

TEST_F(RecordConversionTest, CalendarTextsReadBackByTheStoredFormRules)
{
    // A date needs four, two and two digits with hyphens and nothing after them; month 13 and day
    // 0 are refused. The day is not checked against the length of the month, so 2025-02-30 reads
    // as LocalDate{2025, 2, 30}.
    const struct {
        const char *text;
        std::optional<LocalDate> day;
    } days[] = {
        {"2025-03-07", LocalDate{2025, 3, 7}}, {"0987-01-02", LocalDate{987, 1, 2}},
        {"2025-02-30", LocalDate{2025, 2, 30}}, {"2025-3-07", std::nullopt},
        {"2025-03-7", std::nullopt},           {"20250307", std::nullopt},
        {"", std::nullopt},                    {"2025-13-01", std::nullopt},
        {"2025-03-00", std::nullopt},          {"2025-03-07-", std::nullopt},
    };
    for (const auto &c : days) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(localDateFromText(QString::fromUtf8(c.text)), c.day);
    }
    // Two digits are needed on each side of the colon, so 9:05 and 0905 are refused. The range
    // ends at 23:59: 24:00 and minute 60 give nullopt.
    const struct {
        const char *text;
        std::optional<LocalTime> time;
    } times[] = {
        {"09:05", LocalTime{9, 5}}, {"23:59", LocalTime{23, 59}}, {"24:00", std::nullopt},
        {"9:05", std::nullopt},     {"09:60", std::nullopt},     {"0905", std::nullopt},
    };
    for (const auto &c : times) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(localTimeFromText(QString::fromUtf8(c.text)), c.time);
    }
    // The writer pads the year to four digits, which gives back the text that was read above.
    EXPECT_EQ((LocalDate{987, 1, 2}).isoString(), "0987-01-02");
}

TEST_F(RecordConversionTest, PersonalEventRoundTripsAndReadsLeniently)
{
    PersonalCalendarEvent event;
    event.id = QUuid::createUuid();
    event.title = QStringLiteral("Exam");
    event.date = {2025, 3, 7};
    event.time = LocalTime{9, 5};
    event.type = PersonalCalendarEventType::deadline;
    event.colorToken = CalendarColorToken::teal;
    event.deckID = QUuid::createUuid();
    auto row = initPersonalCalendarEvent(schema, event, at, scope);
    // The key joins scope and id with a bar, the id in lower case and without braces, so one id
    // under two scopes gives two keys.
    EXPECT_EQ(row.scopedKey(), scope + "|" + event.id.toString(QUuid::WithoutBraces).toLower());
    EXPECT_EQ(row.dateISO(), "2025-03-07");
    EXPECT_EQ(row.timeISO(), "09:05");
    EXPECT_EQ(toDomain(row), event);

    // Odd text in these columns does not cost the event: 24:00 and 9:05 read as no time, an
    // unknown type as general, an unknown colour as blue. Deadline with a capital reads as
    // general, not as deadline.
    const struct {
        const char *timeISO, *typeRaw, *colorRaw;
        std::optional<LocalTime> time;
        PersonalCalendarEventType type;
        CalendarColorToken color;
    } lenient[] = {
        {"24:00", "Deadline", "Blue", std::nullopt, PersonalCalendarEventType::general, CalendarColorToken::blue},
        {"9:05", "milestone", "grey", std::nullopt, PersonalCalendarEventType::milestone, CalendarColorToken::blue},
        {"09:05", "", "", LocalTime{9, 5}, PersonalCalendarEventType::general, CalendarColorToken::blue},
    };
    for (const auto &c : lenient) {
        SCOPED_TRACE(c.timeISO);
        row.setTimeISO(QString::fromUtf8(c.timeISO));
        row.setTypeRaw(QString::fromUtf8(c.typeRaw));
        row.setColorTokenRaw(QString::fromUtf8(c.colorRaw));
        const auto read = toDomain(row);
        // Ends the test when the row is refused, as read is dereferenced below.
        ASSERT_TRUE(read);
        EXPECT_EQ(read->time, c.time);
        EXPECT_EQ(read->type, c.type);
        EXPECT_EQ(read->colorToken, c.color);
    }
    // The date has no such fallback: a month of one digit makes the whole row unreadable.
    row.setDateISO(QStringLiteral("2025-3-07"));
    EXPECT_EQ(toDomain(row), std::nullopt);
    EXPECT_EQ(row.dateISO(), "2025-3-07"); // unreadable rows are left as they are

    // An update revives a tombstone and clears the time.
    row.setDeletedAt(at);
    // With no time in the value, the update has to write nullopt over the 09:05 that the last
    // lenient case left in the row.
    event.time.reset();
    updatePersonalCalendarEvent(row, event, at.addSecs(60));
    EXPECT_EQ(row.deletedAt(), std::nullopt);
    EXPECT_EQ(row.timeISO(), std::nullopt);
    EXPECT_EQ(row.clientUpdatedAt(), at.addSecs(60));
}

TEST_F(RecordConversionTest, ClassScheduleWeekdaysAndStrictTimes)
{
    ClassSchedule schedule;
    schedule.id = QUuid::createUuid();
    schedule.title = QStringLiteral("Chemistry");
    // The weekdays are a set, so the order given here is lost: they are stored as 1, 3, 5 for
    // Monday, Wednesday, Friday.
    schedule.weekdays = {Weekday::friday, Weekday::monday, Weekday::wednesday};
    schedule.startTime = {8, 0};
    schedule.endTime = {9, 30};
    schedule.startDate = {2025, 2, 1};
    schedule.endDate = {2025, 7, 15};
    schedule.timeZoneIdentifier = QStringLiteral("Europe/Berlin");
    auto row = initClassSchedule(schema, schedule, at, scope);
    EXPECT_EQ(row.weekdaysRaw(), (std::vector<std::int64_t>{1, 3, 5}));
    EXPECT_EQ(toDomain(row), schedule);

    // Reading drops repeats and numbers that are no weekday: 3, 1, 3, 9, 0 leaves Monday (1) and
    // Wednesday (3).
    row.setWeekdaysRaw({3, 1, 3, 9, 0});
    ASSERT_TRUE(toDomain(row));
    EXPECT_EQ(toDomain(row)->weekdays, (std::set<Weekday>{Weekday::monday, Weekday::wednesday}));
    // An empty list is still a readable schedule, one without weekdays.
    row.setWeekdaysRaw({});
    EXPECT_TRUE(toDomain(row)->weekdays.empty());

    // Unlike the optional time of a personal event, an unreadable start time refuses the whole
    // schedule. It is put back to 08:00 before the end date is spoiled, so the second refusal is
    // due to the date alone.
    row.setStartTimeISO(QStringLiteral("8:00"));
    EXPECT_EQ(toDomain(row), std::nullopt);
    row.setStartTimeISO(QStringLiteral("08:00"));
    row.setEndDateISO(QStringLiteral("2025-7-15"));
    EXPECT_EQ(toDomain(row), std::nullopt);
}

TEST_F(RecordConversionTest, ExceptionKindsFlattenAndReadBack)
{
    ClassScheduleException exception;
    exception.id = QUuid::createUuid();
    exception.scheduleID = QUuid::createUuid();
    exception.originalDate = {2025, 3, 7};
    // Only the start time is replaced; the two absent parts have to come back as absent.
    exception.kind = ClassScheduleException::Rescheduled{std::nullopt, LocalTime{10, 0}, std::nullopt};
    auto row = initClassScheduleException(schema, exception, at, scope);
    EXPECT_EQ(row.kindRaw(), "rescheduled");
    EXPECT_EQ(toDomain(row), exception);

    // Slashes make the new date unreadable. That reads as no new date, and the exception stays a
    // rescheduled one.
    row.setNewDateISO(QStringLiteral("2025/03/07"));
    const auto moved = std::get<ClassScheduleException::Rescheduled>(toDomain(row)->kind);
    EXPECT_EQ(moved.newDate, std::nullopt);

    row.setKindRaw(QStringLiteral("cancelled")); // leftover new texts are not read
    EXPECT_TRUE(std::holds_alternative<ClassScheduleException::Cancelled>(toDomain(row)->kind));
    // A kind has no fallback: the spelling with one l is refused rather than taken for cancelled.
    row.setKindRaw(QStringLiteral("canceled"));
    EXPECT_EQ(toDomain(row), std::nullopt);

    exception.kind = ClassScheduleException::Cancelled{};
    // The update writes the new schedule id and clears the new date and start time the row still
    // held. The key is built from the scope and the exception's own id, so it stays the same.
    exception.scheduleID = QUuid::createUuid();
    updateClassScheduleException(row, exception, at);
    EXPECT_EQ(row.newDateISO(), std::nullopt);
    EXPECT_EQ(row.newStartTimeISO(), std::nullopt);
    EXPECT_EQ(row.scheduleId(), exception.scheduleID);
    EXPECT_EQ(row.scopedKey(), ScopedKeys::scopedKey(scope, exception.id));
}

TEST_F(RecordConversionTest, ActivityKindsReadExactlyOrAsReviewed)
{
    ActivityEvent event{QUuid::createUuid(), ActivityEvent::Kind::goalReached, "Goal", "40 cards", at, std::nullopt};
    auto row = initActivityEvent(schema, event, scope);
    EXPECT_EQ(row.kindRaw(), "goalReached");
    EXPECT_EQ(toDomain(row), event);
    // In contrast to the exception kinds, a kind that does not match exactly falls back to
    // reviewed, so the row still gives an event.
    for (const char *text : {"GoalReached", "", "streaks"}) {
        row.setKindRaw(QString::fromUtf8(text));
        EXPECT_EQ(toDomain(row).kind, ActivityEvent::Kind::reviewed) << text;
    }
    // Zero is a count of its own and must not read back as an absent one.
    event.count = 0;
    updateActivityEvent(row, event);
    EXPECT_EQ(toDomain(row).count, 0);
}

TEST_F(RecordConversionTest, AFolderPlanNeverHidesTheDeckPlanOfTheSameUuid)
{
    const QUuid target = QUuid::createUuid();
    // The folder plan is inserted first, so a lookup by scope and target alone would find it first.
    const auto folderPlan = initDeckStudyPlan(schema, target, scope, QStringLiteral("folder"), "{\"f\":1}");
    // Without a stored kind the plan still gets the key that studyPlanKey gives for deck.
    const auto legacyDeckPlan = initDeckStudyPlan(schema, target, scope, std::nullopt, "{\"d\":1}");
    context.insert(folderPlan.record());
    context.insert(legacyDeckPlan.record());
    context.save();
    EXPECT_EQ(legacyDeckPlan.scopedKey(), ScopedKeys::studyPlanKey(scope, target, QStringLiteral("deck")));
    EXPECT_TRUE(folderPlan.scopedKey().endsWith("|folder"));

    // Scope and target are equal in both rows, so the kind has to decide. The deck plan is found
    // although its kind is absent, and another scope finds neither.
    EXPECT_EQ(findStudyPlan(context, scope, target, QStringLiteral("deck")), legacyDeckPlan);
    EXPECT_EQ(findStudyPlan(context, scope, target, QStringLiteral("folder")), folderPlan);
    EXPECT_FALSE(findStudyPlan(context, QStringLiteral("account:other"), target, QStringLiteral("deck")));
}

TEST_F(RecordConversionTest, OwnerKeysAreSortedAndNeverReplacedByAnEmptyList)
{
    // Sorting makes the bytes independent of the order the keys come in: card: is written before
    // uploadQueue though it is given second. The upper-case id is kept as it is, unlike the ids in
    // scoped keys.
    const QString card = QStringLiteral("card:5E1B6C2A-0B7F-4E57-9D6A-3C2F1B0A9E88");
    EXPECT_EQ(encodeOwnerKeys({QStringLiteral("uploadQueue"), card}),
              QByteArray("[\"card:5E1B6C2A-0B7F-4E57-9D6A-3C2F1B0A9E88\",\"uploadQueue\"]"));
    EXPECT_EQ(encodeOwnerKeys({}), QByteArray("[]"));
    // A lone surrogate has no UTF-8 form. Encoding throws instead of writing [], which could not
    // be told from having no owners.
    EXPECT_THROW((void)encodeOwnerKeys({QString(QChar(0xDC00))}), EncodingError);
    EXPECT_EQ(ownerKeys("[\"uploadQueue\"]"), QSet<QString>{QStringLiteral("uploadQueue")});
    // Reading is lenient where writing is strict: an array cut short, or an object in its place,
    // gives an empty set without a throw.
    EXPECT_TRUE(ownerKeys("[\"uploadQueue\"").isEmpty());
    EXPECT_TRUE(ownerKeys("{\"a\":1}").isEmpty());
}

TEST_F(RecordConversionTest, MediaRecordsMirrorTheAttachmentAndUpdateClearsAbsentValues)
{
    const QString card = QStringLiteral("card:5E1B6C2A-0B7F-4E57-9D6A-3C2F1B0A9E88");
    const MediaAttachment full{QUuid::createUuid(), QStringLiteral("a.img"), QStringLiteral("image/png"), 2048, 640,
                               480, QString(64, QLatin1Char('c')), QStringLiteral("assets/9")};
    // The last argument goes into orphanedAt whatever the owner keys are; here the row has two
    // owners and a date.
    auto row = initMediaRecord(schema, full, {QStringLiteral("uploadQueue"), card}, at);
    context.insert(row.record());
    context.save();
    EXPECT_EQ(toDomain(row), full);
    EXPECT_EQ(row.ownerKeysData(), QByteArray("[\"card:5E1B6C2A-0B7F-4E57-9D6A-3C2F1B0A9E88\",\"uploadQueue\"]"));
    EXPECT_EQ(row.orphanedAt(), at);

    // Keeps the attachment id but drops width, height and remote key, so the update has to write
    // nullopt over 640, 480 and assets/9 rather than leave them.
    MediaAttachment bare = full;
    bare.filename = QStringLiteral("b.img");
    bare.width.reset();
    bare.height.reset();
    bare.remoteKey.reset();
    updateMediaRecord(row, bare, {}, std::nullopt);
    context.save();
    // Looked up again by attachment id after the save, so the values are checked through a query
    // and not just on the row in hand.
    const auto stored = fetchFirst<PersistedMediaRecord>(
        context, where<PersistedMediaRecord>(PersistedMediaRecord::Property::attachmentId, full.id));
    EXPECT_EQ(toDomain(stored), bare);
    EXPECT_EQ(stored.ownerKeysData(), QByteArray("[]"));
    EXPECT_EQ(stored.orphanedAt(), std::nullopt);

    // A refused owner key writes nothing, so the row keeps what it had.
    EXPECT_THROW(updateMediaRecord(row, full, {QString(QChar(0xD800))}, at), EncodingError);
    // The save above left the context without changes, so even a partial write, such as the
    // filename going back to a.img, would show here. The owner keys therefore have to be encoded
    // before the first setter runs.
    EXPECT_EQ(toDomain(row), bare);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_THROW((void)initMediaRecord(schema, full, {QString(QChar(0xD800))}, at), EncodingError);
}

TEST_F(RecordConversionTest, NoteDocumentsAreForwardAndNeverEmptyOnFailure)
{
    const auto document = CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("Front")),
                                                               CardSide::withText(QStringLiteral("Back")));
    const QByteArray forward = encodeNoteDocument(document, CardDirection::forward);
    // The direction says which way round the given document is. Turned round and passed as reverse
    // it gives the same bytes, so a note has one stored form for both directions.
    EXPECT_EQ(encodeNoteDocument(document.oriented(CardDirection::reverse), CardDirection::reverse), forward);
    EXPECT_EQ(decodeNoteDocument(forward), document);
    EXPECT_EQ(decodeNoteDocument("not json"), std::nullopt);

    // A new note has no provenance, and the save has to go through with it absent.
    auto note = initNote(schema, scope, QUuid::createUuid(), QUuid::createUuid(), forward);
    EXPECT_EQ(note.provenanceData(), std::nullopt);
    context.insert(note.record());
    context.save();
}

TEST_F(RecordConversionTest, ConflictReadersAndClockRows)
{
    EXPECT_EQ(readConflictOrigin(QStringLiteral("incomingCollision")), SyncConflictOrigin::incomingCollision);
    EXPECT_EQ(readConflictOrigin(QStringLiteral("PushConflict")), SyncConflictOrigin::pushConflict);
    // A resolution state must match in case as well: needsremotesnapshot reads as unresolved, not
    // as needsRemoteSnapshot.
    EXPECT_EQ(readResolutionState(QStringLiteral("needsRemoteSnapshot")), SyncConflictResolutionState::needsRemoteSnapshot);
    EXPECT_EQ(readResolutionState(QStringLiteral("needsremotesnapshot")), SyncConflictResolutionState::unresolved);

    // For settings the random id passed in is not used. The row gets the one settings id, ending
    // in ff, so the settings conflicts of a scope share a key.
    const auto conflict = initSyncConflict(schema, scope, QStringLiteral("settings"), QUuid::createUuid(), 4,
                                           QStringLiteral("This item also changed in the cloud."), at);
    EXPECT_EQ(conflict.entityId(), settingsEntityId());
    EXPECT_EQ(conflict.updatedAt(), at);
    EXPECT_TRUE(conflict.scopedEntityKey().endsWith("|settings|00000000-0000-0000-0000-0000000000ff"));

    auto clock = PersistedInstallationClock::create(schema);
    // The row keeps the counter as -5, while clock() gives the unsigned 0 for it instead of
    // wrapping round to a huge number.
    const InstallationClockRow values{scope, QUuid::createUuid(), QUuid::createUuid(), 7, 1'000, -5};
    clock.setScopeId(scope);
    writeClockRow(clock, values);
    EXPECT_EQ(clockRowValues(clock), values);
    EXPECT_EQ(clockRowValues(clock).clock().logicalCounter, 0u);
}

} // namespace

#include "Foundation/PersistenceJSON.h"
#include "Persistence/Models/PersistenceCoding.h"
#include "Sync/Protocol/SyncJSON.h"

namespace {

TEST(PersistenceCodingTest, OneSchedulerStateIsWrittenInTheFormOfEachCoder)
{
    SchedulerState state;
    state.dueAt = QDateTime::fromMSecsSinceEpoch(1'772'352'930'250, Qt::UTC);
    // Half a second after the reference date, which the persistence coder writes as the number
    // 0.5; a double holds that exactly, so it can be compared for equality.
    state.lastReviewedAt = QDateTime::fromMSecsSinceEpoch(tavrel::referenceDateUnixSeconds * 1000 + 500, Qt::UTC);
    const auto persisted = nlohmann::json::parse(PersistenceJSON::encoder().encode(state));
    EXPECT_TRUE(persisted["dueAt"].is_number());
    EXPECT_EQ(persisted["lastReviewedAt"], 0.5);
    // The sync coder writes the same instants as UTC text with three decimals. Each decoder reads
    // the form of its own encoder, and both have to arrive at an equal state, milliseconds
    // included.
    const auto synced = nlohmann::json::parse(SyncJSON::encoder().encode(state));
    EXPECT_EQ(synced["dueAt"], "2026-03-01T08:15:30.250Z");
    EXPECT_EQ(PersistenceJSON::decoder().decode<SchedulerState>(persisted.dump()), state);
    EXPECT_EQ(SyncJSON::decoder().decode<SchedulerState>(synced.dump()), state);
}

} // namespace

namespace {

TEST(RestagedEntityKeysTest, SortedWhenPresentAbsentWhenEmptyAndRefusedWhenUnwritable)
{
    using namespace tavrel::persistence;
    // An empty set is stored as an absent value, not as the [] used for owner keys, and an absent
    // value reads back as the empty set.
    EXPECT_EQ(encodeRestagedEntityKeys({}), std::nullopt);
    EXPECT_EQ(encodeRestagedEntityKeys({QStringLiteral("s|deck|b"), QStringLiteral("s|card|a")}),
              QByteArray("[\"s|card|a\",\"s|deck|b\"]"));
    // As with owner keys, a key that cannot be written throws rather than being dropped, while
    // unreadable stored bytes give an empty set.
    EXPECT_THROW((void)encodeRestagedEntityKeys({QString(QChar(0xD800))}), tavrel::EncodingError);
    EXPECT_EQ(restagedEntityKeys(QByteArray("[\"s|card|a\"]")), QSet<QString>{QStringLiteral("s|card|a")});
    EXPECT_TRUE(restagedEntityKeys(QByteArray("{")).isEmpty());
    EXPECT_TRUE(restagedEntityKeys(std::nullopt).isEmpty());
}

} // namespace
