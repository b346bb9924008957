/*
 * Checks CalendarViewModel through its public interface: which days each mode shows, how titles
 * and entries read, when it loads and when it signals. Each test builds a CalendarViewModelFixture
 * and makes the model from it. The fixture's default today is Tuesday, 10 March 2026, so the first
 * month grid runs from 23 February to 5 April, and many expected dates follow from that. Loads are
 * observed through the fixture's eventReads count and notifications through SignalCounter. The two
 * are asserted separately, because a mode change can publish new snapshots without reading the
 * store.
 */
#include "ViewModels/Calendar/CalendarViewModel.h"

#include "CalendarViewModelFixture.h"
#include "SignalCounter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <vector>

namespace tavrel {
namespace {

using calendar_testing::calendarTestInstant;
using calendar_testing::CalendarViewModelFixture;
using signal_testing::SignalCounter;
using Mode = CalendarViewModel::Mode;

// The validity range spans all of 2026, so within that year only the weekdays decide on which
// dates a class appears. Each call creates a new id, so a test that looks the schedule up later
// has to keep the returned value.
ClassSchedule calendarViewSchedule(const QString &title, std::set<Weekday> weekdays, LocalTime start, LocalTime end,
                                   const QString &zone = QStringLiteral("Europe/Berlin"))
{
    return ClassSchedule{QUuid::createUuid(), title, std::move(weekdays), start, end, LocalDate{2026, 1, 1},
                         LocalDate{2026, 12, 31}, zone};
}

// Leaving out the time gives an untimed event, which sorts differently from one at 00:00.
PersonalCalendarEvent calendarViewEvent(const QString &title, LocalDate day, std::optional<LocalTime> time = {})
{
    PersonalCalendarEvent event;
    event.id = QUuid::createUuid();
    event.title = title;
    event.date = day;
    event.time = time;
    return event;
}

// The expected first and last days are both inclusive: 23 February to 5 April is 42 days, which
// makes 6 rows of seven. Day mode still counts as one row.
struct CalendarPeriodCase {
    Mode mode;
    LocalDate anchor;
    LocalDate first;
    LocalDate last;
    qsizetype rows;
};

TEST(CalendarViewModel, VisiblePeriodsAreWholeMondayWeeksAndLoadOneSnapshotPerDay)
{
    const std::vector<CalendarPeriodCase> cases{
        // 1 March 2026 is a Sunday: six rows.
        {Mode::month, {2026, 3, 18}, {2026, 2, 23}, {2026, 4, 5}, 6},
        // 1 February 2027 is a Monday and the month has 28 days: exactly four rows.
        {Mode::month, {2027, 2, 14}, {2027, 2, 1}, {2027, 2, 28}, 4},
        // A month starting on a Monday starts its grid on that day.
        {Mode::month, {2026, 6, 30}, {2026, 6, 1}, {2026, 7, 5}, 5},
        // Anchored on a Sunday: the six days before it and the Sunday.
        {Mode::week, {2026, 3, 8}, {2026, 3, 2}, {2026, 3, 8}, 1},
        {Mode::day, {2026, 3, 8}, {2026, 3, 8}, {2026, 3, 8}, 1},
    };
    for (const CalendarPeriodCase &c : cases) {
        // A new model for each case keeps days loaded for an earlier case from serving a later
        // one.
        CalendarViewModelFixture fixture;
        auto model = fixture.make();
        // Day mode takes the selected day as its anchor, and the other modes keep it.
        model->setMode(Mode::day);
        // Selecting in day mode is what puts the anchor on the exact day. In month mode, selecting
        // 18 March with the anchor on 10 March would leave the anchor where it is, because both
        // lie in the same month.
        model->select(c.anchor);
        model->setMode(c.mode);
        ASSERT_EQ(model->anchor(), c.anchor);
        model->reload();
        const auto [first, last] = model->visiblePeriod();
        EXPECT_EQ(first, c.first) << c.anchor.isoString().toStdString();
        EXPECT_EQ(last, c.last) << c.anchor.isoString().toStdString();
        // first() and last() need a non-empty list, so an empty one has to end the test here.
        ASSERT_FALSE(model->snapshots().isEmpty());
        EXPECT_EQ(model->snapshots().first().date, c.first);
        EXPECT_EQ(model->snapshots().last().date, c.last);
        EXPECT_EQ(model->cachedWeeks().size(), c.rows) << c.anchor.isoString().toStdString();
    }
}

TEST(CalendarViewModel, TitlesReadInTheLocaleAndTheViewModelsZone)
{
    // Today is a Monday whose week crosses into the next year, which the week title below depends
    // on.
    CalendarViewModelFixture fixture("2025-12-29T12:00:00Z");
    auto model = fixture.make();
    model->select(LocalDate{2026, 3, 20});
    EXPECT_EQ(model->periodTitle(), QStringLiteral("March 2026"));
    model->showToday();
    model->setMode(Mode::week);
    // The months of the first and last day differ, so the first day names its month too.
    EXPECT_EQ(model->periodTitle(), QStringLiteral("29 Dec \u2013 4 Jan 2026"));
    model->showNext();
    // Both ends lie in January, so the month is named once, after the last day.
    EXPECT_EQ(model->periodTitle(), QStringLiteral("5 \u2013 11 Jan 2026"));
    model->setMode(Mode::day);
    EXPECT_EQ(model->periodTitle(), QStringLiteral("Monday, 5 January"));

    // The template names only the fields wanted; the locale supplies their order and the comma, as
    // in "Monday, 29 December".
    const QString dayTemplate = QStringLiteral("EEEEdMMMM");
    EXPECT_EQ(CalendarViewModel::selectedDayTitle({2025, 12, 29}, model->today(), dayTemplate, fixture.zone),
              QStringLiteral("Today \u00b7 Monday, 29 December"));
    EXPECT_EQ(CalendarViewModel::selectedDayTitle({2025, 12, 30}, model->today(), dayTemplate, fixture.zone),
              QStringLiteral("Tuesday, 30 December"));
}

TEST(CalendarViewModel, ADaysEntriesListExamsThenUntimedEventsThenTimedItemsByMinuteAndTitle)
{
    CalendarViewModelFixture fixture;
    // This has to be a Monday inside the loaded March grid, since the two classes below recur on
    // Mondays only.
    const LocalDate monday{2026, 3, 16};
    const Deck deck = fixture.addDeck(QStringLiteral("Chemistry"));
    // The exam has a time of 9:00 and must still come before the untimed event, so the kind of
    // entry outranks the clock.
    fixture.addPlan(StudyPlanScope::deck(deck.id), monday, LocalTime(9, 0));
    fixture.calendar->stored.savePersonalEvent(calendarViewEvent(QStringLiteral("Beta"), monday, LocalTime(9, 0)));
    fixture.calendar->stored.savePersonalEvent(calendarViewEvent(QStringLiteral("b"), monday));
    fixture.calendar->stored.saveClassSchedule(
        calendarViewSchedule(QStringLiteral("Alpha"), {Weekday::monday}, LocalTime(9, 0), LocalTime(10, 0)));
    fixture.calendar->stored.saveClassSchedule(
        calendarViewSchedule(QStringLiteral("Zulu"), {Weekday::monday}, LocalTime(8, 0), LocalTime(8, 45)));
    auto model = fixture.make();
    model->reload();

    QStringList titles;
    for (const CalendarEntry &entry : model->entries(monday))
        titles.append(entry.title());
    // Zulu leads the timed items because 8:00 is before 9:00. Alpha and Beta share 9:00, so the
    // title decides, although Beta was saved first and one is a class and the other an event.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Finals"), QStringLiteral("b"), QStringLiteral("Zulu"),
                                   QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    const QList<CalendarEntry> entries = model->entries(monday);
    ASSERT_EQ(entries.size(), 5);
    // The id is built from the scope and the deck's UUID in upper case without braces, so it stays
    // the same across reloads.
    EXPECT_EQ(entries[0].id(), QStringLiteral("exam:deck:") + deck.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(entries[0].colorToken(), CalendarColorToken::red);
    // Every listed id must lead back to its own entry, which requires ids to be unique across
    // exams, events and classes.
    for (const CalendarEntry &entry : entries)
        EXPECT_EQ(model->entry(entry.id()), entry) << entry.id().toStdString();
    // Outside the loaded range: nothing, and the selected day's snapshot is an empty one.
    EXPECT_TRUE(model->entries({2026, 5, 1}).isEmpty());
    model->setMode(Mode::week);
    model->select(LocalDate{2026, 5, 1});
    EXPECT_EQ(model->selectedSnapshot().date, (LocalDate{2026, 5, 1}));
    EXPECT_EQ(model->selectedSnapshot().reviewCount, 0);
    EXPECT_FALSE(model->selectedSnapshot().hasEntries());
}

TEST(CalendarViewModel, MonthToWeekOnTheAnchorsWeekIsServedFromTheLoadedMonth)
{
    CalendarViewModelFixture fixture;
    auto model = fixture.make();
    EXPECT_EQ(fixture.calendar->eventReads, 0) << "construction loads no snapshots";
    model->refreshProgress(true, true);
    ASSERT_EQ(fixture.calendar->eventReads, 1);
    // Attached after the first load, so that load's own signal is not counted.
    SignalCounter snapshotsChanged(model.get(), &CalendarViewModel::snapshotsChanged);

    model->setMode(Mode::week);
    EXPECT_EQ(fixture.calendar->eventReads, 1) << "read nothing from the store";
    ASSERT_EQ(model->snapshots().size(), 7);
    EXPECT_EQ(model->snapshots().first().date, (LocalDate{2026, 3, 9}));
    // The visible days shrink from 42 to 7, so listeners are told even though no read took place.
    EXPECT_EQ(snapshotsChanged.count(), 1);
    EXPECT_EQ(model->selectedDay(), (LocalDate{2026, 3, 10})) << "already in the week";
    // The whole month stays answerable.
    EXPECT_EQ(model->selectedSnapshot().date, (LocalDate{2026, 3, 10}));
    model->setMode(Mode::day);
    EXPECT_EQ(fixture.calendar->eventReads, 1);
    EXPECT_EQ(model->snapshots().size(), 1);

    // The grid's last week is still served; the week after it is a new load.
    model->setMode(Mode::week);
    // From the week of 9 March, three steps reach the week of 30 March, the last row of the loaded
    // grid. The fourth step asks for 6 April, one day past it.
    for (int week = 0; week < 3; ++week)
        model->showNext();
    EXPECT_EQ(model->visiblePeriod().second, (LocalDate{2026, 4, 5}));
    EXPECT_EQ(fixture.calendar->eventReads, 1);
    model->showNext();
    EXPECT_EQ(fixture.calendar->eventReads, 2);
}

TEST(CalendarViewModel, SelectingAndStepping)
{
    CalendarViewModelFixture fixture;
    auto model = fixture.make();
    model->refreshProgress(true, true);

    // A grid day of the next month turns the grid to that month.
    model->select(LocalDate{2026, 4, 2});
    EXPECT_EQ(model->anchor(), (LocalDate{2026, 4, 2}));
    EXPECT_EQ(model->visiblePeriod().first, (LocalDate{2026, 3, 30}));
    EXPECT_EQ(model->snapshots().first().date, (LocalDate{2026, 3, 30}));

    // The 15th of the anchor's month, then next month: the selection moves to its first.
    model->select(LocalDate{2026, 4, 15});
    EXPECT_EQ(model->anchor(), (LocalDate{2026, 4, 2})) << "a day of the anchor's month moves nothing";
    model->showNext();
    // Stepping a month keeps the anchor's day number, 2 April to 2 May, while the selection goes
    // to the first of the month.
    EXPECT_EQ(model->anchor(), (LocalDate{2026, 5, 2}));
    EXPECT_EQ(model->selectedDay(), (LocalDate{2026, 5, 1}));

    // In week mode a selection changes the selected day alone.
    model->setMode(Mode::week);
    // Taken after the mode switch, so that only a read caused by the selection itself could change
    // it.
    const int reads = fixture.calendar->eventReads;
    SignalCounter anchorChanged(model.get(), &CalendarViewModel::anchorChanged);
    model->select(LocalDate{2026, 8, 3});
    EXPECT_EQ(model->selectedDay(), (LocalDate{2026, 8, 3}));
    EXPECT_EQ(anchorChanged.count(), 0);
    EXPECT_EQ(fixture.calendar->eventReads, reads);

    // Day mode takes the selected day as its anchor; today comes back with showToday.
    model->setMode(Mode::day);
    EXPECT_EQ(model->anchor(), (LocalDate{2026, 8, 3}));
    model->showPrevious();
    // In day mode the selection steps along with the anchor.
    EXPECT_EQ(model->selectedDay(), (LocalDate{2026, 8, 2}));
    EXPECT_FALSE(model->isTodayInVisiblePeriod());
    model->showToday();
    EXPECT_EQ(model->anchor(), model->today());
    EXPECT_EQ(model->selectedDay(), model->today());
    EXPECT_TRUE(model->isTodayInVisiblePeriod());
}

TEST(CalendarViewModel, PublishedValuesNotifyOnlyWhenTheyChange)
{
    CalendarViewModelFixture fixture;
    auto model = fixture.make();
    SignalCounter mode(model.get(), &CalendarViewModel::modeChanged);
    SignalCounter anchor(model.get(), &CalendarViewModel::anchorChanged);
    SignalCounter selected(model.get(), &CalendarViewModel::selectedDayChanged);
    SignalCounter snapshots(model.get(), &CalendarViewModel::snapshotsChanged);
    SignalCounter streak(model.get(), &CalendarViewModel::streakSpanChanged);
    // The first reload fills the empty snapshots and signals once; the second produces equal
    // values and must stay silent.
    model->reload();
    model->reload();
    model->setMode(Mode::month);
    model->select(model->today());
    EXPECT_EQ(mode.count(), 0);
    EXPECT_EQ(anchor.count(), 0);
    EXPECT_EQ(selected.count(), 0);
    EXPECT_EQ(snapshots.count(), 1);
    EXPECT_EQ(streak.count(), 0);
    // The generic property interface exposes the mode as a name, the anchor as an ISO date and the
    // snapshots as a list, so changing one of these forms breaks whoever binds to it.
    EXPECT_EQ(model->property("mode").toString(), QStringLiteral("month"));
    EXPECT_EQ(model->property("anchor").toString(), QStringLiteral("2026-03-10"));
    EXPECT_EQ(model->property("snapshots").toList().size(), 42);
}

TEST(CalendarViewModel, ActiveDaysAndTheStreakFollowTheReviews)
{
    CalendarViewModelFixture fixture;
    // A review on a grid day of February, two on March days, and today's: a streak of two ending today.
    fixture.progress->recordReview(calendarTestInstant("2026-02-25T10:00:00Z"));
    fixture.progress->recordReview(calendarTestInstant("2026-03-03T10:00:00Z"));
    fixture.progress->recordReview(calendarTestInstant("2026-03-09T10:00:00Z"));
    fixture.progress->recordReview(calendarTestInstant("2026-03-10T08:00:00Z"));
    // Made after the reviews are recorded, because the streak is read below before any reload.
    auto model = fixture.make();
    ASSERT_TRUE(model->streakSpan());
    // 8 March has no review, so the run reaches back only to the 9th and the review on 3 March
    // stays outside it.
    EXPECT_EQ(model->streakSpan()->start, (LocalDate{2026, 3, 9}));
    EXPECT_TRUE(model->isInStreak(LocalDate{2026, 3, 10}));
    EXPECT_FALSE(model->isInStreak(LocalDate{2026, 3, 8}));
    model->reload();
    EXPECT_EQ(model->cachedActiveDaysInPeriod(), 3) << "February's grid days do not count";
    // Week and day count every day they show.
    model->setMode(Mode::week);
    // The week of 9 March holds the reviews of the 9th and 10th; the week before it holds only
    // that of the 3rd.
    EXPECT_EQ(model->cachedActiveDaysInPeriod(), 2);
    model->showPrevious();
    EXPECT_EQ(model->cachedActiveDaysInPeriod(), 1);
    // Stepping back a week moved the selection to Monday, 2 March. Had it stayed on a Tuesday, day
    // mode would show 3 March and count one.
    model->setMode(Mode::day);
    EXPECT_EQ(model->cachedActiveDaysInPeriod(), 0) << "the Monday of that week had no review";
}

TEST(CalendarViewModel, TheRefreshSignalArrivesQueuedAndWaitsWhileTheCalendarIsHidden)
{
    CalendarViewModelFixture fixture;
    auto model = fixture.make();
    model->refreshProgress(false, true);
    EXPECT_EQ(fixture.calendar->eventReads, 0) << "hidden: nothing but the record";
    EXPECT_FALSE(model->refreshGate().isOnScreen);

    fixture.notifier.notifyChange();
    // Queued calls run only when events are processed, so without this the next check would pass
    // even if the hidden calendar did load.
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.calendar->eventReads, 0);
    EXPECT_TRUE(model->refreshGate().hasMissedChange);

    // No reload is forced here; the remembered change alone causes the read, and that read clears
    // it.
    model->refreshProgress(true, false);
    EXPECT_EQ(fixture.calendar->eventReads, 1);
    EXPECT_FALSE(model->refreshGate().hasMissedChange);
    model->refreshProgress(true, false);
    EXPECT_EQ(fixture.calendar->eventReads, 1) << "nothing missed any more";

    fixture.notifier.notifyChange();
    EXPECT_EQ(fixture.calendar->eventReads, 1) << "queued, not run inside the signal";
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.calendar->eventReads, 2);

    // A pending refresh of a view model that is gone does nothing.
    fixture.notifier.notifyChange();
    // The model is destroyed between the notification and its delivery. The fixture outlives it,
    // so the read count can still be checked.
    model.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.calendar->eventReads, 2);
}

TEST(CalendarViewModel, EditorListsAreSortedByCodePointAndReadOnceUntilTheNextReload)
{
    CalendarViewModelFixture fixture;
    fixture.addDeck(QStringLiteral("algebra"));
    fixture.addDeck(QStringLiteral("Zoology"));
    fixture.addFolder(QStringLiteral("biology"));
    fixture.addFolder(QStringLiteral("Art"));
    // Built now but not stored until later, so the first lookup has to miss.
    const ClassSchedule schedule =
        calendarViewSchedule(QStringLiteral("Physics"), {Weekday::tuesday}, LocalTime(9, 0), LocalTime(10, 0));
    auto model = fixture.make();
    // Asks the model again on every call, so it shows whether the list was kept or read anew.
    const auto deckTitles = [&model] {
        QStringList titles;
        for (const auto &option : model->deckOptions())
            titles.append(option.title);
        return titles;
    };
    // Upper-case Z (U+005A) comes before lower-case a (U+0061), the reverse of what a locale-aware
    // sort would give.
    EXPECT_EQ(deckTitles(), (QStringList{QStringLiteral("Zoology"), QStringLiteral("algebra")}));
    ASSERT_EQ(model->folderOptions().size(), 2);
    EXPECT_EQ(model->folderOptions().first().name, QStringLiteral("Art"));
    EXPECT_FALSE(model->schedule(schedule.id));

    fixture.addDeck(QStringLiteral("Music"));
    fixture.calendar->stored.saveClassSchedule(schedule);
    EXPECT_EQ(deckTitles().size(), 2) << "a deck made elsewhere waits for the next reload";
    // The earlier miss holds too: a schedule stored after the list was read is not found until a
    // reload.
    EXPECT_FALSE(model->schedule(schedule.id));
    model->reload();
    EXPECT_EQ(deckTitles(),
              (QStringList{QStringLiteral("Music"), QStringLiteral("Zoology"), QStringLiteral("algebra")}));
    EXPECT_EQ(model->schedule(schedule.id), schedule);
}

} // namespace
} // namespace tavrel
