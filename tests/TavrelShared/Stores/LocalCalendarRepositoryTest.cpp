// The stored calendar beyond the shared contract: events sorted in the query, tombstones and their
// revival, the outbox entries of every write (the schedule's delete first, then its live exceptions'),
// commit faults, data scopes, no outbox, and rows that do not convert.

#include "CalendarRepositoryContract.h"
#include "Persistence/Models/RecordInit.h"
#include "StoredCalendarFixture.h"
#include "Sync/Protocol/ContentRecordPayloads.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tavrel;
using namespace tavrel::persistence;
using namespace tavrel::contract;

namespace {

using CalendarEventRow = PersistedPersonalCalendarEvent;
using CalendarScheduleRow = PersistedClassSchedule;
using CalendarExceptionRow = PersistedClassScheduleException;

// Must differ from the scope the fixture selects at the start; otherwise the scope test would
// write and read the same rows and prove nothing.
const QString kCalendarOtherScope = QStringLiteral("anonymous:7a3e1f20-4b5c-4d6e-8f90-a1b2c3d4e5f6");

// Keeps the order of the events, so comparing the result checks the sort and not just which events
// came back.
QStringList calendarTitles(const QList<PersonalCalendarEvent> &events)
{
    QStringList titles;
    for (const PersonalCalendarEvent &event : events)
        titles.append(event.title);
    return titles;
}

} // namespace

// Inherits the stored fixture, so tests reach its repository, context, scope and counters
// directly. Tests move time by assigning `now`, and the stamps of later writes follow it.
class LocalCalendarRepositoryTest : public ::testing::Test, protected tavrel::testing::StoredCalendarFixture {
protected:
    // Counts from the present value of `now` and does not move it. Three rounds of `now =
    // later(60)` therefore end 180 seconds after the start, not 60.
    QDateTime later(int seconds) const { return now.addSecs(seconds); }
    // False both when no outbox entry exists for the kind and id and when the entry has another
    // op, so one expectation covers presence and op together.
    [[nodiscard]] bool pendingIs(const QString &kind, const QUuid &id, const QString &op)
    {
        const auto row = calendarOutboxRow(kind, id);
        return row && row.op() == op;
    }
};

// The sort keys apply in turn: day, then events without a time, then time, then title. Night at
// 23:30 still comes first because its day is 1 March, and Beta and Zeta lead 2 March because they
// have no time.
TEST_F(LocalCalendarRepositoryTest, EventsComeByDayUntimedFirstThenByTimeThenByTitleInLocaleOrder)
{
    const LocalDate first = calendarContractDay(3, 1);
    const LocalDate second = calendarContractDay(3, 2);
    // Saved out of order, so that only the query's sort can put them right.
    const QList<PersonalCalendarEvent> saved{
        calendarContractEvent(QStringLiteral("Lab 10"), second, LocalTime(9, 0)),
        calendarContractEvent(QStringLiteral("Zeta"), second),
        calendarContractEvent(QStringLiteral("lab 3"), second, LocalTime(9, 0)),
        calendarContractEvent(QStringLiteral("Alpha"), second, LocalTime(8, 0)),
        calendarContractEvent(QStringLiteral("Lab 2"), second, LocalTime(9, 0)),
        calendarContractEvent(QStringLiteral("Night"), first, LocalTime(23, 30)),
        calendarContractEvent(QStringLiteral("Beta"), second),
        calendarContractEvent(QStringLiteral("Afternoon"), second, LocalTime(14, 5)),
    };
    for (const PersonalCalendarEvent &event : saved)
        repository.savePersonalEvent(event);

    // The three events at 09:00 show the title rule: digits compare as numbers and case does not
    // separate. A plain text comparison would give Lab 10, Lab 2, lab 3 instead of Lab 2, lab 3,
    // Lab 10.
    EXPECT_EQ(calendarTitles(repository.personalEvents(first, second)),
              (QStringList{"Night", "Beta", "Zeta", "Alpha", "Lab 2", "lab 3", "Lab 10", "Afternoon"}));
}

// A delete sets two stamps on the row and replaces the pending upsert with a delete; a save with
// the same id clears the tombstone on that row. The clock moves before each write, so each stamp
// can be told from the one before it.
TEST_F(LocalCalendarRepositoryTest, ADeleteLeavesATombstoneThatASaveBringsBack)
{
    const LocalDate day = calendarContractDay(3, 2);
    PersonalCalendarEvent event = calendarContractEvent(QStringLiteral("Seminar"), day, LocalTime(10, 0));
    repository.savePersonalEvent(event);
    // Baseline for the two deletes that follow. Reading it after the save keeps the save's own
    // staged change out of the difference.
    const std::int64_t afterSave = stagedChanges();

    now = later(60);
    repository.deletePersonalEvent(event.id);
    auto row = calendarRow<CalendarEventRow>(event.id);
    ASSERT_TRUE(row) << "a delete keeps the row";
    EXPECT_EQ(row.deletedAt(), now);
    EXPECT_EQ(row.clientUpdatedAt(), now);
    EXPECT_TRUE(repository.personalEvents(day, day).isEmpty());
    EXPECT_TRUE(pendingIs(QStringLiteral("calendarEvent"), event.id, QStringLiteral("delete")));
    // A delete is sent by kind and id alone, so the payload that the save left in the entry must
    // be gone.
    EXPECT_EQ(calendarOutboxRow(QStringLiteral("calendarEvent"), event.id).payloadData(), std::nullopt);

    // Deleting the tombstone again stamps it again and stages another delete.
    now = later(60);
    repository.deletePersonalEvent(event.id);
    EXPECT_EQ(calendarRow<CalendarEventRow>(event.id).deletedAt(), now);
    EXPECT_EQ(calendarRow<CalendarEventRow>(event.id).clientUpdatedAt(), now);
    // Each delete stages a change of its own, also the one that finds a tombstone, so the
    // difference is 2. The commits are 3 because the first save counts as well.
    EXPECT_EQ(stagedChanges(), afterSave + 2);
    EXPECT_EQ(syncWorthyCommits, 3);

    now = later(60);
    event.title = QStringLiteral("Seminar, moved");
    repository.savePersonalEvent(event);
    row = calendarRow<CalendarEventRow>(event.id);
    EXPECT_EQ(row.deletedAt(), std::nullopt);
    EXPECT_EQ(row.clientUpdatedAt(), now);
    EXPECT_EQ(calendarRowCount<CalendarEventRow>(), 1u) << "the same row lives again";
    // Compares the whole event, so this also shows that the revived row took the new title and
    // kept the day and time.
    EXPECT_EQ(repository.personalEvents(day, day), QList<PersonalCalendarEvent>{event});
    const auto entry = calendarOutboxRow(QStringLiteral("calendarEvent"), event.id);
    EXPECT_EQ(entry.op(), QStringLiteral("upsert"));
    ASSERT_TRUE(entry.payloadData());
    // Both sides are compared as JSON values, so the check does not depend on how the stored bytes
    // are laid out.
    EXPECT_EQ(JSONValue::fromJSONText(entry.payloadData()->toStdString()), ContentSyncMapper::calendarEventPayload(event));

    // Tombstoned schedules and exceptions are hidden from their reads too.
    const ClassSchedule schedule = calendarContractSchedule(QStringLiteral("Algebra"));
    repository.saveClassSchedule(schedule);
    const auto exception = calendarContractCancelled(schedule.id, day);
    repository.saveScheduleException(exception);
    // The exception is deleted before its schedule, so it has its own tombstone by the time the
    // schedule's delete looks for live exceptions.
    repository.deleteScheduleException(exception.id);
    repository.deleteClassSchedule(schedule.id);
    EXPECT_TRUE(repository.classSchedules().isEmpty());
    EXPECT_TRUE(repository.scheduleExceptions(day, day).isEmpty());
    EXPECT_EQ(calendarRowCount<CalendarScheduleRow>(), 1u);
    EXPECT_EQ(calendarRowCount<CalendarExceptionRow>(), 1u);
    repository.saveClassSchedule(schedule);
    // Saving the schedule again makes it visible with all its fields, as it did for the event.
    EXPECT_EQ(repository.classSchedules(), QList<ClassSchedule>{schedule});
}

// Follows one schedule and one exception into the outbox. The two entries differ in the parent: a
// schedule has none, while an exception carries the id of its schedule, on an upsert and on a
// delete alike.
TEST_F(LocalCalendarRepositoryTest, EachSaveStagesItsUpsertWithThePayloadAndTheExceptionsSchedule)
{
    const ClassSchedule schedule = calendarContractSchedule(QStringLiteral("Biology"));
    repository.saveClassSchedule(schedule);
    const auto exception = calendarContractMoved(schedule.id, calendarContractDay(3, 9), calendarContractDay(3, 10));
    repository.saveScheduleException(exception);

    const auto scheduleEntry = calendarOutboxRow(QStringLiteral("classSchedule"), schedule.id);
    ASSERT_TRUE(scheduleEntry);
    EXPECT_EQ(scheduleEntry.op(), QStringLiteral("upsert"));
    EXPECT_EQ(scheduleEntry.parentId(), std::nullopt);
    EXPECT_EQ(scheduleEntry.position(), QString());
    EXPECT_FALSE(scheduleEntry.deferredForMedia());
    // An absent payload becomes an empty text here, which cannot match the expected object, so the
    // test never dereferences an empty optional.
    EXPECT_EQ(JSONValue::fromJSONText(scheduleEntry.payloadData().value_or(QByteArray()).toStdString()),
              ContentSyncMapper::classSchedulePayload(schedule));
    const auto exceptionEntry = calendarOutboxRow(QStringLiteral("classScheduleException"), exception.id);
    ASSERT_TRUE(exceptionEntry);
    EXPECT_EQ(exceptionEntry.parentId(), schedule.id);
    EXPECT_EQ(JSONValue::fromJSONText(exceptionEntry.payloadData().value_or(QByteArray()).toStdString()),
              ContentSyncMapper::classScheduleExceptionPayload(exception));
    EXPECT_EQ(calendarRow<CalendarExceptionRow>(exception.id).clientUpdatedAt(), now);

    repository.deleteScheduleException(exception.id);
    // The delete call is given only the exception's id, so the parent has to be read from the
    // stored row. Were the row dropped or its schedule id cleared first, the entry could not name
    // the schedule.
    EXPECT_EQ(calendarOutboxRow(QStringLiteral("classScheduleException"), exception.id).parentId(), schedule.id)
        << "a delete names the row's schedule";
    // Two saves and one delete, each a commit of its own.
    EXPECT_EQ(syncWorthyCommits, 3);
}

// For events and exceptions a missing row ends the delete early: no stamp, no outbox entry, no
// commit and no callback. Deleting a schedule follows another rule, checked further down.
TEST_F(LocalCalendarRepositoryTest, DeletingAnIdWithoutARowWritesNothing)
{
    const QUuid unknown = QUuid::createUuid();
    repository.deletePersonalEvent(unknown);
    repository.deleteScheduleException(unknown);
    EXPECT_EQ(stagedChanges(), 0);
    EXPECT_EQ(calendarOutboxRows(), 0u);
    EXPECT_EQ(syncWorthyCommits, 0) << "nothing was saved";
    EXPECT_FALSE(context.hasChanges());
}

// A delete of a schedule goes out before the deletes of its exceptions; exceptions already deleted
// keep their stamps and their earlier outbox entry.
TEST_F(LocalCalendarRepositoryTest, DeletingAScheduleStagesItsDeleteFirstThenOneForEachLiveException)
{
    const ClassSchedule schedule = calendarContractSchedule(QStringLiteral("Chemistry"));
    const ClassSchedule other = calendarContractSchedule(QStringLiteral("Drawing"));
    repository.saveClassSchedule(schedule);
    repository.saveClassSchedule(other);
    // The four exceptions cover the cases the cascade must tell apart: two live ones of the
    // schedule, one already tombstoned, and one that belongs to another schedule on the same day
    // as the first.
    const auto liveA = calendarContractCancelled(schedule.id, calendarContractDay(3, 2));
    const auto liveB = calendarContractMoved(schedule.id, calendarContractDay(3, 5), calendarContractDay(3, 6));
    const auto deletedBefore = calendarContractCancelled(schedule.id, calendarContractDay(3, 9));
    const auto othersException = calendarContractCancelled(other.id, calendarContractDay(3, 2));
    for (const auto &exception : {liveA, liveB, deletedBefore, othersException})
        repository.saveScheduleException(exception);
    // Moves the clock and keeps the stamp in one step. The schedule's delete comes 20 seconds
    // later still, so a tombstone stamped again would show a different time.
    const QDateTime tombstoneTime = now = later(10);
    repository.deleteScheduleException(deletedBefore.id);
    // Remembered so that the end of the test can show the earlier delete was not staged a second
    // time.
    const std::int64_t tombstoneGeneration =
        calendarOutboxRow(QStringLiteral("classScheduleException"), deletedBefore.id).dirtyGeneration();
    const std::int64_t before = stagedChanges();
    const int commitsBefore = syncWorthyCommits;

    now = later(20);
    repository.deleteClassSchedule(schedule.id);

    // The outbox numbers its changes in the order they are staged. If `before` is 7, the
    // schedule's delete gets generation 8 and the two live exceptions get 9 and 10.
    EXPECT_EQ(stagedChanges(), before + 3) << "three deletes";
    EXPECT_EQ(syncWorthyCommits, commitsBefore + 1) << "in one commit";
    const auto scheduleEntry = calendarOutboxRow(QStringLiteral("classSchedule"), schedule.id);
    ASSERT_TRUE(scheduleEntry);
    EXPECT_EQ(scheduleEntry.op(), QStringLiteral("delete"));
    EXPECT_EQ(scheduleEntry.dirtyGeneration(), before + 1) << "the schedule's delete first";
    // A set, because the order of the two exceptions between themselves is left open. It still
    // catches a shared generation: two equal numbers would collapse into one element and fail the
    // comparison.
    QSet<std::int64_t> exceptionGenerations;
    for (const auto &exception : {liveA, liveB}) {
        const auto entry = calendarOutboxRow(QStringLiteral("classScheduleException"), exception.id);
        EXPECT_EQ(entry.op(), QStringLiteral("delete"));
        EXPECT_EQ(entry.parentId(), schedule.id);
        exceptionGenerations.insert(entry.dirtyGeneration());
        EXPECT_EQ(calendarRow<CalendarExceptionRow>(exception.id).deletedAt(), now);
        EXPECT_EQ(calendarRow<CalendarExceptionRow>(exception.id).clientUpdatedAt(), now);
    }
    EXPECT_EQ(exceptionGenerations, (QSet<std::int64_t>{before + 2, before + 3}));
    EXPECT_EQ(calendarRow<CalendarScheduleRow>(schedule.id).deletedAt(), now);

    const auto tombstone = calendarRow<CalendarExceptionRow>(deletedBefore.id);
    EXPECT_EQ(tombstone.deletedAt(), tombstoneTime) << "an exception deleted before is left alone";
    EXPECT_EQ(tombstone.clientUpdatedAt(), tombstoneTime);
    EXPECT_EQ(calendarOutboxRow(QStringLiteral("classScheduleException"), deletedBefore.id).dirtyGeneration(),
              tombstoneGeneration);
    // Same day as one of the deleted exceptions but another schedule, so it shows that the cascade
    // selects by schedule id and not by date.
    EXPECT_EQ(calendarRow<CalendarExceptionRow>(othersException.id).deletedAt(), std::nullopt);
    EXPECT_EQ(repository.classSchedules(), QList<ClassSchedule>{other});
}

// The exceptions are found by the schedule id they store, not through a schedule row, so a missing
// row does not leave them live. The delete itself is staged even then, unlike the deletes of
// events and exceptions.
TEST_F(LocalCalendarRepositoryTest, DeletingAScheduleWithoutARowStillStagesItsDeleteAndTombstonesItsExceptions)
{
    const QUuid neverStored = QUuid::createUuid();
    const auto orphan = calendarContractCancelled(neverStored, calendarContractDay(3, 2));
    repository.saveScheduleException(orphan);
    const int commitsBefore = syncWorthyCommits;

    now = later(5);
    repository.deleteClassSchedule(neverStored);
    EXPECT_TRUE(pendingIs(QStringLiteral("classSchedule"), neverStored, QStringLiteral("delete")));
    EXPECT_EQ(calendarRowCount<CalendarScheduleRow>(), 0u) << "no row is made for it";
    EXPECT_EQ(calendarRow<CalendarExceptionRow>(orphan.id).deletedAt(), now);
    EXPECT_TRUE(pendingIs(QStringLiteral("classScheduleException"), orphan.id, QStringLiteral("delete")));
    // The schedule's delete and its exception's tombstone go into one commit, so neither can be
    // stored without the other.
    EXPECT_EQ(syncWorthyCommits, commitsBefore + 1);
    EXPECT_FALSE(context.hasChanges()) << "saved";

    // Also with nothing at all to tombstone.
    const QUuid nothing = QUuid::createUuid();
    // With neither a schedule row nor an exception, the outbox entry alone is still enough to make
    // a commit and fire the callback.
    repository.deleteClassSchedule(nothing);
    EXPECT_TRUE(pendingIs(QStringLiteral("classSchedule"), nothing, QStringLiteral("delete")));
    EXPECT_EQ(syncWorthyCommits, commitsBefore + 2);
}

// A fault before the save leaves the call as an exception and takes the row changes and the staged
// entries back together. A fault after the save is swallowed, because the write is already stored
// and an exception would report it as lost.
TEST_F(LocalCalendarRepositoryTest, AFailureBeforeTheSaveKeepsNothingAndOneAfterItIsDropped)
{
    const LocalDate day = calendarContractDay(3, 2);
    const PersonalCalendarEvent event = calendarContractEvent(QStringLiteral("Talk"), day);
    const ClassSchedule schedule = calendarContractSchedule(QStringLiteral("Geology"));
    repository.saveClassSchedule(schedule);
    const auto exception = calendarContractCancelled(schedule.id, day);
    repository.saveScheduleException(exception);
    // Both baselines are taken after the setup writes, so any trace of the three failing calls
    // would show as a difference.
    const std::int64_t staged = stagedChanges();
    const int commits = syncWorthyCommits;

    // Stays set until it is assigned again, so all three writes below meet the same fault.
    faultAt = S3DomainCommitFaultPoint::beforeSave;
    EXPECT_THROW(repository.savePersonalEvent(event), std::runtime_error);
    EXPECT_THROW(repository.deleteClassSchedule(schedule.id), std::runtime_error);
    EXPECT_THROW(repository.deleteScheduleException(exception.id), std::runtime_error);
    // Changes left pending here would be written by the next successful save, long after their
    // caller was told that they failed.
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(calendarRowCount<CalendarEventRow>(), 0u);
    // The stored schedule and its exception must still be live: the failed deletes had stamped
    // them in the context before the fault.
    EXPECT_EQ(calendarRow<CalendarScheduleRow>(schedule.id).deletedAt(), std::nullopt);
    EXPECT_EQ(repository.scheduleExceptions(day, day), QList<ClassScheduleException>{exception});
    EXPECT_EQ(stagedChanges(), staged);
    EXPECT_FALSE(calendarOutboxRow(QStringLiteral("calendarEvent"), event.id));
    EXPECT_EQ(syncWorthyCommits, commits);

    faultAt = S3DomainCommitFaultPoint::afterSave;
    EXPECT_NO_THROW(repository.savePersonalEvent(event));
    EXPECT_EQ(repository.personalEvents(day, day), QList<PersonalCalendarEvent>{event});
    EXPECT_FALSE(context.hasChanges());
    // The callback still fires for the write whose later step failed, so sync hears of the stored
    // change.
    EXPECT_EQ(syncWorthyCommits, commits + 1);
}

// The repository asks for the selected scope on each call, so one instance serves both scopes here
// and no rebuild is needed after a switch.
TEST_F(LocalCalendarRepositoryTest, RowsOfAnotherScopeAreNeverReadChangedOrTombstoned)
{
    const LocalDate day = calendarContractDay(3, 2);
    const QString selected = scope.selectedScopeId();
    const PersonalCalendarEvent event = calendarContractEvent(QStringLiteral("Elsewhere"), day);
    const ClassSchedule schedule = calendarContractSchedule(QStringLiteral("Elsewhere"));
    const auto exception = calendarContractCancelled(schedule.id, day);
    scope.select(kCalendarOtherScope);
    repository.savePersonalEvent(event);
    repository.saveClassSchedule(schedule);
    repository.saveScheduleException(exception);
    scope.select(selected);

    EXPECT_TRUE(repository.personalEvents(day, day).isEmpty());
    EXPECT_TRUE(repository.classSchedules().isEmpty());
    EXPECT_TRUE(repository.scheduleExceptions(day, day).isEmpty());
    // Taken before the two deletes that must do nothing. The schedule's delete comes after the
    // check because it commits even when this scope has no row for it.
    const int commits = syncWorthyCommits;
    repository.deletePersonalEvent(event.id);
    repository.deleteScheduleException(exception.id);
    EXPECT_EQ(syncWorthyCommits, commits) << "no row of those ids here";
    repository.deleteClassSchedule(schedule.id);

    // Saving an id whose only row is in another scope makes a row of its own here.
    PersonalCalendarEvent here = event;
    // Same id with a different title, so the reads on each side show which scope's row they
    // returned.
    here.title = QStringLiteral("Here");
    repository.savePersonalEvent(here);
    EXPECT_EQ(calendarRowCount<CalendarEventRow>(), 2u);
    EXPECT_EQ(repository.personalEvents(day, day), QList<PersonalCalendarEvent>{here});

    // Back in the first writer's scope, the originals are still whole, also the schedule and the
    // exception whose ids were deleted from the other side.
    scope.select(kCalendarOtherScope);
    EXPECT_EQ(repository.personalEvents(day, day), QList<PersonalCalendarEvent>{event});
    EXPECT_EQ(repository.classSchedules(), QList<ClassSchedule>{schedule});
    EXPECT_EQ(repository.scheduleExceptions(day, day), QList<ClassScheduleException>{exception});
}

// The outbox is optional: without it rows are still written, tombstoned and hidden, and the commit
// callback still fires. Only the staging falls away.
TEST_F(LocalCalendarRepositoryTest, WithoutAnOutboxEveryWriteWorksAndStagesNothing)
{
    // Works on the fixture's context, clock and scope with a null outbox, but with the same hooks,
    // so its commits are counted in `syncWorthyCommits`.
    LocalCalendarRepository unsynced(context, [this] { return now; }, scope, {nullptr, hooks()});
    const LocalDate day = calendarContractDay(3, 2);
    const PersonalCalendarEvent event = calendarContractEvent(QStringLiteral("Quiet"), day);
    const ClassSchedule schedule = calendarContractSchedule(QStringLiteral("Quiet"));
    const auto exception = calendarContractCancelled(schedule.id, day);
    unsynced.savePersonalEvent(event);
    unsynced.saveClassSchedule(schedule);
    unsynced.saveScheduleException(exception);
    EXPECT_EQ(unsynced.personalEvents(day, day), QList<PersonalCalendarEvent>{event});
    unsynced.deletePersonalEvent(event.id);
    unsynced.deleteClassSchedule(schedule.id);
    EXPECT_TRUE(unsynced.personalEvents(day, day).isEmpty());
    // The cascade from the schedule to its exception does not depend on the outbox either.
    EXPECT_TRUE(unsynced.scheduleExceptions(day, day).isEmpty());
    EXPECT_EQ(calendarOutboxRows(), 0u);
    EXPECT_EQ(stagedChanges(), 0);
    // Three saves and two deletes. The schedule's delete takes its exception along in the same
    // commit and counts once.
    EXPECT_EQ(syncWorthyCommits, 5);
}

// Rows the sync side or an earlier version wrote with texts that do not convert are skipped, never
// rewritten.
// The schedules are read column by column: every field of each comes back, in the order the rows
// were first saved, an edit keeping its place.
TEST_F(LocalCalendarRepositoryTest, SchedulesReadBackWholeInTheOrderTheyWereFirstSaved)
{
    // The three schedules differ in their optional parts: one has a deck, one a folder and no
    // weekdays at all, and one is left as the helper makes it. A column read into the wrong field
    // would show in at least one of them.
    ClassSchedule linked = calendarContractSchedule(QStringLiteral("Linked"));
    linked.weekdays = {Weekday::monday, Weekday::wednesday, Weekday::sunday};
    linked.colorToken = CalendarColorToken::purple;
    linked.deckID = QUuid::createUuid();
    linked.timeZoneIdentifier = QStringLiteral("Mars/Base"); // kept although no zone has it
    ClassSchedule inFolder = calendarContractSchedule(QStringLiteral("Ünterricht"));
    inFolder.weekdays = {};
    inFolder.folderID = QUuid::createUuid();
    const ClassSchedule plain = calendarContractSchedule(QStringLiteral("Plain"));
    for (const ClassSchedule &schedule : {linked, inFolder, plain})
        repository.saveClassSchedule(schedule);
    // The edit is the last write, yet the schedule must stay first, so the order cannot come from
    // the time of the latest change. Nor can it come from the titles, which would put Plain before
    // Ünterricht.
    linked.title = QStringLiteral("Linked, renamed");
    linked.endTime = LocalTime(23, 59);
    repository.saveClassSchedule(linked);

    EXPECT_EQ(repository.classSchedules(), (QList<ClassSchedule>{linked, inFolder, plain}));
}

// Each bad row starts as a valid one, has a single text broken, and is inserted straight into the
// context, since a save through the repository could not produce such a text. A good row beside it
// shows that one bad row does not empty the read.
TEST_F(LocalCalendarRepositoryTest, RowsThatDoNotConvertAreLeftOutOfTheReads)
{
    const LocalDate day = calendarContractDay(2, 28);
    const QString selected = scope.selectedScopeId();
    const PersonalCalendarEvent good = calendarContractEvent(QStringLiteral("Good"), day);
    repository.savePersonalEvent(good);
    auto badDay = initPersonalCalendarEvent(context.schema(), calendarContractEvent(QStringLiteral("Bad"), day), now, selected);
    // As text it sorts after the 28th, because 3 is above 2, and before 1 March, because month 02
    // is below 03. The query therefore returns the row, and only the conversion can drop it.
    badDay.setDateISO(QStringLiteral("2026-02-3x")); // within the range as text
    context.insert(badDay.record());
    const ClassSchedule schedule = calendarContractSchedule(QStringLiteral("Good"));
    repository.saveClassSchedule(schedule);
    auto badTime = initClassSchedule(context.schema(), calendarContractSchedule(QStringLiteral("Bad")), now, selected);
    badTime.setStartTimeISO(QStringLiteral("nine"));
    context.insert(badTime.record());
    // Belongs to the good schedule and lies on the day that is read, so the unknown kind is the
    // only reason for it to be left out.
    auto badKind = initClassScheduleException(context.schema(), calendarContractCancelled(schedule.id, day), now, selected);
    badKind.setKindRaw(QStringLiteral("postponed"));
    context.insert(badKind.record());
    context.save();

    EXPECT_EQ(repository.personalEvents(day, calendarContractDay(3, 1)), QList<PersonalCalendarEvent>{good});
    EXPECT_EQ(repository.classSchedules(), QList<ClassSchedule>{schedule});
    EXPECT_TRUE(repository.scheduleExceptions(day, day).isEmpty());
    // The reads before this line met the bad text and must not have repaired or cleared it.
    EXPECT_EQ(calendarRow<CalendarScheduleRow>(badTime.id()).startTimeISO(), QStringLiteral("nine"));
}

// The last month that can be stored: its Monday grid runs into year 10000, whose five-digit day texts
// sort before "9999-…". The reads still find the month's rows, and a range past the last day finds none.
TEST_F(LocalCalendarRepositoryTest, RangesRunningPastTheLastStorableDayReadTheDaysThatCanBeStored)
{
    const LocalDate december15{9999, 12, 15};
    const LocalDate lastDay = LocalDate::distantFuture();
    const PersonalCalendarEvent mid = calendarContractEvent(QStringLiteral("Mid"), december15);
    const PersonalCalendarEvent last = calendarContractEvent(QStringLiteral("Last"), lastDay);
    repository.savePersonalEvent(mid);
    repository.savePersonalEvent(last);
    const ClassSchedule schedule = calendarContractSchedule(QStringLiteral("Seminar"));
    repository.saveClassSchedule(schedule);
    // Its original day, 1 November, lies before the grid, so the first range can find it only by
    // the day it moves to.
    const ClassScheduleException moved = calendarContractMoved(schedule.id, {9999, 11, 1}, december15);
    repository.saveScheduleException(moved);
    // Five whole weeks around December 9999: Monday 29 November to Sunday 2 January, 2 + 31 + 2 =
    // 35 days.
    const LocalDate gridStart{9999, 11, 29};
    const LocalDate gridEnd{10000, 1, 2};

    struct Range {
        LocalDate from;
        LocalDate through;
        QList<PersonalCalendarEvent> events;
        QList<ClassScheduleException> exceptions;
    };
    // In turn: the whole grid; a start on the last storable day; a start after it, which finds
    // nothing; and a start in year 0 with an end on 15 December, which includes that day but not
    // the 31st.
    const QList<Range> ranges{
        {gridStart, gridEnd, {mid, last}, {moved}},
        {lastDay, gridEnd, {last}, {}},
        {{10000, 1, 1}, gridEnd, {}, {}},
        {{0, 12, 1}, {9999, 12, 15}, {mid}, {moved}},
    };
    for (const Range &range : ranges) {
        SCOPED_TRACE((range.from.isoString() + QStringLiteral("..") + range.through.isoString()).toStdString());
        EXPECT_EQ(repository.personalEvents(range.from, range.through), range.events);
        EXPECT_EQ(repository.scheduleExceptions(range.from, range.through), range.exceptions);
    }
}
