// The forms behind the calendar's mark, exam and class sheets, over the real calendar view model on
// the in-memory twins.

#include "Calendar/CalendarClassSheetForm.h"
#include "Calendar/CalendarExamSheetForm.h"
#include "Calendar/CalendarMarkSheetForm.h"
#include "Calendar/CalendarTimeZones.h"
#include "Foundation/Uuid.h"

#include "CalendarViewModelFixture.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tavrel;
using tavrel::calendar_testing::CalendarViewModelFixture;

namespace {

// One text for all three forms: the mark, class and exam sheets are each compared with it when
// their store fails.
const QString sheetFormFailureText = QStringLiteral("The calendar change could not be saved. Please try again.");

// Reads the twin's stored data directly and not through the view model, so a test sees what was
// really written. The range of a hundred years covers all the days used here.
QList<PersonalCalendarEvent> sheetFormStoredMarks(CalendarViewModelFixture &fixture)
{
    return fixture.calendar->stored.personalEvents(LocalDate{2000, 1, 1}, LocalDate{2100, 1, 1});
}

// A class that differs from the defaults of a new one in zone, times, colour and weekdays, so a
// form that fell back to a default while editing would be noticed.
ClassSchedule sheetFormClass()
{
    ClassSchedule schedule;
    schedule.id = QUuid::createUuid();
    schedule.title = QStringLiteral("Statistics");
    schedule.weekdays = {Weekday::tuesday, Weekday::thursday};
    schedule.startTime = LocalTime(9, 0);
    schedule.endTime = LocalTime(10, 30);
    schedule.startDate = {2026, 2, 2};
    schedule.endDate = {2026, 6, 30};
    schedule.timeZoneIdentifier = QStringLiteral("America/New_York");
    schedule.colorToken = CalendarColorToken::teal;
    // A deck id that is not in the library of any test, which lets the editing test check that an
    // unknown link survives.
    schedule.deckID = QUuid::createUuid();
    return schedule;
}

} // namespace

TEST(CalendarMarkSheetFormTest, OpensOnTheRequestedDayAllDayAsABlueMarkWithoutLinks)
{
    CalendarViewModelFixture fixture;
    const auto calendar = fixture.make();
    CalendarMarkSheetForm form;
    // The form's clock is replaced before the request is set, so the preset time does not depend
    // on when the test runs. The seconds are dropped: 11:42:30 UTC becomes 12:42 in Berlin.
    form.now = [] { return calendar_testing::calendarTestInstant("2026-03-10T11:42:30Z"); };
    form.setCalendar(calendar.get());
    // The request names the kind of sheet and the day. In all these tests the calendar is set
    // first and the request second, so the form can draw on the calendar when it opens.
    form.setRequest(QStringLiteral("new-mark:2025-03-14"));

    EXPECT_EQ(form.day(), (LocalDate{2025, 3, 14}));
    EXPECT_EQ(form.dayText(), QStringLiteral("2025-03-14"));
    EXPECT_FALSE(form.hasTime());
    // The time picker waits at the time of day now, in the calendar's zone (Berlin, an hour ahead).
    EXPECT_EQ(form.time(), LocalTime(12, 42));
    EXPECT_EQ(form.kindText(), QStringLiteral("general"));
    EXPECT_EQ(form.colorTokenText(), QStringLiteral("blue"));
    EXPECT_EQ(form.deckIDText(), QString());
    EXPECT_EQ(form.folderIDText(), QString());
    EXPECT_EQ(form.confirmTitle(), QStringLiteral("Add Mark"));
    EXPECT_EQ(form.kindChoices().size(), 3);
    EXPECT_EQ(form.kindChoices().first().toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Mark"));
    // With an empty library the one choice is None, whose empty value is the same text that
    // deckIDText() gives for no link.
    EXPECT_EQ(form.deckChoices(), (QVariantList{QVariantMap{{"value", QString()}, {"title", "None"}}}));
    EXPECT_EQ(form.folderChoices(), (QVariantList{QVariantMap{{"value", QString()}, {"title", "None"}}}));

    // Spaces, tabs and line breaks count as no title. save() is called as well as canSave(), since
    // it has to refuse on its own and not rely on a disabled button.
    for (const char *title : {"", "   ", "\n\t "}) {
        SCOPED_TRACE(title);
        form.setTitle(QString::fromLatin1(title));
        EXPECT_FALSE(form.canSave());
        EXPECT_FALSE(form.save());
    }
    EXPECT_TRUE(sheetFormStoredMarks(fixture).isEmpty());
    form.setTitle(QStringLiteral("E"));
    EXPECT_TRUE(form.canSave());
}

TEST(CalendarMarkSheetFormTest, SavesTheTrimmedTitleAllDayUnlessATimeIsSet)
{
    CalendarViewModelFixture fixture;
    const auto calendar = fixture.make();
    const Deck deck = fixture.addDeck(QStringLiteral("Biology"));
    CalendarMarkSheetForm form;
    form.setCalendar(calendar.get());
    form.setRequest(QStringLiteral("new-mark:2025-03-14"));
    // The spaces around the title are there to be trimmed; the stored mark must read Essay.
    form.setTitle(QStringLiteral("  Essay  "));
    form.setKindText(QStringLiteral("deadline"));
    form.setDeckIDText(uuidUpperText(deck.id));
    // A time switched on and off again leaves the mark all day.
    form.setHasTime(true);
    form.setTimeText(QStringLiteral("08:15"));
    form.setHasTime(false);
    ASSERT_TRUE(form.save());

    const QList<PersonalCalendarEvent> marks = sheetFormStoredMarks(fixture);
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0].title, QStringLiteral("Essay"));
    EXPECT_EQ(marks[0].date, (LocalDate{2025, 3, 14}));
    // The 08:15 entered while the time was on must not be stored once it is off. An all-day mark
    // has no time at all, not midnight.
    EXPECT_EQ(marks[0].time, std::nullopt);
    EXPECT_EQ(marks[0].type, PersonalCalendarEventType::deadline);
    EXPECT_EQ(marks[0].colorToken, CalendarColorToken::blue);
    EXPECT_EQ(marks[0].deckID, deck.id);
    EXPECT_EQ(marks[0].folderID, std::nullopt);

    // Each save is a new mark.
    ASSERT_TRUE(form.save());
    EXPECT_EQ(sheetFormStoredMarks(fixture).size(), 2);
}

// The form keeps day and time as local values and converts neither to an instant. The zones are
// picked so that a conversion would show: Kiritimati is 14 hours ahead of UTC and Pago Pago 11
// behind, and London changes to summer time on the day used.
TEST(CalendarMarkSheetFormTest, TwelveThirtyIsSavedAsTheLocalTimeOnThePickedDayInAnyZone)
{
    // America/Santiago skips midnight on 2024-09-08, where an instant-based picker would show the
    // day before or 1970.
    struct Case {
        const char *zone;
        LocalDate day;
    };
    for (const Case &c : {Case{"Europe/Berlin", {2025, 3, 14}}, Case{"Pacific/Kiritimati", {2025, 3, 14}},
                          Case{"Pacific/Pago_Pago", {2025, 3, 14}}, Case{"America/Santiago", {2024, 9, 8}},
                          Case{"Europe/London", {2025, 3, 30}}}) {
        SCOPED_TRACE(c.zone);
        // The zone goes to the fixture, so the calendar itself lives in it, with the same instant
        // for each case.
        CalendarViewModelFixture fixture("2026-03-10T09:30:00Z", c.zone);
        const auto calendar = fixture.make();
        CalendarMarkSheetForm form;
        form.setCalendar(calendar.get());
        form.setRequest(QStringLiteral("new-mark:") + c.day.isoString());
        EXPECT_EQ(form.day(), c.day);
        form.setTitle(QStringLiteral("Lab report"));
        form.setHasTime(true);
        form.setTimeText(QStringLiteral("12:30"));
        ASSERT_TRUE(form.save());
        const QList<PersonalCalendarEvent> marks = sheetFormStoredMarks(fixture);
        ASSERT_EQ(marks.size(), 1);
        // Both values must come back exactly as picked. Stored as UTC, 12:30 in Kiritimati would
        // read 22:30 on the day before.
        EXPECT_EQ(marks[0].date, c.day);
        EXPECT_EQ(marks[0].time, LocalTime(12, 30));
    }
}

TEST(CalendarMarkSheetFormTest, EightyCharactersSaveAndEightyOneKeepTheSheetWithoutAMessage)
{
    CalendarViewModelFixture fixture;
    const auto calendar = fixture.make();
    CalendarMarkSheetForm form;
    form.setCalendar(calendar.get());
    form.setRequest(QStringLiteral("new-mark:2025-03-14"));

    // 83 characters as typed and 81 once trimmed, one over the limit. canSave() looks for a title
    // that is not blank and does not check its length, so it is save() that refuses.
    form.setTitle(QStringLiteral(" ") + QString(81, u'a') + QStringLiteral(" "));
    EXPECT_TRUE(form.canSave());
    EXPECT_FALSE(form.save());
    EXPECT_EQ(form.errorMessage(), QString());
    // A refused title is not a storage failure, so neither the form nor the calendar reports one,
    // and the store is not touched.
    EXPECT_EQ(calendar->persistenceErrorMessage(), std::nullopt);
    EXPECT_EQ(fixture.calendar->writes, 0);

    // 82 characters as typed but 80 once trimmed: the limit applies to the trimmed title.
    form.setTitle(QStringLiteral(" ") + QString(80, u'a') + QStringLiteral(" "));
    EXPECT_TRUE(form.save());
    EXPECT_EQ(sheetFormStoredMarks(fixture).size(), 1);
}

TEST(CalendarSheetFormFailures, AFailingStoreKeepsEachSheetWithTheMessageAndStoresNothing)
{
    CalendarViewModelFixture fixture;
    const auto calendar = fixture.make();
    const ClassSchedule stored = sheetFormClass();
    // Put into the twin's data directly, without going through the view model, so there is a class
    // to edit although writes are about to fail.
    fixture.calendar->stored.saveClassSchedule(stored);
    fixture.calendar->failsWrites = true;

    CalendarMarkSheetForm mark;
    mark.setCalendar(calendar.get());
    mark.setRequest(QStringLiteral("new-mark:2025-03-14"));
    mark.setTitle(QStringLiteral("Essay"));
    EXPECT_FALSE(mark.save());
    EXPECT_EQ(mark.errorMessage(), sheetFormFailureText);
    EXPECT_TRUE(sheetFormStoredMarks(fixture).isEmpty());

    CalendarClassSheetForm edited;
    edited.setCalendar(calendar.get());
    // A request starting with class: and an id opens the existing class for editing, where
    // new-class: and a day opens an empty form.
    edited.setRequest(QStringLiteral("class:") + uuidUpperText(stored.id));
    edited.setTitle(QStringLiteral("Renamed"));
    EXPECT_FALSE(edited.save());
    EXPECT_EQ(edited.errorMessage(), sheetFormFailureText);
    EXPECT_FALSE(edited.deleteSchedule());
    // Neither the failed save nor the failed deletion may leave a trace: the stored class still
    // equals the original in full.
    EXPECT_EQ(fixture.calendar->stored.classSchedules(), QList<ClassSchedule>{stored});
    // What the user typed stays in the form, so that the save can be tried again.
    EXPECT_EQ(edited.title(), QStringLiteral("Renamed"));

    // A sheet opened after the failure shows nothing until its own save fails.
    CalendarMarkSheetForm later;
    later.setCalendar(calendar.get());
    later.setRequest(QStringLiteral("new-mark:2025-03-15"));
    EXPECT_EQ(later.errorMessage(), QString());

    // The store recovers: the next save goes through and the message goes away.
    fixture.calendar->failsWrites = false;
    // The same form is saved again without being filled in anew, which shows that the failure kept
    // its contents.
    EXPECT_TRUE(mark.save());
    EXPECT_EQ(mark.errorMessage(), QString());
    // The class form was not saved again, yet its message goes too: it follows the state of the
    // calendar that both forms share.
    EXPECT_EQ(edited.errorMessage(), QString());
}

// Exams are stored as study plans, so this failure comes from the plan store and not from the
// calendar store that failsWrites controls.
TEST(CalendarSheetFormFailures, AFailingPlanStoreKeepsTheExamSheetWithTheMessage)
{
    CalendarViewModelFixture fixture;
    const auto calendar = fixture.make();
    const Deck deck = fixture.addDeck(QStringLiteral("Biology"));
    const DeckStudyPlan plan = fixture.addPlan(StudyPlanScope::deck(deck.id), {2026, 3, 14}, LocalTime(9, 0));
    // A count and not a switch: the first save fails and the second goes through without a reset.
    fixture.plans->failingSaves = 1;

    CalendarExamSheetForm form;
    form.setCalendar(calendar.get());
    form.setRequest(QStringLiteral("new-exam:2026-04-20"));
    form.setScope(StudyPlanScope::deck(deck.id));
    EXPECT_FALSE(form.save());
    EXPECT_EQ(form.errorMessage(), sheetFormFailureText);
    // The whole plan is compared, so a failed move may change neither the exam day nor the limits.
    EXPECT_EQ(fixture.plans->stored.plan(StudyPlanScope::deck(deck.id)), plan);

    EXPECT_TRUE(form.save());
    EXPECT_EQ(form.errorMessage(), QString());
    EXPECT_EQ(calendar->examDate(StudyPlanScope::deck(deck.id)), (LocalDate{2026, 4, 20}));
}

// An exam has to belong to a deck or a folder. Without either, the form offers nothing, refuses to
// save and does not reach the plan store.
TEST(CalendarExamSheetFormTest, AnEmptyLibraryOffersNothingToChoose)
{
    CalendarViewModelFixture fixture;
    const auto calendar = fixture.make();
    CalendarExamSheetForm form;
    form.setCalendar(calendar.get());
    form.setRequest(QStringLiteral("new-exam:2026-03-20"));
    EXPECT_FALSE(form.hasChoices());
    EXPECT_FALSE(form.canSave());
    EXPECT_FALSE(form.save());
    EXPECT_EQ(fixture.plans->saves, 0);
    // The text contains a dash outside ASCII, so it has to be read as UTF-8.
    EXPECT_EQ(QString::fromUtf8(CalendarExamSheetForm::emptyLibraryText),
              QStringLiteral("Create a deck first — an exam belongs to what it is about."));
}

TEST(CalendarExamSheetFormTest, ChoicesPlaceholderAndTheThreeExplanations)
{
    CalendarViewModelFixture fixture;
    const auto calendar = fixture.make();
    // Two folders with the same name, the second of which gets an exam below, so the explanation
    // shows whether the form picked the right one.
    const Folder science = fixture.addFolder(QStringLiteral("Science"));
    const Folder again = fixture.addFolder(QStringLiteral("Science"));
    const Deck biology = fixture.addDeck(QStringLiteral("Biology"), science.id);
    const Deck chemistry = fixture.addDeck(QStringLiteral("Chemistry"));
    fixture.addPlan(StudyPlanScope::deck(chemistry.id), {2026, 3, 14}, LocalTime(9, 0));
    fixture.addPlan(StudyPlanScope::folder(again.id), {2026, 5, 2}, LocalTime(0, 0));

    CalendarExamSheetForm form;
    form.setCalendar(calendar.get());
    form.setRequest(QStringLiteral("new-exam:2026-03-10"));
    ASSERT_TRUE(form.hasChoices());
    QStringList titles;
    QStringList values;
    for (const QVariant &row : form.coverChoices()) {
        titles.append(row.toMap().value(QStringLiteral("title")).toString());
        values.append(row.toMap().value(QStringLiteral("value")).toString());
    }
    // The empty choice comes first, then the folders, then the decks. Folders are marked as such
    // in the list, and Biology appears there although it lies inside a folder.
    EXPECT_EQ(titles, (QStringList{"Choose a deck or folder", "Science (folder)", "Science (folder)", "Biology", "Chemistry"}));
    EXPECT_EQ(values[0], QString());
    // Two folders of one name are two rows, told apart by their ids.
    EXPECT_NE(values[1], values[2]);
    EXPECT_EQ(values[3], QStringLiteral("deck:") + uuidUpperText(biology.id));

    struct Case {
        QString scope;
        QString placeholder;
        QString explanation;
    };
    // The rows rely on the two Science folders being listed in the order they were added:
    // values[1] is the one without a plan, values[2] the one with the exam on 2 May.
    const Case cases[] = {
        {QString(), "Optional",
         "This starts a Study Plan, which then tells you what to study each day until the exam. A folder exam plans "
         "every deck inside it together."},
        {values[3], "Biology",
         "This starts a Study Plan for the deck, which then tells you what to study each day until the exam. Daily "
         "limits can be tuned afterwards."},
        {values[1], "Science",
         "This starts a Study Plan for the folder: every deck inside it, including its subfolders, is planned "
         "together. Daily limits can be tuned afterwards."},
        {values[4], "Chemistry",
         "This deck already has an exam on 14 March. Saving moves it — a deck has one exam, and its Study Plan keeps "
         "its current limits."},
        {values[2], "Science",
         "This folder already has an exam on 2 May. Saving moves it — a folder has one exam, and its Study Plan keeps "
         "its current limits."},
        // A scope no longer listed: the placeholder falls back.
        {QStringLiteral("deck:") + uuidUpperText(QUuid::createUuid()), "Optional",
         "This starts a Study Plan for the deck, which then tells you what to study each day until the exam. Daily "
         "limits can be tuned afterwards."},
    };
    // One form goes through all the cases, so each scope must replace the placeholder and the
    // explanation of the one before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scope.toStdString());
        form.setScopeText(c.scope);
        EXPECT_EQ(form.scopeText(), c.scope);
        // Having a scope is enough here. Even the deck that is no longer listed can be confirmed;
        // the empty choice cannot.
        EXPECT_EQ(form.canSave(), !c.scope.isEmpty());
        EXPECT_EQ(form.namePlaceholder(), c.placeholder);
        EXPECT_EQ(form.explanation(), c.explanation);
    }
}

// One form is saved twice for the same day, first for a deck without a plan and then for one that
// has a plan, to set the two outcomes side by side.
TEST(CalendarExamSheetFormTest, SavingStartsAPlanOrMovesTheExistingOneKeepingItsLimits)
{
    CalendarViewModelFixture fixture;
    const auto calendar = fixture.make();
    const Deck biology = fixture.addDeck(QStringLiteral("Biology"));
    const Deck chemistry = fixture.addDeck(QStringLiteral("Chemistry"));
    const DeckStudyPlan existing = fixture.addPlan(StudyPlanScope::deck(chemistry.id), {2026, 3, 14}, LocalTime(9, 0));

    CalendarExamSheetForm form;
    form.setCalendar(calendar.get());
    form.setRequest(QStringLiteral("new-exam:2026-06-01"));
    EXPECT_EQ(form.day(), (LocalDate{2026, 6, 1}));
    form.setScope(StudyPlanScope::deck(biology.id));
    // A blank name counts as no name: the new plan is stored without a title and not with three
    // spaces.
    form.setName(QStringLiteral("   "));
    ASSERT_TRUE(form.save());
    const std::optional<DeckStudyPlan> created = fixture.plans->stored.plan(StudyPlanScope::deck(biology.id));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->title, std::nullopt);
    EXPECT_EQ(calendar->examDate(StudyPlanScope::deck(biology.id)), (LocalDate{2026, 6, 1}));
    // A plan started from this sheet gets the default limit of 20 new cards a day, since the sheet
    // itself offers no limits.
    EXPECT_EQ(created->maximumNewCardsPerDay, 20);

    form.setScope(StudyPlanScope::deck(chemistry.id));
    // For an existing plan a blank name means no change: the old title stays, as do both daily
    // limits, and the exam day alone moves from 14 March to 1 June.
    form.setName(QStringLiteral("  "));
    ASSERT_TRUE(form.save());
    const std::optional<DeckStudyPlan> moved = fixture.plans->stored.plan(StudyPlanScope::deck(chemistry.id));
    ASSERT_TRUE(moved);
    EXPECT_EQ(calendar->examDate(StudyPlanScope::deck(chemistry.id)), (LocalDate{2026, 6, 1}));
    EXPECT_EQ(moved->title, existing.title);
    EXPECT_EQ(moved->maximumNewCardsPerDay, existing.maximumNewCardsPerDay);
    EXPECT_EQ(moved->maximumReviewsPerDay, existing.maximumReviewsPerDay);
}

TEST(CalendarExamSheetFormTest, ExamDayOffersTodayAlthoughItsMidnightHasPassed)
{
    // 09:30 in Berlin: a range starting at the moment the form is drawn would refuse today's preset
    // midnight; the range compares days.
    CalendarViewModelFixture fixture("2026-03-10T08:30:00Z");
    const auto calendar = fixture.make();
    const Deck deck = fixture.addDeck(QStringLiteral("Biology"));
    CalendarExamSheetForm form;
    form.setCalendar(calendar.get());
    form.setRequest(QStringLiteral("new-exam:2026-03-10"));
    // The earliest day is today itself, so the requested day is not pushed to tomorrow, and saving
    // an exam for today goes through.
    EXPECT_EQ(form.earliestDayText(), QStringLiteral("2026-03-10"));
    EXPECT_EQ(form.dayText(), QStringLiteral("2026-03-10"));
    form.setScope(StudyPlanScope::deck(deck.id));
    ASSERT_TRUE(form.save());
    EXPECT_EQ(calendar->examDate(StudyPlanScope::deck(deck.id)), (LocalDate{2026, 3, 10}));
}

// The defaults of a new class all follow from the requested day: its weekday, the day itself as
// the first one, and the same date four months on as the last. From 3 September 2025, a Wednesday,
// that gives 3 January 2026.
TEST(CalendarClassSheetFormTest, AddingStartsOnTheDaysWeekdayForFourMonthsInTheDeviceZone)
{
    CalendarViewModelFixture fixture;
    const auto calendar = fixture.make();
    struct Case {
        const char *request;
        std::set<Weekday> weekdays;
        LocalDate firstDay;
        LocalDate lastDay;
    };
    const Case cases[] = {
        {"new-class:2025-09-03", {Weekday::wednesday}, {2025, 9, 3}, {2026, 1, 3}},
        // Four months after 31 October has no 31st: the last day of February, not a day in March.
        {"new-class:2025-10-31", {Weekday::friday}, {2025, 10, 31}, {2026, 2, 28}},
        {"new-class:2027-10-31", {Weekday::sunday}, {2027, 10, 31}, {2028, 2, 29}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        // A fresh form for each case, so no default can be left over from the previous request.
        CalendarClassSheetForm form;
        form.setCalendar(calendar.get());
        form.setRequest(QString::fromLatin1(c.request));
        EXPECT_FALSE(form.isEditing());
        EXPECT_EQ(form.sheetTitle(), QStringLiteral("New Class"));
        EXPECT_EQ(form.confirmTitle(), QStringLiteral("Add Class"));
        EXPECT_EQ(form.weekdays(), c.weekdays);
        EXPECT_EQ(form.startTimeText(), QStringLiteral("10:00"));
        EXPECT_EQ(form.endTimeText(), QStringLiteral("11:30"));
        EXPECT_EQ(form.firstDay(), c.firstDay);
        EXPECT_EQ(form.lastDay(), c.lastDay);
        // The zone is the device's and not that of the fixture's calendar, so the expected value
        // is asked for at run time. It also heads the list of choices.
        EXPECT_EQ(form.timeZoneIdentifier(), CalendarTimeZones::deviceZone());
        EXPECT_EQ(form.timeZoneChoices().first(), form.timeZoneIdentifier());
        EXPECT_EQ(form.colorTokenText(), QStringLiteral("blue"));
        EXPECT_EQ(form.deckIDText(), QString());
        EXPECT_EQ(form.folderIDText(), QString());
        // The title is the one thing still missing; the other defaults already make a valid class,
        // as the draft shows once a title is set.
        EXPECT_FALSE(form.canSave());
        // With a title the default class is one the view model stores, in the device's zone too.
        form.setTitle(QStringLiteral("Algebra"));
        EXPECT_TRUE(form.draft().isValid());
    }
}

// Each refused row breaks one condition of an otherwise valid class. Equal times are refused and a
// single minute is enough, so 11:30 to 11:30 fails while 11:29 to 11:30 passes.
TEST(CalendarClassSheetFormTest, ConfirmNeedsATitleADayAndAStartBeforeTheEnd)
{
    CalendarViewModelFixture fixture;
    const auto calendar = fixture.make();
    CalendarClassSheetForm form;
    form.setCalendar(calendar.get());
    form.setRequest(QStringLiteral("new-class:2025-09-03"));
    struct Case {
        const char *title;
        const char *start;
        const char *end;
        bool clearsDays;
        bool canSave;
    };
    for (const Case &c : {Case{"", "10:00", "11:30", false, false}, Case{"  ", "10:00", "11:30", false, false},
                          Case{"Algebra", "10:00", "11:30", false, true}, Case{"Algebra", "11:30", "11:30", false, false},
                          Case{"Algebra", "11:29", "11:30", false, true}, Case{"Algebra", "12:00", "11:30", false, false},
                          Case{"Algebra", "10:00", "11:30", true, false}}) {
        SCOPED_TRACE(std::string(c.title) + " " + c.start + "-" + c.end);
        form.setTitle(QString::fromLatin1(c.title));
        form.setStartTimeText(QString::fromLatin1(c.start));
        form.setEndTimeText(QString::fromLatin1(c.end));
        // Set in each round, because the same form is reused and a row that clears the days would
        // otherwise affect those after it.
        form.setWeekdays(c.clearsDays ? std::set<Weekday>{} : std::set{Weekday::wednesday});
        EXPECT_EQ(form.canSave(), c.canSave);
    }
    // Toggling takes the only day out (allowed) and puts it back.
    form.setWeekdays({Weekday::wednesday});
    // Days are numbered from Monday as 1, so 3 is Wednesday and 5 is Friday. The form may be left
    // without a day for a while; it is canSave() that then refuses, as the last row above shows.
    form.toggleWeekday(3);
    EXPECT_TRUE(form.weekdays().empty());
    form.toggleWeekday(3);
    form.toggleWeekday(5);
    EXPECT_EQ(form.weekdayNumbers(), (QVariantList{3, 5}));
}

TEST(CalendarClassSheetFormTest, AddingSavesTheTrimmedClassAndARefusedTermKeepsTheSheetWithoutAMessage)
{
    CalendarViewModelFixture fixture;
    const auto calendar = fixture.make();
    CalendarClassSheetForm form;
    form.setCalendar(calendar.get());
    form.setRequest(QStringLiteral("new-class:2025-09-03"));
    form.setTitle(QStringLiteral("  Algebra  "));
    // A zone other than the preset one, to show that the choice made in the form is what gets
    // stored.
    form.setTimeZoneIdentifier(QStringLiteral("Asia/Tokyo"));
    // The last day moved before the first: the view model refuses it and nothing is said.
    form.setFirstDayText(QStringLiteral("2026-02-01"));
    // The last day is still the preset 3 January 2026, four months after the requested day. Moving
    // the first day does not pull it along, which leaves a term that ends before it starts.
    EXPECT_EQ(form.lastDay(), (LocalDate{2026, 1, 3}));
    EXPECT_FALSE(form.save());
    EXPECT_EQ(form.errorMessage(), QString());
    // The refusal comes before the store is reached, which is why there is neither a write nor a
    // storage message.
    EXPECT_EQ(fixture.calendar->writes, 0);

    // Correcting the one field is enough: the form kept the rest after the refusal.
    form.setLastDayText(QStringLiteral("2026-05-29"));
    ASSERT_TRUE(form.save());
    const QList<ClassSchedule> stored = fixture.calendar->stored.classSchedules();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].title, QStringLiteral("Algebra"));
    // 1 February 2026 is a Sunday, yet the class stays on Wednesday: the weekday is taken from the
    // request and does not follow later changes of the first day.
    EXPECT_EQ(stored[0].weekdays, std::set{Weekday::wednesday});
    EXPECT_EQ(stored[0].startTime, LocalTime(10, 0));
    EXPECT_EQ(stored[0].endTime, LocalTime(11, 30));
    EXPECT_EQ(stored[0].startDate, (LocalDate{2026, 2, 1}));
    EXPECT_EQ(stored[0].endDate, (LocalDate{2026, 5, 29}));
    EXPECT_EQ(stored[0].timeZoneIdentifier, QStringLiteral("Asia/Tokyo"));
}

// A class is shown in the wall-clock time of its own zone. Converted to the calendar's Berlin
// time, 09:00 in New York would read 15:00 on 2 February, and saving that would shift the class.
TEST(CalendarClassSheetFormTest, EditingAClassOfAnotherZoneShowsAndSavesItsOwnTimes)
{
    CalendarViewModelFixture fixture;
    const auto calendar = fixture.make();
    const ClassSchedule stored = sheetFormClass();
    fixture.calendar->stored.saveClassSchedule(stored);

    CalendarClassSheetForm form;
    form.setCalendar(calendar.get());
    form.setRequest(QStringLiteral("class:") + uuidUpperText(stored.id));
    EXPECT_TRUE(form.isEditing());
    EXPECT_EQ(form.sheetTitle(), QStringLiteral("Class"));
    EXPECT_EQ(form.confirmTitle(), QStringLiteral("Save"));
    EXPECT_EQ(form.startTimeText(), QStringLiteral("09:00"));
    EXPECT_EQ(form.endTimeText(), QStringLiteral("10:30"));
    EXPECT_EQ(form.timeZoneIdentifier(), QStringLiteral("America/New_York"));
    EXPECT_EQ(form.weekdays(), (std::set{Weekday::tuesday, Weekday::thursday}));
    EXPECT_EQ(form.firstDayText(), QStringLiteral("2026-02-02"));
    EXPECT_EQ(form.lastDayText(), QStringLiteral("2026-06-30"));
    EXPECT_EQ(form.colorTokenText(), QStringLiteral("teal"));
    // A linked deck that the library no longer lists is kept.
    EXPECT_EQ(form.deckID(), stored.deckID);
    EXPECT_TRUE(form.canSave());

    // Saving without a change must give back an equal record under the same id: the class is
    // updated in place, no second one appears, and no field is lost on the way through the form.
    ASSERT_TRUE(form.save());
    EXPECT_EQ(fixture.calendar->stored.classSchedules(), QList<ClassSchedule>{stored});

    ASSERT_TRUE(form.deleteSchedule());
    EXPECT_TRUE(fixture.calendar->stored.classSchedules().isEmpty());
}

// A sheet can be asked for a class that no longer exists. The form then behaves like a new one on
// today's date, and deleting returns false because there is nothing to delete.
TEST(CalendarClassSheetFormTest, AGoneClassOpensAsANewOneOnToday)
{
    CalendarViewModelFixture fixture;
    const auto calendar = fixture.make();
    CalendarClassSheetForm form;
    form.setCalendar(calendar.get());
    // A well-formed request whose id was just made up, so the lookup fails and not the parsing.
    form.setRequest(QStringLiteral("class:") + uuidUpperText(QUuid::createUuid()));
    EXPECT_FALSE(form.isEditing());
    EXPECT_EQ(form.firstDay(), calendar->today());
    EXPECT_FALSE(form.deleteSchedule());
}
