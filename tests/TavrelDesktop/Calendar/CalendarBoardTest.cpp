// The boards' day rows, the week board's columns and the drop of an entry on a day.

#include "Calendar/CalendarDayListModel.h"
#include "Calendar/CalendarDrop.h"
#include "Calendar/CalendarMenu.h"
#include "Calendar/CalendarScreenActions.h"
#include "Calendar/CalendarWeekColumns.h"

#include "CalendarScreenFixture.h"
#include "Foundation/Uuid.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

namespace tavrel {
namespace {

using calendar_testing::calendarScreenClass;
using calendar_testing::calendarTestMark;
using calendar_testing::CalendarScreenFixture;
using Mode = CalendarViewModel::Mode;

// Looks a day up by its ISO text and hands back that day's row. EXPECT_GE does not stop the test,
// so a day the model does not show is reported by date and the call goes on with row 0; the checks
// that follow then read the first day's values. The model must hold at least one row, because at()
// does not accept an index past the end.
const CalendarDayRow &boardTestRow(const CalendarDayListModel &model, const LocalDate &day)
{
    const int index = model.indexOf(day.isoString());
    EXPECT_GE(index, 0) << day.isoString().toStdString();
    // indexOf gives a negative number for a day it cannot find, and at(-1) would abort the whole
    // run instead of failing one test.
    return model.rows().at(std::max(0, index));
}

// Fills the store first, then starts the fixture and attaches the model, so the first set of rows
// already carries the reviews and marks. The counts sit on the edges of the rules under test: 9
// and 10, then 19 and 20 for the heat, and three, four and ten entries for the chips.
TEST(CalendarBoard, MonthRowsCarryHeatTodaySelectionDimmingStreakAndChips)
{
    // Tuesday 10 March 2026 in Berlin.
    CalendarScreenFixture fixture;
    fixture.addReviews({2026, 3, 2}, 9);
    fixture.addReviews({2026, 3, 3}, 10);
    fixture.addReviews({2026, 3, 4}, 19);
    fixture.addReviews({2026, 3, 5}, 20);
    // Reviews on 9 and 10 March with none on the 8th make a streak of two days that reaches today.
    // The 5th has reviews too, but the gap from the 6th to the 8th cuts it off.
    fixture.addReviews({2026, 3, 9}, 1);
    fixture.addReviews({2026, 3, 10}, 2);
    // Four marks are one more than the three chips a day shows, so the 12th reads "+1 more". The
    // ten on the 13th leave 10 - 3 = 7 over, and the three on the 16th fit exactly and give no
    // overflow text.
    for (int n = 0; n < 4; ++n)
        fixture.addMark(calendarTestMark(QStringLiteral("Mark %1").arg(n), {2026, 3, 12}));
    for (int n = 0; n < 10; ++n)
        fixture.addMark(calendarTestMark(QStringLiteral("Task %1").arg(n), {2026, 3, 13}));
    for (int n = 0; n < 3; ++n)
        fixture.addMark(calendarTestMark(QStringLiteral("Note %1").arg(n), {2026, 3, 16}));
    fixture.start();
    CalendarDayListModel model;
    model.setCalendar(fixture.calendarModel.get());

    // Six rows of a March that starts on a Sunday, Monday first, 23-28 February dimmed.
    ASSERT_EQ(model.rowCount(), 42);
    // The parentheses around the braced date are needed: the preprocessor does not treat braces as
    // grouping and would split the macro's arguments at the commas inside them.
    EXPECT_EQ(model.rows().first().date, (LocalDate{2026, 2, 23}));
    // Indexes 0 to 5 are 23 to 28 February, 6 to 36 are the 31 days of March, and 37 to 41 are 1
    // to 5 April: 6 + 31 + 5 = 42.
    for (int index = 0; index < 42; ++index)
        EXPECT_EQ(model.rows().at(index).isDimmed, index < 6 || index >= 37) << index;

    struct HeatCase {
        LocalDate day;
        const char *heat;
        bool isHigh;
    };
    // Each element names its type because a range-for over a braced list has to deduce one element
    // type, which bare nested braces would not give. The cases fix the bounds from both sides: no
    // reviews is none, 9 is still low, 10 and 19 are medium, and 20 is high and the one case with
    // the high flag.
    for (const HeatCase &row : {HeatCase{{2026, 3, 1}, "none", false}, HeatCase{{2026, 3, 2}, "low", false},
                                HeatCase{{2026, 3, 3}, "medium", false}, HeatCase{{2026, 3, 4}, "medium", false},
                                HeatCase{{2026, 3, 5}, "high", true}}) {
        SCOPED_TRACE(row.day.isoString().toStdString());
        const QModelIndex index = model.index(model.indexOf(row.day.isoString()));
        EXPECT_EQ(model.data(index, CalendarDayListModel::HeatRole).toString(), QLatin1String(row.heat));
        EXPECT_EQ(model.data(index, CalendarDayListModel::IsHeatHighRole).toBool(), row.isHigh);
    }
    const QModelIndex fifth = model.index(model.indexOf(QStringLiteral("2026-03-05")));
    EXPECT_EQ(model.data(fifth, CalendarDayListModel::ReviewHelpTextRole).toString(), QStringLiteral("20 cards reviewed"));
    EXPECT_EQ(model.data(fifth, CalendarDayListModel::DayNumberRole).toInt(), 5);

    const CalendarDayRow &today = boardTestRow(model, {2026, 3, 10});
    EXPECT_TRUE(today.isToday);
    EXPECT_TRUE(today.isSelected);
    EXPECT_TRUE(today.isInStreak);
    EXPECT_TRUE(boardTestRow(model, {2026, 3, 9}).isInStreak);
    // The 8th has no reviews, so the streak that runs back from today ends at the 9th.
    EXPECT_FALSE(boardTestRow(model, {2026, 3, 8}).isInStreak);

    struct OverflowCase {
        LocalDate day;
        int chips;
        const char *overflow;
    };
    // The 17th has no entries at all and shows that an empty day gives an empty chip list and an
    // empty overflow text, not "+0 more".
    for (const OverflowCase &row : {OverflowCase{{2026, 3, 16}, 3, ""}, OverflowCase{{2026, 3, 12}, 3, "+1 more"},
                                    OverflowCase{{2026, 3, 13}, 3, "+7 more"}, OverflowCase{{2026, 3, 17}, 0, ""}}) {
        SCOPED_TRACE(row.day.isoString().toStdString());
        const QModelIndex index = model.index(model.indexOf(row.day.isoString()));
        EXPECT_EQ(model.data(index, CalendarDayListModel::ChipsRole).toList().size(), row.chips);
        EXPECT_EQ(model.data(index, CalendarDayListModel::OverflowTextRole).toString(), QLatin1String(row.overflow));
    }
    // The limit of three applies to the chips alone; the row still carries the day's ten entries.
    EXPECT_EQ(boardTestRow(model, {2026, 3, 13}).entries.size(), 10);
    // The days with reviews are the 2nd, 3rd, 4th, 5th, 9th and 10th. The 12th, 13th and 16th have
    // marks but no reviews and do not count as active.
    EXPECT_EQ(fixture.calendarModel->cachedActiveDaysInPeriod(), 6);
}

TEST(CalendarBoard, ASelectionChangesOnlyTheTwoDaysItConcerns)
{
    CalendarScreenFixture fixture;
    fixture.start();
    CalendarDayListModel model;
    model.setCalendar(fixture.calendarModel.get());
    // The spies are made after setCalendar, so the signals from the first filling of the rows are
    // not counted.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // Today, the 10th, is selected after the start. Choosing the 12th therefore touches two rows,
    // the one that loses the selection and the one that gains it, and each gets its own
    // dataChanged. A reset would make the views rebuild their cells.
    fixture.calendarModel->select(LocalDate{2026, 3, 12});
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(changed.count(), 2);
    QList<int> rows;
    for (const QList<QVariant> &arguments : changed)
        rows.append(arguments.at(0).toModelIndex().row());
    // The order counts as well: with 23 February at row 0, the 10th is row 15 and the 12th is row
    // 17, and the lower row is told first.
    EXPECT_EQ(rows, (QList<int>{model.indexOf(QStringLiteral("2026-03-10")), model.indexOf(QStringLiteral("2026-03-12"))}));
    EXPECT_TRUE(boardTestRow(model, {2026, 3, 12}).isSelected);
    EXPECT_FALSE(boardTestRow(model, {2026, 3, 10}).isSelected);
}

TEST(CalendarBoard, AChangedDayTellsOnlyTheRolesWhoseValuesChanged)
{
    CalendarScreenFixture fixture;
    fixture.addMark(calendarTestMark(QStringLiteral("Essay"), {2026, 3, 12}));
    fixture.start();
    CalendarDayListModel model;
    model.setCalendar(fixture.calendarModel.get());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    using Roles = QList<int>;
    // Reduces a dataChanged signal to its first row and its sorted roles. Sorting makes the order
    // in which the model lists the roles irrelevant, but the expected lists are compared as they
    // stand and so must be written in ascending role value.
    const auto rolesOf = [&](const QList<QVariant> &arguments) {
        Roles roles = arguments.at(2).value<Roles>();
        std::sort(roles.begin(), roles.end());
        return std::pair(arguments.at(0).toModelIndex().row(), roles);
    };

    // Reviews on one day: its count, help text and heat; nothing of its chips.
    fixture.addReviews({2026, 3, 3}, 12);
    // Twelve reviews take the 3rd from none to medium heat. IsHeatHighRole is expected together
    // with HeatRole although 12 is below the high level. The 3rd lies outside a streak that
    // reaches today, so no streak role is told.
    fixture.calendarModel->reload();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(rolesOf(changed.at(0)),
              std::pair(model.indexOf(QStringLiteral("2026-03-03")),
                        Roles{CalendarDayListModel::ReviewCountRole, CalendarDayListModel::HeatRole,
                              CalendarDayListModel::IsHeatHighRole, CalendarDayListModel::ReviewHelpTextRole}));

    // A second entry on a day: its chips and entries; then a fourth: also the overflow.
    changed.clear();
    fixture.addMark(calendarTestMark(QStringLiteral("Lab"), {2026, 3, 12}));
    fixture.calendarModel->reload();
    ASSERT_EQ(changed.count(), 1);
    // The list is compared exactly: going from one entry to two adds a chip, while the overflow
    // text stays empty and must not be told.
    EXPECT_EQ(rolesOf(changed.at(0)).second, (Roles{CalendarDayListModel::ChipsRole, CalendarDayListModel::EntriesRole}));
    fixture.addMark(calendarTestMark(QStringLiteral("Quiz"), {2026, 3, 12}));
    fixture.addMark(calendarTestMark(QStringLiteral("Talk"), {2026, 3, 12}));
    // Two marks were added before a single reload, so the day goes from two entries to four in one
    // step and one signal is expected for it.
    changed.clear();
    fixture.calendarModel->reload();
    ASSERT_EQ(changed.count(), 1);
    // Four entries against three chips turn the overflow text from empty to "+1 more". The date of
    // the row is the same as before, so its role must stay out of the signal.
    const Roles roles = rolesOf(changed.at(0)).second;
    EXPECT_TRUE(roles.contains(CalendarDayListModel::OverflowTextRole));
    EXPECT_TRUE(roles.contains(CalendarDayListModel::EntriesRole));
    EXPECT_FALSE(roles.contains(CalendarDayListModel::DateRole));
    EXPECT_EQ(model.data(model.index(model.indexOf(QStringLiteral("2026-03-12"))), CalendarDayListModel::OverflowTextRole),
              QStringLiteral("+1 more"));

    // A new month: every day's date and number.
    changed.clear();
    // April's grid starts on 30 March in place of 23 February, so each remaining row moves on by
    // 35 days. Its day number changes too: 23 becomes 30, and 1 March becomes 5 April.
    fixture.calendarModel->showNext();
    QList<int> redated;
    for (const QList<QVariant> &arguments : changed) {
        const auto [row, changedRoles] = rolesOf(arguments);
        if (changedRoles.contains(CalendarDayListModel::DateRole) && changedRoles.contains(CalendarDayListModel::DayNumberRole))
            redated.append(row);
    }
    // rowCount is read after the page turn, when April's five weeks leave 35 rows. Rows that were
    // dropped from the end are not expected among the redated ones.
    EXPECT_EQ(redated.size(), model.rowCount());
}

// Selecting a day outside the shown month moves the anchor to that day and rebuilds the grid
// around its month. The day that was dimmed before is then an ordinary day of the new month and
// carries the selection.
TEST(CalendarBoard, MonthsOfFourRowsAndADimmedDayTurnsTheGrid)
{
    CalendarScreenFixture fixture;
    fixture.start();
    CalendarDayListModel model;
    model.setCalendar(fixture.calendarModel.get());

    // A click on a dimmed April day turns the grid to April.
    fixture.calendarModel->select(LocalDate{2026, 4, 2});
    EXPECT_EQ(fixture.calendarModel->anchor(), (LocalDate{2026, 4, 2}));
    // 1 April 2026 is a Wednesday, so its week, and with it the grid, begins on Monday 30 March.
    EXPECT_EQ(model.rows().first().date, (LocalDate{2026, 3, 30}));
    EXPECT_FALSE(boardTestRow(model, {2026, 4, 2}).isDimmed);
    EXPECT_TRUE(boardTestRow(model, {2026, 4, 2}).isSelected);

    // February 2027 starts on a Monday and has 28 days: four rows, nothing dimmed.
    fixture.calendarModel->select(LocalDate{2027, 2, 1});
    // ASSERT stops the test here on a wrong count, since none_of would also hold for an empty
    // list.
    ASSERT_EQ(model.rowCount(), 28);
    EXPECT_TRUE(std::none_of(model.rows().begin(), model.rows().end(), [](const CalendarDayRow &row) { return row.isDimmed; }));
}

TEST(CalendarBoard, MonthRowsRunOnAsBlankRowsSoPagingKeepsTheCells)
{
    CalendarScreenFixture fixture;
    fixture.addMark(calendarTestMark(QStringLiteral("Essay"), {2026, 4, 29}));
    fixture.start();
    CalendarDayListModel model;
    // The tester listens to the model's signals and checks them against its contents on each
    // change; in Fatal mode an inconsistency ends the run. It is attached while the model is still
    // empty so that it also watches the first filling.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Asks for 42 rows in month mode, six weeks of seven days, before there is a calendar, so the
    // rows are padded from the first filling on.
    model.setMonthRowCount(42);
    model.setCalendar(fixture.calendarModel.get());
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // countChanged follows the number of real days, not the number of rows, which is why it can
    // fire while rowCount stays at 42.
    QSignalSpy counted(&model, &CalendarDayListModel::countChanged);
    const auto isBlank = [&model](int row) { return model.data(model.index(row), CalendarDayListModel::IsBlankRole).toBool(); };

    // March 2026 (six weeks), April (five), February 2027 (four), back to March: always 42 rows,
    // the days first and the blank rows after them, holding nothing.
    struct PageCase {
        LocalDate day;
        int days;
    };
    // The first case selects the day that is already selected and changes no count. The next three
    // go 42 to 35, 35 to 28 and 28 to 42, which makes the three countChanged signals checked after
    // the loop.
    for (const PageCase &page : {PageCase{{2026, 3, 10}, 42}, PageCase{{2026, 4, 1}, 35}, PageCase{{2027, 2, 1}, 28},
                                 PageCase{{2026, 3, 1}, 42}}) {
        SCOPED_TRACE(page.day.isoString().toStdString());
        fixture.calendarModel->select(page.day);
        ASSERT_EQ(model.rowCount(), 42);
        // count() and rows() leave the blank rows out, while rowCount() includes them. Code that
        // indexes rows() by a view row must therefore stay below count().
        EXPECT_EQ(model.count(), page.days);
        EXPECT_EQ(model.rows().size(), page.days);
        for (int row = 0; row < 42; ++row)
            EXPECT_EQ(isBlank(row), row >= page.days) << row;
        if (page.days < 42) {
            // With the days first, the first blank row has the index that equals the number of
            // days, for example 35 in April.
            const QModelIndex blank = model.index(page.days);
            EXPECT_EQ(model.data(blank, CalendarDayListModel::DateRole).toString(), QString());
            EXPECT_TRUE(model.data(blank, CalendarDayListModel::ChipsRole).toList().isEmpty());
            EXPECT_EQ(model.data(blank, CalendarDayListModel::OverflowTextRole).toString(), QString());
            EXPECT_FALSE(model.data(blank, CalendarDayListModel::IsSelectedRole).toBool());
        }
    }
    // No insertions or removals across the four pages means that a view can keep its cells and
    // only needs to refresh their data.
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(counted.count(), 3);
    // A blank row that turned a day again carries the day's values.
    fixture.calendarModel->select(LocalDate{2026, 4, 29});
    const QModelIndex essayDay = model.index(model.indexOf(QStringLiteral("2026-04-29")));
    // April's grid starts on 30 March at row 0, so 1 April is row 2 and the 29th is row 2 + 28 =
    // 30. That row was blank while February 2027 was shown.
    EXPECT_EQ(essayDay.row(), 30);
    EXPECT_EQ(model.data(essayDay, CalendarDayListModel::ChipsRole).toList().size(), 1);
    EXPECT_FALSE(isBlank(30));

    // The week and day boards have no blank rows; the month's come back with the month.
    fixture.calendarModel->setMode(Mode::week);
    EXPECT_EQ(model.rowCount(), 7);
    fixture.calendarModel->setMode(Mode::day);
    EXPECT_EQ(model.rowCount(), 1);
    fixture.calendarModel->setMode(Mode::month);
    EXPECT_EQ(model.rowCount(), 42);
    EXPECT_EQ(model.count(), 35);
    // Zero turns the padding off at once, without a reload, and leaves April's 35 days.
    model.setMonthRowCount(0);
    EXPECT_EQ(model.rowCount(), 35);
}

// The title depends on the mode: the week names weekday and day number, the day board adds a comma
// and the month. In both, today's title gets the "Today" prefix, here on Tuesday the 10th, the
// second row of a week that starts on Monday.
TEST(CalendarBoard, WeekAndDayRowsAreTitledAndNeverDimmed)
{
    CalendarScreenFixture fixture;
    fixture.start();
    CalendarDayListModel model;
    model.setCalendar(fixture.calendarModel.get());

    fixture.calendarModel->setMode(Mode::week);
    ASSERT_EQ(model.rowCount(), 7);
    EXPECT_EQ(model.rows().first().date, (LocalDate{2026, 3, 9}));
    EXPECT_EQ(model.rows().at(0).title, QStringLiteral("Monday 9"));
    EXPECT_EQ(model.rows().at(1).title, QStringLiteral("Today · Tuesday 10"));
    EXPECT_TRUE(std::none_of(model.rows().begin(), model.rows().end(), [](const CalendarDayRow &row) { return row.isDimmed; }));

    fixture.calendarModel->setMode(Mode::day);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.rows().first().title, QStringLiteral("Today · Tuesday, 10 March"));
}

// The cases fit a least column width of 260 with gaps of 16. Two columns need 2 * 260 + 16 = 536,
// so 535 still gives one. At 900 three fit, as four would need 1088, and they share 900 - 2 * 16.
// At 1100 four share 1100 - 48, which is 263 each.
TEST(CalendarBoard, WeekColumnsFitAsManyCardsAsTheWidthAllows)
{
    struct ColumnsCase {
        double width;
        bool isDayMode;
        int count;
        double columnWidth;
    };
    // A single week column takes the whole width when there is little of it, but at 535 it stops
    // at 420. Day mode has no such limit and uses the full 900. A width of 0, as before a first
    // layout, still gives one column, so the count is never zero in these cases.
    for (const ColumnsCase &row : {ColumnsCase{200, false, 1, 200}, ColumnsCase{260, false, 1, 260},
                                   ColumnsCase{535, false, 1, 420}, ColumnsCase{536, false, 2, 260},
                                   ColumnsCase{900, false, 3, (900 - 32) / 3.0}, ColumnsCase{1100, false, 4, 263},
                                   ColumnsCase{2000, false, 7, 272}, ColumnsCase{900, true, 1, 900},
                                   ColumnsCase{0, false, 1, 0}}) {
        SCOPED_TRACE(row.width);
        const CalendarWeekColumns columns = calendarWeekColumns(row.width, row.isDayMode);
        EXPECT_EQ(columns.count, row.count);
        EXPECT_DOUBLE_EQ(columns.width, row.columnWidth);
    }
}

// The id is built from the sitting's original date and not from the day it shows on, so the same
// id finds the sitting before a move, after it and after the way back.
QString boardTestSittingID(const ClassSchedule &schedule, const LocalDate &originalDate)
{
    return QStringLiteral("class:%1:%2").arg(uuidUpperText(schedule.id), originalDate.isoString());
}

TEST(CalendarBoard, ASittingDroppedOnAnotherDayMovesAndDroppedBackReturns)
{
    CalendarScreenFixture fixture("2025-03-05T09:00:00Z");
    // 4 March 2025 is a Tuesday, so the weekly class has a sitting there for the test to drag.
    const ClassSchedule statistics = calendarScreenClass(QStringLiteral("Statistics"), {Weekday::tuesday});
    fixture.addClass(statistics);
    fixture.start();
    CalendarViewModel &calendar = *fixture.calendarModel;
    const QString id = boardTestSittingID(statistics, {2025, 3, 4});

    EXPECT_TRUE(handleCalendarEntryDrop(calendar, id, {2025, 3, 6}));
    const std::optional<CalendarEntry> moved = calendar.entry(id);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->date(), (LocalDate{2025, 3, 6}));
    QStringList labels;
    for (const CalendarMenuItem &item : calendarMenuItems(*moved))
        labels.append(item.isDivider ? QStringLiteral("--") : item.label);
    // "Move Back" appears because the sitting now differs from the series; its label names the
    // original day.
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Cancel This Class"), QStringLiteral("Move Back to 2025-03-04"),
                                   QStringLiteral("--"), QStringLiteral("Edit Schedule\u2026"), QStringLiteral("Delete Class")}));

    // On the day it already shows on: nothing saved, nothing reloaded.
    const int writes = fixture.calendar->writes;
    const int reads = fixture.calendar->eventReads;
    EXPECT_TRUE(handleCalendarEntryDrop(calendar, id, {2025, 3, 6}));
    EXPECT_EQ(fixture.calendar->writes, writes);
    EXPECT_EQ(fixture.calendar->eventReads, reads);

    EXPECT_TRUE(handleCalendarEntryDrop(calendar, id, {2025, 3, 4}));
    const std::optional<CalendarEntry> back = calendar.entry(id);
    ASSERT_TRUE(back);
    // Dropping the sitting on its original day makes it scheduled again, rather than leaving it
    // rescheduled to the day it already had. That is also why the menu no longer offers the way
    // back.
    EXPECT_EQ(back->classOccurrence()->status, ClassOccurrence::Status::scheduled);
    EXPECT_EQ(back->date(), (LocalDate{2025, 3, 4}));
    for (const CalendarMenuItem &item : calendarMenuItems(*back))
        EXPECT_NE(item.action, CalendarMenuAction::moveBack);
}

TEST(CalendarBoard, OnlyTheIdOfALoadedEntryIsTakenAndAMarkMovesAsACopyOfItself)
{
    CalendarScreenFixture fixture("2025-03-05T09:00:00Z");
    const PersonalCalendarEvent essay = calendarTestMark(QStringLiteral("Essay"), {2025, 3, 6}, LocalTime(14, 0));
    fixture.addMark(essay);
    fixture.addMark(calendarTestMark(QStringLiteral("Far away"), {2025, 9, 1}));
    fixture.start();
    CalendarViewModel &calendar = *fixture.calendarModel;
    // A copy of the days as shown before the refused drops, later compared by value with what the
    // calendar holds.
    const QList<CalendarDaySnapshot> shown = calendar.snapshots();
    const int writes = fixture.calendar->writes;

    // Text from another program, an unloaded entry's id, nothing at all: refused, nothing changes.
    for (const QString &text : {QStringLiteral("Buy milk"), QStringLiteral("event:") + uuidUpperText(QUuid::createUuid()),
                                QString(), QStringLiteral(" event:") + uuidUpperText(essay.id)}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(calendarDropEntry(calendar, text));
        EXPECT_FALSE(handleCalendarEntryDrop(calendar, text, {2025, 3, 10}));
    }
    EXPECT_EQ(calendar.snapshots(), shown);
    EXPECT_EQ(fixture.calendar->writes, writes);

    const QString id = QStringLiteral("event:") + uuidUpperText(essay.id);
    EXPECT_TRUE(handleCalendarEntryDrop(calendar, id, {2025, 3, 10}));
    // The expected mark is the original with only the date replaced, so the comparison also proves
    // that the id, the 14:00 time, the type and the colour survive the move.
    PersonalCalendarEvent expected = essay;
    expected.date = {2025, 3, 10};
    ASSERT_TRUE(calendar.entry(id));
    EXPECT_EQ(*calendar.entry(id)->personalEvent(), expected);
}

TEST(CalendarBoard, AFailedDropLeavesTheEntryWhereItWas)
{
    CalendarScreenFixture fixture("2025-03-05T09:00:00Z");
    const PersonalCalendarEvent essay = calendarTestMark(QStringLiteral("Essay"), {2025, 3, 6});
    fixture.addMark(essay);
    fixture.start();
    CalendarViewModel &calendar = *fixture.calendarModel;
    const QString id = QStringLiteral("event:") + uuidUpperText(essay.id);

    // Set after the start, so the mark is loaded normally and just the write of the drop fails.
    fixture.calendar->failsWrites = true;
    // True although nothing was saved: the id was recognised and the drop handled. The failure is
    // reported through the calendar's error message instead, and the entry keeps its old day.
    EXPECT_TRUE(handleCalendarEntryDrop(calendar, id, {2025, 3, 10}));
    EXPECT_EQ(calendar.entry(id)->date(), (LocalDate{2025, 3, 6}));
    EXPECT_EQ(calendar.persistenceErrorMessage(),
              QStringLiteral("The calendar change could not be saved. Please try again."));
}

// The arrows on the boards: the selection moves by days, the week board turns with it, and the last
// storable day is as far as it goes.
TEST(CalendarBoard, TheArrowsMoveTheSelectionAndStopAtTheLastStorableDay)
{
    CalendarScreenFixture fixture("2026-03-10T09:30:00Z");
    fixture.start();
    CalendarViewModel &calendar = *fixture.calendarModel;
    CalendarScreenActions actions;
    actions.setCalendarObject(&calendar);

    struct Step {
        Mode mode;
        int days;
        const char *selected;
        const char *firstShown;
    };
    // The steps build on each other, each starting from the day the one before reached: 10 March +
    // 7 is the 17th, + 21 is 7 April, - 2 is Sunday the 5th, + 1 is Monday the 6th, and - 1 is the
    // 5th again. Going from Sunday to Monday is what turns the week board. The rows must keep this
    // order.
    const Step steps[] = {
        {Mode::month, 7, "2026-03-17", "2026-02-23"},
        {Mode::month, 21, "2026-04-07", "2026-03-30"},
        {Mode::week, -2, "2026-04-05", "2026-03-30"},
        {Mode::week, 1, "2026-04-06", "2026-04-06"},
        {Mode::day, -1, "2026-04-05", "2026-04-05"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.selected);
        calendar.setMode(step.mode);
        EXPECT_EQ(actions.moveSelection(step.days), QString::fromLatin1(step.selected));
        EXPECT_EQ(calendar.selectedDay(), *localDateFromText(QString::fromLatin1(step.selected)));
        // first() on an empty list is not allowed, so an empty calendar has to end the test here.
        ASSERT_FALSE(calendar.snapshots().isEmpty());
        EXPECT_EQ(calendar.snapshots().first().date, *localDateFromText(QString::fromLatin1(step.firstShown)));
    }

    calendar.setMode(Mode::day);
    // One day before the end, so the first step still moves and the next two meet the limit. The
    // step of 7 stays on the last day too, and the step back shows that the limit does not hold
    // the selection fast.
    calendar.select(LocalDate{9999, 12, 30});
    EXPECT_EQ(actions.moveSelection(1), QStringLiteral("9999-12-31"));
    EXPECT_EQ(actions.moveSelection(1), QStringLiteral("9999-12-31"));
    EXPECT_EQ(actions.moveSelection(7), QStringLiteral("9999-12-31"));
    EXPECT_EQ(actions.moveSelection(-1), QStringLiteral("9999-12-30"));
}

} // namespace
} // namespace tavrel
