/*
 * Runs the calendar view model's edits against a fixture's calendar and plan stores, then checks
 * what was stored and what the model shows. A successful edit writes, clears the error message and
 * refreshes the entries; a failed write sets one common message and leaves the stored data as it
 * was. Tests seed and read through each store's `stored` member, use its counters to prove that
 * nothing was written, and set its failure switches. Entries are addressed by a text id made of a
 * kind and an uppercase UUID, to which a class meeting adds its original date.
 */
#include "ViewModels/Calendar/CalendarViewModel.h"

#include "CalendarViewModelFixture.h"
#include "SignalCounter.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

using calendar_testing::CalendarViewModelFixture;
using signal_testing::SignalCounter;
using Mode = CalendarViewModel::Mode;

// One text serves failed calendar writes and failed exam plan saves alike.
const QString kCalendarFailure = QStringLiteral("The calendar change could not be saved. Please try again.");

// Each call makes a new id, so two events with the same title and day are still different. Without
// a time the event has no time of day.
PersonalCalendarEvent calendarEditEvent(const QString &title, LocalDate day, std::optional<LocalTime> time = {})
{
    PersonalCalendarEvent event;
    event.id = QUuid::createUuid();
    event.title = title;
    event.date = day;
    event.time = time;
    return event;
}

// Runs on Mondays from 5 January to 29 June 2026. The tests rely on 9 March being one of those
// Mondays.
ClassSchedule calendarEditMondayClass()
{
    return ClassSchedule{QUuid::createUuid(), QStringLiteral("Statistics"), {Weekday::monday}, LocalTime(9, 0),
                         LocalTime(10, 30), LocalDate{2026, 1, 5}, LocalDate{2026, 6, 29},
                         QStringLiteral("Europe/Berlin")};
}

TEST(CalendarEdits, AFailingStoreKeepsWhatIsShownAndTheNextSuccessClearsTheMessage)
{
    CalendarViewModelFixture fixture;
    auto model = fixture.make();
    const PersonalCalendarEvent kept = calendarEditEvent(QStringLiteral("Lab report"), {2026, 3, 12});
    // Seeded directly in the store, so the model has to reload before the event belongs to what is
    // shown.
    fixture.calendar->stored.savePersonalEvent(kept);
    model->reload();
    const QList<CalendarDaySnapshot> shown = model->snapshots();
    SignalCounter messageChanged(model.get(), &CalendarViewModel::persistenceErrorMessageChanged);

    fixture.calendar->failsWrites = true;
    // The first failure takes the message from none to the text. The failed deletion below sets
    // the same text again, so the signal count stays at 1.
    EXPECT_FALSE(model->saveClassSchedule(calendarEditMondayClass()));
    EXPECT_EQ(model->persistenceErrorMessage(), kCalendarFailure);
    EXPECT_EQ(model->snapshots(), shown);
    EXPECT_FALSE(model->deletePersonalEvent(kept.id));
    EXPECT_EQ(messageChanged.count(), 1) << "the same message is not published twice";

    // Validation failures write nothing and leave the message as it is.
    const int writes = fixture.calendar->writes;
    // A title of nothing but white space counts as missing. The store is still set to fail here,
    // so the unchanged write count is what shows that validation stopped the edit before the
    // store.
    EXPECT_FALSE(model->savePersonalEvent(calendarEditEvent(QStringLiteral("   \n"), {2026, 3, 12})));
    ClassSchedule noWeekdays = calendarEditMondayClass();
    noWeekdays.weekdays.clear();
    EXPECT_FALSE(model->saveClassSchedule(noWeekdays));
    EXPECT_EQ(fixture.calendar->writes, writes);
    EXPECT_EQ(model->persistenceErrorMessage(), kCalendarFailure);

    fixture.calendar->failsWrites = false;
    EXPECT_TRUE(model->deletePersonalEvent(kept.id));
    EXPECT_FALSE(model->persistenceErrorMessage());
    EXPECT_TRUE(model->entries({2026, 3, 12}).isEmpty()) << "reloaded after the change";
    // Read as a property, a missing message is an empty string.
    EXPECT_EQ(model->property("persistenceErrorMessage").toString(), QString());
}

TEST(CalendarEdits, ASavedScheduleIsShownAndFoundAtOnce)
{
    CalendarViewModelFixture fixture;
    auto model = fixture.make();
    const ClassSchedule schedule = calendarEditMondayClass();
    ASSERT_TRUE(model->saveClassSchedule(schedule));
    EXPECT_EQ(model->schedule(schedule.id), schedule);
    // No reload() is called here: saving refreshes the entries by itself.
    ASSERT_EQ(model->entries({2026, 3, 9}).size(), 1);
    EXPECT_TRUE(model->deleteClassSchedule(schedule.id));
    EXPECT_FALSE(model->schedule(schedule.id));
}

TEST(CalendarEdits, ANewExamTakesThePlanDefaultsMidnightInTheViewModelsZoneAndTheScopesScheduler)
{
    // A zone other than the fixture's default, so that the exam's midnight can be told apart from
    // one in Berlin or UTC.
    CalendarViewModelFixture fixture("2026-03-10T09:30:00Z", "America/New_York");
    const Folder folder = fixture.addFolder(QStringLiteral("Languages"));
    const Deck deck = fixture.addDeck(QStringLiteral("Latin"), folder.id, SchedulerDescriptor::sm2v1());
    const Folder empty = fixture.addFolder(QStringLiteral("Empty"));
    auto model = fixture.make();

    model->saveExam(LocalDate{2026, 5, 4}, deck.id);
    const std::optional<DeckStudyPlan> plan = fixture.plans->stored.plan(StudyPlanScope::deck(deck.id));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->schemaVersion, 1);
    EXPECT_FALSE(plan->id.isNull());
    EXPECT_FALSE(plan->title);
    EXPECT_TRUE(plan->isEnabled);
    // Midnight on 4 May in New York is 04:00 UTC, as daylight saving time puts the city four hours
    // behind.
    EXPECT_EQ(plan->examDate, QDateTime::fromString(QStringLiteral("2026-05-04T04:00:00Z"), Qt::ISODate));
    EXPECT_EQ(plan->timezoneID, QStringLiteral("America/New_York"));
    EXPECT_DOUBLE_EQ(plan->targetRetention, 0.9);
    EXPECT_EQ(plan->maximumNewCardsPerDay, 20);
    EXPECT_EQ(plan->maximumReviewsPerDay, 200);
    EXPECT_TRUE(plan->restDays.empty());
    EXPECT_EQ(plan->scheduler, SchedulerDescriptor::sm2v1());
    // Read back in the same zone, the stored instant is the day that was asked for.
    EXPECT_EQ(model->examDate(deck.id), (LocalDate{2026, 5, 4}));

    // A folder takes the scheduler of its first deck; one without decks of its own takes FSRS 6.
    model->saveExam(LocalDate{2026, 5, 5}, StudyPlanScope::folder(folder.id), QStringLiteral("Orals"));
    EXPECT_EQ(fixture.plans->stored.plan(StudyPlanScope::folder(folder.id))->scheduler, SchedulerDescriptor::sm2v1());
    EXPECT_EQ(fixture.plans->stored.plan(StudyPlanScope::folder(folder.id))->title, QStringLiteral("Orals"));
    model->saveExam(LocalDate{2026, 5, 6}, StudyPlanScope::folder(empty.id), std::nullopt);
    EXPECT_EQ(fixture.plans->stored.plan(StudyPlanScope::folder(empty.id))->scheduler, SchedulerDescriptor::fsrs6());

    // A deck or folder that no longer exists gets nothing, and no message.
    const int saves = fixture.plans->saves;
    // Random ids stand for a scope that has been deleted. Both overloads are tried, the one taking
    // a scope and the one taking a deck id.
    model->saveExam(LocalDate{2026, 5, 6}, StudyPlanScope::folder(QUuid::createUuid()), std::nullopt);
    model->saveExam(LocalDate{2026, 5, 6}, QUuid::createUuid());
    EXPECT_EQ(fixture.plans->saves, saves);
    EXPECT_FALSE(model->persistenceErrorMessage());
}

TEST(CalendarEdits, SavingTheExamOfAPlannedScopeMovesItInThePlansZoneAndRenamesItInOneSave)
{
    CalendarViewModelFixture fixture;
    const Deck deck = fixture.addDeck(QStringLiteral("Biology"));
    const StudyPlanScope scope = StudyPlanScope::deck(deck.id);
    // The plan's own zone, not the view model's, keeps the time of day.
    const DeckStudyPlan before =
        fixture.addPlan(scope, {2026, 4, 20}, LocalTime(14, 30), QStringLiteral("Asia/Tokyo"));
    auto model = fixture.make();

    // 14:30 in Tokyo is 05:30 UTC, nine hours earlier. The expected plan starts as a copy of the
    // old one, so a change to another field would fail the comparison too.
    model->saveExam(LocalDate{2026, 4, 27}, scope, QStringLiteral("  \n"));
    DeckStudyPlan expected = before;
    expected.examDate = QDateTime::fromString(QStringLiteral("2026-04-27T05:30:00Z"), Qt::ISODate);
    EXPECT_EQ(fixture.plans->stored.plan(scope), expected) << "a blank title keeps the old one";

    const int saves = fixture.plans->saves;
    // The title is trimmed, and one save carries both the new day and the new title.
    model->saveExam(LocalDate{2026, 4, 28}, scope, QStringLiteral("  Midterm "));
    EXPECT_EQ(fixture.plans->saves, saves + 1);
    expected.examDate = QDateTime::fromString(QStringLiteral("2026-04-28T05:30:00Z"), Qt::ISODate);
    expected.title = QStringLiteral("Midterm");
    EXPECT_EQ(fixture.plans->stored.plan(scope), expected);
}

TEST(CalendarEdits, AFailedExamSaveTellsOfTheFailureAndLeavesThePlanWhole)
{
    // Saved as a move and then a rename, a failed move followed by a stored rename would clear the
    // message while the exam stayed on its old day.
    CalendarViewModelFixture fixture;
    const Deck deck = fixture.addDeck(QStringLiteral("Biology"));
    const StudyPlanScope scope = StudyPlanScope::deck(deck.id);
    const DeckStudyPlan before = fixture.addPlan(scope, {2026, 4, 20}, LocalTime(9, 0));
    auto model = fixture.make();

    // Just one save is made to fail. A second save after it would go through, and would show as a
    // changed plan or a cleared message.
    fixture.plans->failingSaves = 1;
    model->saveExam(LocalDate{2026, 4, 27}, scope, QStringLiteral("Midterm"));
    EXPECT_EQ(model->persistenceErrorMessage(), kCalendarFailure);
    EXPECT_EQ(fixture.plans->stored.plan(scope), before);
    EXPECT_EQ(fixture.plans->saves, 1);
}

TEST(CalendarEdits, PlanChangesWithoutAPlanDoNothingAndLimitsAreNormalised)
{
    CalendarViewModelFixture fixture;
    const Deck deck = fixture.addDeck(QStringLiteral("Biology"));
    const StudyPlanScope scope = StudyPlanScope::deck(deck.id);
    auto model = fixture.make();
    // There is no plan for this scope yet. None of these calls may create one, and the call that
    // returns a result answers false.
    model->moveExam(LocalDate{2026, 4, 1}, scope);
    model->renameExam(QStringLiteral("Finals"), scope);
    model->setExamPlanEnabled(false, scope);
    model->setExamPlanLimits(5, 5, scope);
    EXPECT_FALSE(model->saveExamChanges(CalendarExamChanges{QStringLiteral("x"), {2026, 4, 1}}, scope));
    EXPECT_EQ(fixture.plans->saves, 0);
    EXPECT_FALSE(model->examDate(scope));

    fixture.addPlan(scope, {2026, 4, 20}, LocalTime(9, 0));
    // The lower bounds differ: new cards may go down to 0, so -3 becomes 0, while at least one
    // review a day stays, so 0 becomes 1.
    model->setExamPlanLimits(-3, 0, scope);
    EXPECT_EQ(fixture.plans->stored.plan(scope)->maximumNewCardsPerDay, 0);
    EXPECT_EQ(fixture.plans->stored.plan(scope)->maximumReviewsPerDay, 1);
    model->setExamPlanEnabled(false, scope);
    EXPECT_FALSE(fixture.plans->stored.plan(scope)->isEnabled);
    model->renameExam(QStringLiteral(" Oral "), scope);
    EXPECT_EQ(fixture.plans->stored.plan(scope)->title, QStringLiteral("Oral"));

    model->deleteExamPlan(scope);
    EXPECT_FALSE(fixture.plans->stored.plan(scope));
    // The plan is already gone, yet the deletion still reaches the store and can fail there. The
    // next attempt finds the store working and clears the message.
    fixture.plans->failingSaves = 1;
    model->deleteExamPlan(scope);
    EXPECT_EQ(model->persistenceErrorMessage(), kCalendarFailure);
    model->deleteExamPlan(scope);
    EXPECT_FALSE(model->persistenceErrorMessage()) << "no plan to delete is a success";
}

TEST(CalendarEdits, TheExamEditorsChangesGoToThePlanInOneSave)
{
    CalendarViewModelFixture fixture;
    const Folder folder = fixture.addFolder(QStringLiteral("Physics"));
    const StudyPlanScope scope = StudyPlanScope::folder(folder.id);
    DeckStudyPlan expected = fixture.addPlan(scope, {2026, 4, 20}, LocalTime(8, 15));
    auto model = fixture.make();

    const int saves = fixture.plans->saves;
    // A blank title removes the title here, whereas saveExam() keeps the old one. The limits are
    // raised to their lower bounds as elsewhere: -1 becomes 0 and 0 becomes 1.
    EXPECT_TRUE(model->saveExamChanges(CalendarExamChanges{QStringLiteral("  "), {2026, 5, 2}, false, -1, 0}, scope));
    EXPECT_EQ(fixture.plans->saves, saves + 1);
    expected.title = std::nullopt;
    // The day changes, and the plan's 08:15 in its own zone stays.
    expected.examDate = LocalDate{2026, 5, 2}.instant(LocalTime(8, 15), QTimeZone("Europe/Berlin"));
    expected.isEnabled = false;
    expected.maximumNewCardsPerDay = 0;
    expected.maximumReviewsPerDay = 1;
    EXPECT_EQ(fixture.plans->stored.plan(scope), expected);

    // Through QML, by the exam's scope text; the calendar shows the moved exam.
    const QString scopeText = QStringLiteral("folder:") + folder.id.toString(QUuid::WithoutBraces).toUpper();
    // The first call fails and must leave the plan whole; the same arguments then succeed, as one
    // failure was asked for.
    fixture.plans->failingSaves = 1;
    EXPECT_FALSE(model->saveExamChanges(scopeText, QStringLiteral("Finals"), QStringLiteral("2026-03-20"), true, 30, 300));
    EXPECT_EQ(model->persistenceErrorMessage(), kCalendarFailure);
    EXPECT_EQ(fixture.plans->stored.plan(scope), expected);
    EXPECT_TRUE(model->saveExamChanges(scopeText, QStringLiteral("Finals"), QStringLiteral("2026-03-20"), true, 30, 300));
    EXPECT_FALSE(model->persistenceErrorMessage());
    EXPECT_EQ(model->examDateOf(scopeText), QStringLiteral("2026-03-20"));
    const QList<CalendarEntry> entries = model->entries({2026, 3, 20});
    // The entry appears on its new day without a reload(), under an id that is the scope text with
    // "exam:" in front.
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().title(), QStringLiteral("Finals"));
    EXPECT_EQ(entries.first().id(), QStringLiteral("exam:") + scopeText);
}

TEST(CalendarEdits, DraggingAClassMeetingReschedulesItWithoutTimesAndBackDropsTheException)
{
    CalendarViewModelFixture fixture;
    const ClassSchedule schedule = calendarEditMondayClass();
    fixture.calendar->stored.saveClassSchedule(schedule);
    auto model = fixture.make();
    model->reload();
    // The id ends with the day the pattern gives the meeting, not the day it is shown on, so one
    // id finds the meeting through each of the moves below.
    const QString meetingID = QStringLiteral("class:") + schedule.id.toString(QUuid::WithoutBraces).toUpper() +
                              QStringLiteral(":2026-03-09");
    const std::optional<CalendarEntry> meeting = model->entry(meetingID);
    ASSERT_TRUE(meeting);

    model->moveEntry(meetingID, QStringLiteral("2026-03-11"));
    const QList<ClassScheduleException> moved = fixture.calendar->stored.scheduleExceptions({2026, 3, 1}, {2026, 3, 31});
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved.first().scheduleID, schedule.id);
    EXPECT_EQ(moved.first().originalDate, (LocalDate{2026, 3, 9}));
    // The two empty fields mean that no new times are stored, so the move replaces the day alone.
    EXPECT_EQ(moved.first().kind,
              ClassScheduleException::Kind(ClassScheduleException::Rescheduled{LocalDate{2026, 3, 11}, {}, {}}));
    ASSERT_EQ(model->entries({2026, 3, 11}).size(), 1);
    EXPECT_EQ(model->entries({2026, 3, 11}).first().id(), meetingID) << "it keeps its place in the pattern";

    // Onto the day it already shows: nothing.
    const int writes = fixture.calendar->writes;
    model->moveEntry(meetingID, QStringLiteral("2026-03-11"));
    EXPECT_EQ(fixture.calendar->writes, writes);

    // Cancelling the moved meeting turns its exception into a cancellation under the same id.
    model->cancelOccurrence(meetingID);
    const QList<ClassScheduleException> cancelled =
        fixture.calendar->stored.scheduleExceptions({2026, 3, 1}, {2026, 3, 31});
    // Still one exception for this meeting: the cancellation has replaced the move and was not
    // added beside it.
    ASSERT_EQ(cancelled.size(), 1);
    EXPECT_EQ(cancelled.first().id, moved.first().id);
    EXPECT_EQ(cancelled.first().kind, ClassScheduleException::Kind(ClassScheduleException::Cancelled{}));
    const int afterCancel = fixture.calendar->writes;
    model->cancelOccurrence(meetingID);
    EXPECT_EQ(fixture.calendar->writes, afterCancel) << "already cancelled";

    // Back to its own day: the exception goes.
    model->moveEntry(*model->entry(meetingID), LocalDate{2026, 3, 12});
    // A cancelled meeting can still be found by its id, so it could be moved to 12 March first.
    // Going back to 9 March without other times leaves nothing that differs from the pattern, so
    // the exception is removed and not rewritten. The entry is looked up again because the one
    // used before still carries the earlier day.
    model->changeOccurrence(*model->entry(meetingID)->classOccurrence(), LocalDate{2026, 3, 9});
    EXPECT_TRUE(fixture.calendar->stored.scheduleExceptions({2026, 3, 1}, {2026, 3, 31}).isEmpty());
    const int restored = fixture.calendar->writes;
    // Restoring a meeting that has no exception, or moving it to the day it already has, must not
    // write.
    model->restoreOccurrence(meetingID);
    model->changeOccurrence(*model->entry(meetingID)->classOccurrence(), LocalDate{2026, 3, 9});
    EXPECT_EQ(fixture.calendar->writes, restored) << "no exception left to drop";
}

TEST(CalendarEdits, DraggingAPersonalEventOrAnExamMovesItsDayOnly)
{
    CalendarViewModelFixture fixture;
    const PersonalCalendarEvent event = calendarEditEvent(QStringLiteral("Essay due"), {2026, 3, 12}, LocalTime(17, 45));
    fixture.calendar->stored.savePersonalEvent(event);
    const Deck deck = fixture.addDeck(QStringLiteral("History"));
    const DeckStudyPlan plan = fixture.addPlan(StudyPlanScope::deck(deck.id), {2026, 3, 20}, LocalTime(10, 0));
    auto model = fixture.make();
    model->reload();

    const QString eventID = QStringLiteral("event:") + event.id.toString(QUuid::WithoutBraces).toUpper();
    model->moveEntry(eventID, QStringLiteral("2026-03-14"));
    PersonalCalendarEvent expected = event;
    expected.date = LocalDate{2026, 3, 14};
    const LocalDate march1{2026, 3, 1};
    const LocalDate march31{2026, 3, 31};
    // Compared as a whole event, so the 17:45 and the title must have survived the move.
    EXPECT_EQ(fixture.calendar->stored.personalEvents(march1, march31), QList{expected});

    const QString examID = QStringLiteral("exam:deck:") + deck.id.toString(QUuid::WithoutBraces).toUpper();
    ASSERT_TRUE(model->entry(examID));
    model->moveEntry(examID, QStringLiteral("2026-03-25"));
    // The exam keeps its 10:00 in Berlin, which on 25 March is 09:00 UTC, a few days before the
    // clocks change.
    const QDateTime movedExam = LocalDate{2026, 3, 25}.instant(LocalTime(10, 0), QTimeZone("Europe/Berlin"));
    EXPECT_EQ(fixture.plans->stored.plan(plan.scope)->examDate, movedExam);
    // The exam's id is built from its deck and not from its date, so the same text finds it after
    // the move.
    EXPECT_TRUE(model->entry(examID));
    EXPECT_EQ(model->entry(examID)->date(), (LocalDate{2026, 3, 25}));

    // Texts that name no entry or day change nothing.
    const int writes = fixture.calendar->writes;
    // The first text has a valid day and an unknown entry, the second a known entry and a day not
    // written as year-month-day. Either one stops the move before the store.
    model->moveEntry(QStringLiteral("event:nothing"), QStringLiteral("2026-03-14"));
    model->moveEntry(eventID, QStringLiteral("14 March"));
    EXPECT_EQ(fixture.calendar->writes, writes);
}

// December 9999's grid ends on 10000-01-02: a day past the last storable one takes no change, as
// its five-digit year could be written and never read back.
TEST(CalendarEdits, NothingIsPutOnADayPastTheLastStorableOne)
{
    // The clock stands in December 9999, so the month shown contains the entries and its grid runs
    // on into the year 10000.
    CalendarViewModelFixture fixture("9999-12-10T09:30:00Z");
    const PersonalCalendarEvent event = calendarEditEvent(QStringLiteral("Essay due"), {9999, 12, 30});
    fixture.calendar->stored.savePersonalEvent(event);
    const Deck deck = fixture.addDeck(QStringLiteral("History"));
    (void)fixture.addPlan(StudyPlanScope::deck(deck.id), {9999, 12, 20}, LocalTime(10, 0));
    ClassSchedule schedule = calendarEditMondayClass();
    // Extended to the last storable day, so that the class still meets on Monday, 27 December
    // 9999.
    schedule.endDate = LocalDate{9999, 12, 31};
    fixture.calendar->stored.saveClassSchedule(schedule);
    auto model = fixture.make();
    model->reload();
    const QString eventID = QStringLiteral("event:") + event.id.toString(QUuid::WithoutBraces).toUpper();
    const QString examID = QStringLiteral("exam:deck:") + deck.id.toString(QUuid::WithoutBraces).toUpper();
    const QString meetingID = QStringLiteral("class:") + schedule.id.toString(QUuid::WithoutBraces).toUpper()
                              + QStringLiteral(":9999-12-27");
    // These three must exist, or the moves below would have no entry to work on and the test would
    // prove nothing about the limit.
    ASSERT_TRUE(model->entry(eventID));
    ASSERT_TRUE(model->entry(examID));
    ASSERT_TRUE(model->entry(meetingID));
    const int writes = fixture.calendar->writes;
    const int planSaves = fixture.plans->saves;

    // Each kind of entry has its own way to the store: an event's date, an exam's plan and a
    // meeting's exception. None of them may accept 2 January 10000.
    for (const QString &id : {eventID, examID, meetingID})
        model->moveEntry(*model->entry(id), LocalDate{10000, 1, 2});
    PersonalCalendarEvent later = calendarEditEvent(QStringLiteral("New year"), {10000, 1, 1});
    EXPECT_FALSE(model->savePersonalEvent(later));
    // A schedule is refused for its end date alone, though it starts in 2026 and nearly all of its
    // meetings could be stored.
    ClassSchedule longer = schedule;
    longer.endDate = LocalDate{10000, 1, 2};
    EXPECT_FALSE(model->saveClassSchedule(longer));
    EXPECT_EQ(fixture.calendar->writes, writes);
    EXPECT_EQ(fixture.plans->saves, planSaves);

    // The last storable day still takes them.
    model->moveEntry(eventID, QStringLiteral("9999-12-31"));
    // The limit is inclusive: the same event that was refused for January moves from 30 to 31
    // December.
    EXPECT_EQ(fixture.calendar->stored.personalEvents({9999, 12, 31}, {9999, 12, 31}).size(), 1);
}

} // namespace
} // namespace tavrel
