// The chip's presentation of each kind of entry, and the chip menu's items and actions.

#include "Calendar/CalendarChipPresentation.h"
#include "Calendar/CalendarMenu.h"

#include "CalendarScreenFixture.h"
#include "Foundation/Uuid.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

using calendar_testing::calendarScreenClass;
using calendar_testing::calendarTestMark;
using calendar_testing::CalendarScreenFixture;

// Builds an exam marker without a store. The title and the covered deck's name are separate
// because the tooltip treats them differently when they are equal; isEnabled decides between Pause
// and Resume in the menu.
ExamMarker chipTestExam(const QString &title, const QString &coversName, bool isEnabled = true)
{
    ExamMarker exam;
    exam.scope = StudyPlanScope::deck(QUuid::fromString(QStringLiteral("{6B0A2A3C-1111-4C2B-9E1A-000000000001}")));
    exam.title = title;
    exam.coversName = coversName;
    exam.date = {2025, 3, 20};
    exam.isPlanEnabled = isEnabled;
    return exam;
}

// Builds a sitting in a given state. Its original date stays 4 March whatever the status.
ClassOccurrence chipTestSitting(ClassOccurrence::Status status, LocalTime start = LocalTime(9, 0),
                                LocalTime end = LocalTime(10, 30))
{
    ClassOccurrence sitting;
    sitting.scheduleID = QUuid::fromString(QStringLiteral("{6B0A2A3C-2222-4C2B-9E1A-000000000002}"));
    sitting.title = QStringLiteral("Statistics");
    sitting.originalDate = {2025, 3, 4};
    // A rescheduled sitting shows two days after its original date. The two dates have to differ
    // here, as the menu's "Move Back to 2025-03-04" is about the original one.
    sitting.date = status == ClassOccurrence::Status::rescheduled ? LocalDate{2025, 3, 6} : LocalDate{2025, 3, 4};
    sitting.startTime = start;
    sitting.endTime = end;
    sitting.timeZoneIdentifier = QStringLiteral("Europe/Berlin");
    sitting.colorToken = CalendarColorToken::purple;
    sitting.status = status;
    return sitting;
}

// One entry with the chip it should give. In these cases the chip leads with either a time or a
// symbol, so one of leadTime and symbolName is empty in each row.
struct ChipCase {
    const char *name;
    CalendarEntry entry;
    QString leadTime;
    QString symbolName;
    QString helpText;
    QString colorToken;
    bool isCancelled;
};

// A time takes the place of the symbol: the mark at 09:05 has no symbol, while untimed marks get
// one by their type. A cancelled sitting keeps its start in front, but its tooltip says that it is
// cancelled instead of giving the hours.
TEST(CalendarChip, PresentsEachKindWithItsLeadMarkTooltipAndColour)
{
    using S = ClassOccurrence::Status;
    // An exam titled like its deck names it once, "Exam · Anatomy"; with its own title both are
    // given, "Exam · Finals · Anatomy". The exams are red without a colour being set on the
    // marker, whereas marks and sittings use their own colour token.
    const std::vector<ChipCase> cases{
        {"all-day deadline", {calendarTestMark(QStringLiteral("Essay"), {2025, 3, 4}, std::nullopt,
                                                 PersonalCalendarEventType::deadline, CalendarColorToken::orange)},
         {}, QStringLiteral("exclamationmark.circle.fill"), QStringLiteral("Essay · all day"), QStringLiteral("orange"), false},
        {"timed mark", {calendarTestMark(QStringLiteral("Call"), {2025, 3, 4}, LocalTime(9, 5))},
         QStringLiteral("09:05"), {}, QStringLiteral("Call · 09:05"), QStringLiteral("blue"), false},
        {"general mark", {calendarTestMark(QStringLiteral("Read"), {2025, 3, 4})},
         {}, QStringLiteral("bookmark.fill"), QStringLiteral("Read · all day"), QStringLiteral("blue"), false},
        {"milestone", {calendarTestMark(QStringLiteral("Half way"), {2025, 3, 4}, std::nullopt, PersonalCalendarEventType::milestone)},
         {}, QStringLiteral("flag.fill"), QStringLiteral("Half way · all day"), QStringLiteral("blue"), false},
        {"exam named as its deck", {chipTestExam(QStringLiteral("Anatomy"), QStringLiteral("Anatomy"))},
         {}, QStringLiteral("graduationcap.fill"), QStringLiteral("Exam · Anatomy"), QStringLiteral("red"), false},
        {"exam with its own title", {chipTestExam(QStringLiteral("Finals"), QStringLiteral("Anatomy"))},
         {}, QStringLiteral("graduationcap.fill"), QStringLiteral("Exam · Finals · Anatomy"), QStringLiteral("red"), false},
        {"scheduled sitting", {chipTestSitting(S::scheduled)},
         QStringLiteral("09:00"), {}, QStringLiteral("Statistics · 09:00\u201310:30"), QStringLiteral("purple"), false},
        {"rescheduled sitting", {chipTestSitting(S::rescheduled, LocalTime(14, 0), LocalTime(15, 15))},
         QStringLiteral("14:00"), {}, QStringLiteral("Statistics · 14:00\u201315:15"), QStringLiteral("purple"), false},
        {"cancelled sitting", {chipTestSitting(S::cancelled)},
         QStringLiteral("09:00"), {}, QStringLiteral("Statistics · cancelled this week"), QStringLiteral("purple"), true},
    };
    for (const ChipCase &row : cases) {
        SCOPED_TRACE(row.name);
        const CalendarChipPresentation chip = calendarChipPresentation(row.entry);
        // Id and title are compared with the entry itself, so the table holds just what the
        // presentation derives.
        EXPECT_EQ(chip.id, row.entry.id());
        EXPECT_EQ(chip.title, row.entry.title());
        EXPECT_EQ(chip.leadTime, row.leadTime);
        EXPECT_EQ(chip.symbolName, row.symbolName);
        EXPECT_EQ(chip.helpText, row.helpText);
        EXPECT_EQ(chip.colorToken, row.colorToken);
        EXPECT_EQ(chip.isCancelled, row.isCancelled);
    }
}

// Pairs an entry with its menu written as plain text, so that order, dividers and destructive
// items are compared in one go.
struct MenuCase {
    const char *name;
    CalendarEntry entry;
    // Labels in order; "--" for a divider, a leading "!" for a destructive item.
    QStringList items;
};

// Turns a menu into the text form the cases use and checks on the way that an item is either a
// divider without an action or an entry with one. The EXPECTs do not stop the loop, so the full
// list is still returned and compared.
QStringList menuTestLabels(const QList<CalendarMenuItem> &items)
{
    QStringList labels;
    for (const CalendarMenuItem &item : items) {
        if (item.isDivider) {
            EXPECT_EQ(item.action, CalendarMenuAction::none);
            labels.append(QStringLiteral("--"));
        } else {
            EXPECT_NE(item.action, CalendarMenuAction::none) << item.label.toStdString();
            labels.append((item.isDestructive ? QStringLiteral("!") : QString()) + item.label);
        }
    }
    return labels;
}

// The state of a sitting decides its first items: scheduled can be cancelled, moved can also go
// back, and cancelled offers Restore in place of both. A mark has a single item and therefore no
// divider.
TEST(CalendarChip, MenusFollowTheEntrysKindAndState)
{
    using S = ClassOccurrence::Status;
    const std::vector<MenuCase> cases{
        {"exam, plan on", {chipTestExam(QStringLiteral("Finals"), QStringLiteral("Anatomy"))},
         {QStringLiteral("Pause This Plan"), QStringLiteral("--"), QStringLiteral("!Delete Exam")}},
        {"exam, plan paused", {chipTestExam(QStringLiteral("Finals"), QStringLiteral("Anatomy"), false)},
         {QStringLiteral("Resume This Plan"), QStringLiteral("--"), QStringLiteral("!Delete Exam")}},
        {"mark", {calendarTestMark(QStringLiteral("Essay"), {2025, 3, 4})}, {QStringLiteral("!Delete Mark")}},
        {"scheduled sitting", {chipTestSitting(S::scheduled)},
         {QStringLiteral("Cancel This Class"), QStringLiteral("--"), QStringLiteral("Edit Schedule\u2026"),
          QStringLiteral("!Delete Class")}},
        {"sitting moved away from 4 March 2025", {chipTestSitting(S::rescheduled)},
         {QStringLiteral("Cancel This Class"), QStringLiteral("Move Back to 2025-03-04"), QStringLiteral("--"),
          QStringLiteral("Edit Schedule\u2026"), QStringLiteral("!Delete Class")}},
        {"cancelled sitting", {chipTestSitting(S::cancelled)},
         {QStringLiteral("Restore This Class"), QStringLiteral("--"), QStringLiteral("Edit Schedule\u2026"),
          QStringLiteral("!Delete Class")}},
    };
    for (const MenuCase &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(menuTestLabels(calendarMenuItems(row.entry)), row.items);
    }
}

// The first loaded entry of the day whose title is given.
std::optional<CalendarEntry> chipTestEntryTitled(const CalendarViewModel &calendar, const LocalDate &day,
                                                 const QString &title)
{
    // The entry is returned as a copy, so the caller can keep it after a later reload has replaced
    // the calendar's own list.
    for (const CalendarEntry &entry : calendar.entries(day))
        if (entry.title() == title)
            return entry;
    return std::nullopt;
}

// Runs the actions in sequence on one calendar, each building on the state the last one left. The
// entries in hand are copies, so the test fetches them again by id after a change to see the new
// state.
TEST(CalendarChip, MenuActionsChangeTheSittingTheClassAndThePlanAtOnce)
{
    CalendarScreenFixture fixture("2025-03-05T09:00:00Z");
    const ClassSchedule statistics = calendarScreenClass(QStringLiteral("Statistics"), {Weekday::tuesday});
    fixture.addClass(statistics);
    const Deck anatomy = fixture.addDeck(QStringLiteral("Anatomy"));
    fixture.addPlan(StudyPlanScope::deck(anatomy.id), {2025, 3, 20}, LocalTime(9, 0));
    fixture.start();
    CalendarViewModel &calendar = *fixture.calendarModel;
    const LocalDate march4{2025, 3, 4};

    std::optional<CalendarEntry> sitting = chipTestEntryTitled(calendar, march4, QStringLiteral("Statistics"));
    ASSERT_TRUE(sitting);
    int edits = 0;
    // The handler captures sitting by reference and compares with whatever it holds at the time of
    // the call. It must therefore be current whenever editSchedule is expected to reach the
    // handler.
    const auto onEdit = [&](const ClassSchedule &schedule, const ClassOccurrence &from) {
        ++edits;
        EXPECT_EQ(schedule, statistics);
        EXPECT_EQ(from, *sitting->classOccurrence());
    };
    // Edit Schedule changes nothing itself; it passes the stored class and the sitting it was
    // chosen from to the handler.
    performCalendarMenuAction(calendar, *sitting, CalendarMenuAction::editSchedule, onEdit);
    EXPECT_EQ(edits, 1);

    performCalendarMenuAction(calendar, *sitting, CalendarMenuAction::cancelClass, onEdit);
    // The id is built from the original date and so outlives the cancellation. Without this lookup
    // the copy would still say scheduled.
    sitting = calendar.entry(sitting->id());
    ASSERT_TRUE(sitting);
    EXPECT_EQ(sitting->classOccurrence()->status, ClassOccurrence::Status::cancelled);
    EXPECT_EQ(calendarMenuItems(*sitting).first().label, QStringLiteral("Restore This Class"));
    performCalendarMenuAction(calendar, *sitting, CalendarMenuAction::restoreClass, onEdit);
    EXPECT_EQ(calendar.entry(sitting->id())->classOccurrence()->status, ClassOccurrence::Status::scheduled);

    // Pause and Resume swap after the reload, as the menu follows the marker.
    const QString examID = QStringLiteral("exam:deck:") + uuidUpperText(anatomy.id);
    // The exam is looked up anew for each action, because the reload after Pause replaces its
    // marker and the menu is made from the marker.
    performCalendarMenuAction(calendar, *calendar.entry(examID), CalendarMenuAction::pausePlan, onEdit);
    EXPECT_EQ(calendarMenuItems(*calendar.entry(examID)).first().label, QStringLiteral("Resume This Plan"));
    performCalendarMenuAction(calendar, *calendar.entry(examID), CalendarMenuAction::deleteExam, onEdit);
    EXPECT_FALSE(calendar.entry(examID)) << "deleted without confirmation";
    // The exam on the calendar comes from the study plan, so deleting it has to remove the plan
    // from the store as well.
    EXPECT_FALSE(fixture.plans->stored.plan(StudyPlanScope::deck(anatomy.id)));

    // Delete Class removes every week at once; Edit Schedule for a class no longer known does nothing.
    const CalendarEntry lastSitting = *calendar.entry(sitting->id());
    performCalendarMenuAction(calendar, lastSitting, CalendarMenuAction::deleteClass, onEdit);
    // 11 March is the next Tuesday: the deletion takes the series, not just the sitting whose menu
    // was used.
    EXPECT_FALSE(chipTestEntryTitled(calendar, {2025, 3, 11}, QStringLiteral("Statistics")));
    EXPECT_FALSE(calendar.entry(sitting->id()));
    performCalendarMenuAction(calendar, lastSitting, CalendarMenuAction::editSchedule, onEdit);
    // Still 1 from the first edit: the class can no longer be found for the old copy, so the
    // handler is not called.
    EXPECT_EQ(edits, 1);
}

TEST(CalendarChip, AFailingStoreKeepsTheEntryAndReportsTheFailure)
{
    CalendarScreenFixture fixture("2025-03-05T09:00:00Z");
    const PersonalCalendarEvent essay = calendarTestMark(QStringLiteral("Essay"), {2025, 3, 6});
    fixture.addMark(essay);
    fixture.start();
    CalendarViewModel &calendar = *fixture.calendarModel;
    const CalendarEntry entry = *calendar.entry(QStringLiteral("event:") + uuidUpperText(essay.id));

    // Writes fail only from here on, after the mark has been loaded.
    fixture.calendar->failsWrites = true;
    // Deleting a mark does not involve the edit handler, so an empty one is enough here.
    performCalendarMenuAction(calendar, entry, CalendarMenuAction::deleteMark, {});
    // The whole entry is compared, not just its presence, so a half-applied change would show.
    EXPECT_EQ(calendar.entry(entry.id()), entry);
    EXPECT_EQ(calendar.persistenceErrorMessage(),
              QStringLiteral("The calendar change could not be saved. Please try again."));
}

} // namespace
} // namespace tavrel
