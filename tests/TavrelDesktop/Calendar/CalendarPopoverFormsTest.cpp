// The entry popovers' forms over the real calendar view model on the in-memory twins: what each shows
// of its entry, what it saves, and when it lets its popover close.

#include "Calendar/CalendarPopoverForms.h"

#include "CalendarPopoverFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavrel {
namespace {

using calendar_testing::CalendarPopoverFixture;

// Compared word for word wherever a test in these forms expects the store's failure to be
// reported.
const QString kPopoverSaveFailure = QStringLiteral("The calendar change could not be saved. Please try again.");

// Marks

TEST(PersonalEventPopoverForm, StartsEmptyAndCannotSaveUntilAMarkIsLoaded)
{
    // Without a loaded mark the form shows its defaults, with the fixture's current day as the
    // date. Setting a title is not enough to save: canSave also needs a loaded mark, and save()
    // returns false without touching the store.
    CalendarPopoverFixture fixture("2025-03-10T09:00:00Z");
    CalendarViewModel &calendar = fixture.start();
    PersonalEventPopoverForm form;
    form.setCalendar(&calendar);
    EXPECT_FALSE(form.isLoaded());
    EXPECT_EQ(form.title(), QString());
    EXPECT_EQ(form.day(), (LocalDate{2025, 3, 10}));
    EXPECT_FALSE(form.hasTime());
    EXPECT_EQ(form.timeText(), QStringLiteral("09:00"));
    EXPECT_EQ(form.typeText(), QStringLiteral("general"));
    EXPECT_EQ(form.colorTokenText(), QStringLiteral("blue"));
    EXPECT_EQ(form.subtitle(), QStringLiteral("Mark"));
    form.setTitle(QStringLiteral("Essay"));
    EXPECT_FALSE(form.canSave());
    EXPECT_FALSE(form.save());
    EXPECT_EQ(fixture.calendar->writes, 0);
    // The id is well formed but belongs to no mark, so load reports failure instead of filling the
    // form.
    EXPECT_FALSE(form.load(QStringLiteral("event:") + uuidUpperText(QUuid::createUuid())));
}

TEST(PersonalEventPopoverForm, LoadsTheMarkAndOffersNineOClockForOneWithoutATime)
{
    CalendarPopoverFixture fixture("2025-03-10T09:00:00Z");
    const PersonalCalendarEvent untimed = fixture.addMark(QStringLiteral("Essay"), {2025, 3, 14}, std::nullopt,
                                                          PersonalCalendarEventType::deadline, CalendarColorToken::pink);
    const PersonalCalendarEvent timed = fixture.addMark(QStringLiteral("Viva"), {2025, 3, 20}, LocalTime(12, 30));
    CalendarViewModel &calendar = fixture.start();
    // As QML makes it: the entry first, loaded once the calendar comes.
    PersonalEventPopoverForm form;
    // The id is set while there is no calendar to look it up in. The form has to remember it and
    // load when setCalendar is called, so that the order in which the two properties arrive does
    // not matter.
    form.setEntryId(CalendarPopoverFixture::markID(untimed));
    EXPECT_FALSE(form.isLoaded());
    form.setCalendar(&calendar);
    ASSERT_TRUE(form.isLoaded());
    EXPECT_EQ(form.title(), QStringLiteral("Essay"));
    EXPECT_EQ(form.dayText(), QStringLiteral("2025-03-14"));
    EXPECT_FALSE(form.hasTime());
    // The time is offered, not set: hasTime stays false, and 09:00 counts only once the switch is
    // turned on.
    EXPECT_EQ(form.timeText(), QStringLiteral("09:00"));
    EXPECT_EQ(form.subtitle(), QStringLiteral("Deadline"));
    EXPECT_EQ(form.colorTokenText(), QStringLiteral("pink"));

    // Loading a second mark into the same form must replace what the first one left, here the
    // missing time and the "Deadline" subtitle.
    ASSERT_TRUE(form.load(CalendarPopoverFixture::markID(timed)));
    EXPECT_TRUE(form.hasTime());
    EXPECT_EQ(form.timeText(), QStringLiteral("12:30"));
    EXPECT_EQ(form.subtitle(), QStringLiteral("Mark"));
}

TEST(PersonalEventPopoverForm, SaveNeedsATitleThatIsNotBlank)
{
    // Spaces, tabs and line breaks alone count as blank, while a title with text between spaces is
    // accepted and trimmed later, on saving.
    const struct {
        const char *title;
        bool canSave;
    } cases[] = {{"", false}, {"   ", false}, {" \n\t ", false}, {"x", true}, {"  Essay  ", true}};
    CalendarPopoverFixture fixture("2025-03-10T09:00:00Z");
    const PersonalCalendarEvent mark = fixture.addMark(QStringLiteral("Essay"), {2025, 3, 14});
    CalendarViewModel &calendar = fixture.start();
    PersonalEventPopoverForm form;
    form.setCalendar(&calendar);
    ASSERT_TRUE(form.load(CalendarPopoverFixture::markID(mark)));
    for (const auto &row : cases) {
        SCOPED_TRACE(row.title);
        form.setTitle(QString::fromUtf8(row.title));
        EXPECT_EQ(form.canSave(), row.canSave);
    }
}

TEST(PersonalEventPopoverForm, SavesTheEditedMarkTrimmedWithItsLinks)
{
    CalendarPopoverFixture fixture("2025-03-10T09:00:00Z");
    PersonalCalendarEvent mark = fixture.addMark(QStringLiteral("Essay"), {2025, 3, 14});
    // The form has no fields for the deck and folder links, so saving must carry them over from
    // the loaded mark.
    mark.deckID = QUuid::createUuid();
    mark.folderID = QUuid::createUuid();
    // Goes straight to the stored data under the mark's own id, before the start, so the calendar
    // loads the version with the links. The later check for a single stored mark relies on this
    // replacing the first version.
    fixture.calendar->stored.savePersonalEvent(mark);
    CalendarViewModel &calendar = fixture.start();
    PersonalEventPopoverForm form;
    form.setCalendar(&calendar);
    ASSERT_TRUE(form.load(CalendarPopoverFixture::markID(mark)));

    form.setTitle(QStringLiteral("  Lab report \n"));
    form.setDayText(QStringLiteral("2025-03-21"));
    form.setTypeText(QStringLiteral("milestone"));
    form.setColorTokenText(QStringLiteral("orange"));
    form.setHasTime(true);
    // Turning the switch on without entering a time gives the offered 09:00, which the next line
    // then changes.
    EXPECT_EQ(form.timeText(), QStringLiteral("09:00"));
    form.setTimeText(QStringLiteral("07:45"));
    ASSERT_TRUE(form.save());

    const QList<PersonalCalendarEvent> stored =
        fixture.calendar->stored.personalEvents(LocalDate::distantPast(), LocalDate::distantFuture());
    ASSERT_EQ(stored.size(), 1);
    // Starting from the loaded mark keeps its id and both links in the expected value, so losing
    // one of them on saving fails the comparison.
    PersonalCalendarEvent expected = mark;
    expected.title = QStringLiteral("Lab report");
    expected.date = {2025, 3, 21};
    expected.time = LocalTime(7, 45);
    expected.type = PersonalCalendarEventType::milestone;
    expected.colorToken = CalendarColorToken::orange;
    EXPECT_EQ(stored.first(), expected);

    // "Set a time" off stores the mark for the whole day again.
    ASSERT_TRUE(form.load(CalendarPopoverFixture::markID(expected)));
    form.setHasTime(false);
    ASSERT_TRUE(form.save());
    // Both ends of the range are included, so asking from the 21st to the 21st gives that one day.
    EXPECT_FALSE(fixture.calendar->stored.personalEvents({2025, 3, 21}, {2025, 3, 21}).first().time);
}

// The day and the time are wall-clock values all the way: in no zone does opening and saving a mark
// move its day or its time, not even on a day whose midnight the zone skips.
TEST(PersonalEventPopoverForm, OpeningAndSavingAMarkChangesNothingInAnyZone)
{
    // These are days on which a detour through an instant would go wrong. Berlin skips 02:30 on 30
    // March 2025; Santiago and Sao Paulo skip midnight on the days given, and 00:15 in Santiago as
    // well; New York has 01:30 twice on 2 November 2025. Kiritimati at UTC+14 and Pago Pago at
    // UTC-11 would slip to a neighbouring day.
    const struct {
        const char *zone;
        LocalDate day;
        std::optional<LocalTime> time;
    } cases[] = {
        {"Europe/Berlin", {2025, 3, 30}, LocalTime(2, 30)},
        {"America/Santiago", {2024, 9, 8}, std::nullopt},
        {"America/Santiago", {2024, 9, 8}, LocalTime(0, 15)},
        {"America/Sao_Paulo", {2018, 11, 4}, std::nullopt},
        {"Pacific/Kiritimati", {2025, 1, 1}, LocalTime(23, 59)},
        {"Pacific/Pago_Pago", {2025, 1, 1}, LocalTime(0, 0)},
        {"America/New_York", {2025, 11, 2}, LocalTime(1, 30)},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(std::string(row.zone) + " " + row.day.isoString().toStdString());
        // The clock is set to noon of the mark's day in the case's own zone, so the calendar opens
        // on the month that holds the mark. Noon stays clear of the skipped and repeated hours.
        CalendarPopoverFixture fixture(row.day.instant(LocalTime(12, 0), QTimeZone(row.zone)).toString(Qt::ISODate).toLatin1().constData(),
                                       row.zone);
        const PersonalCalendarEvent mark = fixture.addMark(QStringLiteral("Essay"), row.day, row.time);
        CalendarViewModel &calendar = fixture.start();
        PersonalEventPopoverForm form;
        form.setCalendar(&calendar);
        ASSERT_TRUE(form.load(CalendarPopoverFixture::markID(mark)));
        EXPECT_EQ(form.day(), row.day);
        ASSERT_TRUE(form.save());
        // Compares the complete mark, looked up on its own day: a shifted date would make the list
        // empty, a shifted time would make it differ.
        EXPECT_EQ(fixture.calendar->stored.personalEvents(row.day, row.day), QList<PersonalCalendarEvent>{mark});
    }
}

// A refused title and a failing store keep the popover open; the calendar shows its message only for
// the store's failure, and nothing stored changes.
TEST(PersonalEventPopoverForm, ARefusedOrFailedChangeDoesNotLetThePopoverClose)
{
    CalendarPopoverFixture fixture("2025-03-10T09:00:00Z");
    const PersonalCalendarEvent mark = fixture.addMark(QStringLiteral("Essay"), {2025, 3, 14});
    CalendarViewModel &calendar = fixture.start();
    PersonalEventPopoverForm form;
    form.setCalendar(&calendar);
    ASSERT_TRUE(form.load(CalendarPopoverFixture::markID(mark)));
    // Reads the store afresh on each call, so the checks see its present content and not the
    // calendar's loaded copy.
    const auto stored = [&] {
        return fixture.calendar->stored.personalEvents(LocalDate::distantPast(), LocalDate::distantFuture());
    };

    // One character over the limit of 80. canSave looks at blankness and lets it pass; the refusal
    // comes from save(), and as the store did not fail, no error message appears.
    form.setTitle(QString(81, QLatin1Char('a')));
    EXPECT_TRUE(form.canSave());
    EXPECT_FALSE(form.save());
    EXPECT_FALSE(calendar.persistenceErrorMessage());
    EXPECT_EQ(stored(), QList<PersonalCalendarEvent>{mark});

    fixture.calendar->failsWrites = true;
    // Exactly 80 characters are allowed, so this failure can only come from the store.
    form.setTitle(QString(80, QLatin1Char('a')));
    EXPECT_FALSE(form.save());
    EXPECT_EQ(calendar.persistenceErrorMessage(), kPopoverSaveFailure);
    EXPECT_FALSE(form.remove());
    EXPECT_EQ(stored(), QList<PersonalCalendarEvent>{mark});

    fixture.calendar->failsWrites = false;
    // The form still holds the edited title, so a second try needs no new input. Its success also
    // clears the message left by the failure.
    EXPECT_TRUE(form.save());
    EXPECT_FALSE(calendar.persistenceErrorMessage());
    EXPECT_EQ(stored().first().title, QString(80, QLatin1Char('a')));
    EXPECT_TRUE(form.remove());
    EXPECT_TRUE(stored().isEmpty());
}

// Exams

TEST(ExamPopoverForm, ShowsAFolderExamWithoutATitleUnderTheFoldersName)
{
    CalendarPopoverFixture fixture("2025-03-10T09:00:00Z");
    const Folder biology = fixture.addFolder(QStringLiteral("Biology"));
    const StudyPlanScope scope = StudyPlanScope::folder(biology.id);
    fixture.addExam(scope, {2025, 3, 14}, std::nullopt);
    CalendarViewModel &calendar = fixture.start();
    ExamPopoverForm form;
    form.setCalendar(&calendar);
    ASSERT_TRUE(form.load(CalendarPopoverFixture::examID(scope)));

    EXPECT_EQ(form.headerTitle(), QStringLiteral("Biology"));
    EXPECT_EQ(form.headerSubtitle(), QStringLiteral("Exam \u00b7 Biology folder"));
    EXPECT_EQ(form.name(), QString());
    EXPECT_EQ(form.namePlaceholder(), QStringLiteral("Biology"));
    EXPECT_EQ(form.scopeKind(), QStringLiteral("folder"));
    EXPECT_EQ(form.dayText(), QStringLiteral("2025-03-14"));
    EXPECT_TRUE(form.isPlanEnabled());
    // These limits come from the plan that the fixture stored; a form that finds no plan shows 20
    // and 200 instead.
    EXPECT_EQ(form.newCardsPerDay(), 12);
    EXPECT_EQ(form.reviewsPerDay(), 150);
}

TEST(ExamPopoverForm, ShowsADeckExamUnderItsOwnTitle)
{
    CalendarPopoverFixture fixture("2025-03-10T09:00:00Z");
    const Deck latin = fixture.addDeck(QStringLiteral("Latin"));
    const StudyPlanScope scope = StudyPlanScope::deck(latin.id);
    fixture.addExam(scope, {2025, 3, 20}, QStringLiteral("Orals"));
    CalendarViewModel &calendar = fixture.start();
    ExamPopoverForm form;
    form.setCalendar(&calendar);
    ASSERT_TRUE(form.load(CalendarPopoverFixture::examID(scope)));
    EXPECT_EQ(form.headerTitle(), QStringLiteral("Orals"));
    // A deck is named alone, without the word that follows a folder's name.
    EXPECT_EQ(form.headerSubtitle(), QStringLiteral("Exam \u00b7 Latin"));
    EXPECT_EQ(form.name(), QStringLiteral("Orals"));
    EXPECT_EQ(form.namePlaceholder(), QStringLiteral("Latin"));
    EXPECT_EQ(form.scopeKind(), QStringLiteral("deck"));
}

TEST(ExamPopoverForm, TheNoteFollowsTheScopeAndThePlanSwitch)
{
    const QString deckText = QStringLiteral("Moving the exam recalculates what to study each day. The time of day is kept.");
    const QString folderText = QStringLiteral("This exam plans every deck in the folder together, including its subfolders.");
    const QString offText = QStringLiteral(" The plan is switched off, so nothing is being planned against the date.");
    CalendarPopoverFixture fixture("2025-03-10T09:00:00Z");
    // One exam for each scope, both with their plans stored as enabled; the cases switch the form,
    // not the stored plan.
    const StudyPlanScope deck = StudyPlanScope::deck(fixture.addDeck(QStringLiteral("Latin")).id);
    const StudyPlanScope folder = StudyPlanScope::folder(fixture.addFolder(QStringLiteral("Biology")).id);
    fixture.addExam(deck, {2025, 3, 20}, std::nullopt);
    fixture.addExam(folder, {2025, 3, 21}, std::nullopt);
    CalendarViewModel &calendar = fixture.start();
    const struct {
        StudyPlanScope scope;
        bool isEnabled;
        QString note;
    } cases[] = {{deck, true, deckText}, {deck, false, deckText + offText},
                 {folder, true, folderText}, {folder, false, folderText + offText}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.note.toStdString());
        // A new form for each case, so a switch set by an earlier case cannot carry over.
        ExamPopoverForm form;
        form.setCalendar(&calendar);
        ASSERT_TRUE(form.load(CalendarPopoverFixture::examID(row.scope)));
        // Not saved: the note follows the switch on screen straight away. Switching off appends a
        // sentence to the scope's text rather than replacing it.
        form.setPlanEnabled(row.isEnabled);
        EXPECT_EQ(form.note(), row.note);
    }
}

TEST(ExamPopoverForm, TheSteppersStopAtTheirEnds)
{
    // New cards go by 5 between 0 and 200, reviews by 25 between 1 and 999. A step past an end
    // lands on it: 12, 7, 2, then 0 instead of -3; 150 + 40 * 25 = 1150 becomes 999; and 150
    // reaches 25 after five steps, then 1. At an end, the button in that direction is off and the
    // other one on.
    const struct {
        const char *name;
        int start;
        int direction;
        int steps;
        int expected;
        bool canDecrease;
        bool canIncrease;
    } cases[] = {
        {"new cards down to 0", 12, -1, 3, 0, false, true},
        {"new cards up to 200", 12, 1, 40, 200, true, false},
        {"new cards by 5", 20, 1, 1, 25, true, true},
        {"reviews down to 1", 150, -1, 10, 1, false, true},
        {"reviews up to 999", 150, 1, 40, 999, true, false},
        {"reviews by 25", 200, -1, 1, 175, true, true},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        ExamPopoverForm form;
        // The start of the case's name chooses the stepper, so a row for new cards must have a
        // name that begins with "new".
        const bool newCards = std::string(row.name).starts_with("new");
        if (newCards)
            form.setNewCardsPerDay(row.start);
        else
            form.setReviewsPerDay(row.start);
        for (int step = 0; step < row.steps; ++step) {
            if (newCards)
                form.stepNewCards(row.direction);
            else
                form.stepReviews(row.direction);
        }
        EXPECT_EQ(newCards ? form.newCardsPerDay() : form.reviewsPerDay(), row.expected);
        EXPECT_EQ(newCards ? form.canDecreaseNewCards() : form.canDecreaseReviews(), row.canDecrease);
        EXPECT_EQ(newCards ? form.canIncreaseNewCards() : form.canIncreaseReviews(), row.canIncrease);
    }
    ExamPopoverForm clamped;
    // The setters keep to the same ends as the steppers: 500 becomes 200, and 0 reviews becomes 1.
    clamped.setNewCardsPerDay(500);
    clamped.setReviewsPerDay(0);
    EXPECT_EQ(clamped.newCardsPerDay(), 200);
    EXPECT_EQ(clamped.reviewsPerDay(), 1);
}

// Name, day, switch and limits go to the plan in one save: one outcome, never a later success hiding an
// earlier failure.
TEST(ExamPopoverForm, SaveStoresEverythingInOneSaveOfThePlan)
{
    CalendarPopoverFixture fixture("2025-03-10T09:00:00Z");
    const StudyPlanScope scope = StudyPlanScope::deck(fixture.addDeck(QStringLiteral("Latin")).id);
    const DeckStudyPlan before = fixture.addExam(scope, {2025, 3, 20}, QStringLiteral("Orals"));
    CalendarViewModel &calendar = fixture.start();
    ExamPopoverForm form;
    form.setCalendar(&calendar);
    ASSERT_TRUE(form.load(CalendarPopoverFixture::examID(scope)));
    // A name of spaces counts as no name and clears the stored title "Orals".
    form.setName(QStringLiteral("   "));
    form.setDayText(QStringLiteral("2025-03-27"));
    // Raises the limit from 12 to 17 before the plan is switched off; the value has to be saved
    // even though the steppers are no longer shown.
    form.stepNewCards(1);
    form.setPlanEnabled(false);

    // Counted just before saving, so that a save split into several writes would show as more than
    // one.
    const int saves = fixture.plans->saves;
    ASSERT_TRUE(form.save());
    EXPECT_EQ(fixture.plans->saves, saves + 1);
    const DeckStudyPlan after = *fixture.plans->stored.plan(scope);
    EXPECT_FALSE(after.title) << "a blank name leaves the exam under its deck's name";
    // Only the day was edited. The exam stays at 09:00 Berlin time, so its instant is worked out
    // anew for the 27th.
    EXPECT_EQ(after.examDate, (LocalDate{2025, 3, 27}).instant(LocalTime(9, 0), QTimeZone("Europe/Berlin")));
    EXPECT_FALSE(after.isEnabled);
    EXPECT_EQ(after.maximumNewCardsPerDay, 17) << "the hidden steppers' last values are written";
    EXPECT_EQ(after.maximumReviewsPerDay, 150);
    // Rest days and scheduler have no field in the form; they must come through from the stored
    // plan.
    EXPECT_EQ(after.restDays, before.restDays);
    EXPECT_EQ(after.scheduler, before.scheduler);
    EXPECT_EQ(calendar.entries({2025, 3, 27}).size(), 1) << "reloaded";

    // Saving without changes is still one save.
    ExamPopoverForm unchanged;
    unchanged.setCalendar(&calendar);
    ASSERT_TRUE(unchanged.load(CalendarPopoverFixture::examID(scope)));
    ASSERT_TRUE(unchanged.save());
    EXPECT_EQ(fixture.plans->saves, saves + 2);
    EXPECT_EQ(*fixture.plans->stored.plan(scope), after);
}

TEST(ExamPopoverForm, AFailingStoreKeepsThePopoverOpenAndThePlanAsItWas)
{
    CalendarPopoverFixture fixture("2025-03-10T09:00:00Z");
    const StudyPlanScope scope = StudyPlanScope::deck(fixture.addDeck(QStringLiteral("Latin")).id);
    const DeckStudyPlan before = fixture.addExam(scope, {2025, 3, 20}, QStringLiteral("Orals"));
    CalendarViewModel &calendar = fixture.start();
    ExamPopoverForm form;
    form.setCalendar(&calendar);
    ASSERT_TRUE(form.load(CalendarPopoverFixture::examID(scope)));
    form.setName(QStringLiteral("Finals"));
    form.setPlanEnabled(false);

    // A countdown, not a switch: the save and the removal that follow use up one failure each, and
    // the third call goes through without a reset.
    fixture.plans->failingSaves = 2;
    EXPECT_FALSE(form.save());
    EXPECT_EQ(calendar.persistenceErrorMessage(), kPopoverSaveFailure);
    EXPECT_FALSE(form.remove());
    EXPECT_EQ(*fixture.plans->stored.plan(scope), before);
    EXPECT_EQ(form.name(), QStringLiteral("Finals")) << "the edit stays on screen";

    // The form kept "Finals" through both failures, so the retry stores it as it stands.
    EXPECT_TRUE(form.save());
    EXPECT_FALSE(calendar.persistenceErrorMessage());
    EXPECT_EQ(fixture.plans->stored.plan(scope)->title, QStringLiteral("Finals"));
    EXPECT_TRUE(form.remove());
    EXPECT_FALSE(fixture.plans->stored.plan(scope));
}

TEST(ExamPopoverForm, AnExamWhosePlanIsGoneSavesNothingAndCloses)
{
    CalendarPopoverFixture fixture("2025-03-10T09:00:00Z");
    const StudyPlanScope scope = StudyPlanScope::deck(fixture.addDeck(QStringLiteral("Latin")).id);
    fixture.addExam(scope, {2025, 3, 20}, std::nullopt);
    CalendarViewModel &calendar = fixture.start();
    // The marker is copied while the plan exists. The plan is then removed behind the calendar's
    // back, which leaves a form that shows an exam with nothing stored behind it.
    const ExamMarker marker = *calendar.entry(CalendarPopoverFixture::examID(scope))->exam();
    fixture.plans->stored.remove(scope);

    ExamPopoverForm form;
    form.setCalendar(&calendar);
    form.load(marker);
    // With no plan to read, the form falls back to limits of 20 and 200; the header still comes
    // from the marker.
    EXPECT_EQ(form.newCardsPerDay(), 20);
    EXPECT_EQ(form.reviewsPerDay(), 200);
    EXPECT_EQ(form.headerTitle(), QStringLiteral("Latin"));
    const int saves = fixture.plans->saves;
    // True means that the popover may close, not that something was written: the save counter does
    // not move and no plan is created again. Removing what is already gone counts as done in the
    // same way.
    EXPECT_TRUE(form.save());
    EXPECT_EQ(fixture.plans->saves, saves);
    EXPECT_FALSE(fixture.plans->stored.plan(scope));
    EXPECT_TRUE(form.remove());
}

// Class sittings

ClassOccurrence popoverSitting(const QString &zone, LocalDate day, LocalTime start, LocalTime end)
{
    // A sitting made by hand, with the zone free to choose. Its schedule id is random and belongs
    // to no stored class, so it has to be given to the form directly and cannot be loaded by id.
    ClassOccurrence sitting;
    sitting.scheduleID = QUuid::createUuid();
    sitting.title = QStringLiteral("Physics");
    sitting.originalDate = day;
    sitting.date = day;
    sitting.startTime = start;
    sitting.endTime = end;
    sitting.timeZoneIdentifier = zone;
    return sitting;
}

TEST(ClassOccurrencePopoverForm, ShowsTheStartOnTheViewersClockOnlyWhenTheOffsetsDiffer)
{
    // Berlin's 09:15 on 6 January is 08:15 UTC and 03:15 in New York. On 10 March New York is
    // already at UTC-4, which gives 04:15, five hours apart instead of six. Tokyo's 08:00 is 23:00
    // in London on the day before, shown as a bare time. Equal offsets give an empty text, even
    // between different zones, and so does a zone that does not exist.
    const struct {
        const char *viewer;
        const char *classZone;
        LocalDate day;
        LocalTime start;
        const char *viewerStart;
    } cases[] = {
        {"America/New_York", "Europe/Berlin", {2025, 1, 6}, LocalTime(9, 15), "03:15"},
        // Four hours on the day after New York's clocks went forward and before Berlin's did.
        {"America/New_York", "Europe/Berlin", {2025, 3, 10}, LocalTime(9, 15), "04:15"},
        {"Europe/London", "Asia/Tokyo", {2025, 1, 6}, LocalTime(8, 0), "23:00"},
        {"Europe/Berlin", "Europe/Berlin", {2025, 1, 6}, LocalTime(9, 15), ""},
        {"Europe/Berlin", "Europe/Paris", {2025, 1, 6}, LocalTime(9, 15), ""},
        {"Europe/Berlin", "Mars/Olympus_Mons", {2025, 1, 6}, LocalTime(9, 15), ""},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(std::string(row.viewer) + " viewing " + row.classZone);
        // The clock stands on 6 January for all cases, so the March row also proves that the
        // offsets are taken on the sitting's own day and not on the current one.
        CalendarPopoverFixture fixture("2025-01-06T12:00:00Z", row.viewer);
        CalendarViewModel &calendar = fixture.start();
        ClassOccurrencePopoverForm form;
        form.setCalendar(&calendar);
        form.load(popoverSitting(QString::fromLatin1(row.classZone), row.day, row.start, LocalTime(10, 45)));
        EXPECT_EQ(form.startTime(), row.start.isoString());
        EXPECT_EQ(form.endTime(), QStringLiteral("10:45"));
        EXPECT_EQ(form.timeZoneIdentifier(), QString::fromLatin1(row.classZone)) << "shown as stored";
        EXPECT_EQ(form.viewerStartTime(), QString::fromLatin1(row.viewerStart));
    }
}

TEST(ClassOccurrencePopoverForm, TheStatusDecidesTheSubtitleTheNoteAndTheActions)
{
    CalendarPopoverFixture fixture("2025-03-03T09:00:00Z");
    const ClassSchedule physics =
        fixture.addClass(QStringLiteral("Physics"), {2025, 3, 4}, LocalTime(9, 15), LocalTime(10, 45));
    // Both changes are stored before the start: the sitting of 4 March moves to the 6th and that
    // of the 11th is cancelled, which leaves the 18th as the series has it.
    fixture.moveSitting(physics, {2025, 3, 4}, {2025, 3, 6});
    fixture.cancelSitting(physics, {2025, 3, 11});
    CalendarViewModel &calendar = fixture.start();
    const struct {
        LocalDate originalDate;
        const char *status;
        const char *subtitle;
        const char *movedNote;
        bool offersRestore;
        bool offersReset;
    } cases[] = {
        {{2025, 3, 18}, "scheduled", "Class", "", false, false},
        {{2025, 3, 4}, "rescheduled", "Class \u00b7 moved", "Moved from 2025-03-04. The rest of the series is unchanged.", false, true},
        {{2025, 3, 11}, "cancelled", "Cancelled this week", "", true, false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.status);
        ClassOccurrencePopoverForm form;
        form.setCalendar(&calendar);
        // Sittings are found by their original date, so the moved one is loaded under 4 March
        // although it shows on the 6th.
        ASSERT_TRUE(form.load(CalendarPopoverFixture::sittingID(physics, row.originalDate)));
        EXPECT_EQ(form.title(), QStringLiteral("Physics"));
        EXPECT_EQ(form.colorTokenText(), QStringLiteral("teal"));
        EXPECT_EQ(form.statusText(), QString::fromLatin1(row.status));
        // The subtitle can contain a middle dot, which is more than one byte in the literal, so it
        // is read as UTF-8; the other texts are plain ASCII.
        EXPECT_EQ(form.subtitle(), QString::fromUtf8(row.subtitle));
        EXPECT_EQ(form.movedNote(), QString::fromLatin1(row.movedNote));
        // Restore belongs to a cancelled sitting and Reset to a moved one, so at most one of the
        // two is offered; a scheduled sitting has neither.
        EXPECT_EQ(form.offersRestore(), row.offersRestore);
        EXPECT_EQ(form.offersReset(), row.offersReset);
    }
}

TEST(ClassOccurrencePopoverForm, CancellingAMovedSittingTurnsItsMoveIntoACancellation)
{
    CalendarPopoverFixture fixture("2025-03-03T09:00:00Z");
    const ClassSchedule physics =
        fixture.addClass(QStringLiteral("Physics"), {2025, 3, 4}, LocalTime(9, 15), LocalTime(10, 45));
    const ClassScheduleException move = fixture.moveSitting(physics, {2025, 3, 4}, {2025, 3, 6});
    CalendarViewModel &calendar = fixture.start();
    ClassOccurrencePopoverForm form;
    form.setCalendar(&calendar);
    ASSERT_TRUE(form.load(CalendarPopoverFixture::sittingID(physics, {2025, 3, 4})));

    ASSERT_TRUE(form.cancel());
    const QList<ClassScheduleException> exceptions = fixture.storedExceptions();
    ASSERT_EQ(exceptions.size(), 1);
    // The id is the one the move had: the stored exception is changed in place. A second exception
    // for the same original date would leave two statements about one sitting.
    EXPECT_EQ(exceptions.first().id, move.id);
    EXPECT_EQ(exceptions.first().originalDate, (LocalDate{2025, 3, 4}));
    EXPECT_TRUE(std::holds_alternative<ClassScheduleException::Cancelled>(exceptions.first().kind));

    // Restore (and Reset, which is the same change) puts the sitting back where the series has it.
    ASSERT_TRUE(form.load(CalendarPopoverFixture::sittingID(physics, {2025, 3, 4})));
    EXPECT_TRUE(form.offersRestore());
    ASSERT_TRUE(form.restore());
    // Restoring removes the exception altogether, the former move included, so the sitting is back
    // on the 4th and not on the 6th.
    EXPECT_TRUE(fixture.storedExceptions().isEmpty());
    EXPECT_EQ(calendar.entries({2025, 3, 4}).size(), 1);
}

TEST(ClassOccurrencePopoverForm, AFailingStoreKeepsTheSittingAndThePopover)
{
    CalendarPopoverFixture fixture("2025-03-03T09:00:00Z");
    const ClassSchedule physics =
        fixture.addClass(QStringLiteral("Physics"), {2025, 3, 4}, LocalTime(9, 15), LocalTime(10, 45));
    fixture.cancelSitting(physics, {2025, 3, 11});
    CalendarViewModel &calendar = fixture.start();
    // Two forms on one calendar, both loaded while the store still works, so that cancelling and
    // restoring can each be tried against a failing one.
    ClassOccurrencePopoverForm scheduled;
    scheduled.setCalendar(&calendar);
    ASSERT_TRUE(scheduled.load(CalendarPopoverFixture::sittingID(physics, {2025, 3, 4})));
    ClassOccurrencePopoverForm cancelled;
    cancelled.setCalendar(&calendar);
    ASSERT_TRUE(cancelled.load(CalendarPopoverFixture::sittingID(physics, {2025, 3, 11})));

    fixture.calendar->failsWrites = true;
    EXPECT_FALSE(scheduled.cancel());
    EXPECT_FALSE(cancelled.restore());
    EXPECT_EQ(calendar.persistenceErrorMessage(), kPopoverSaveFailure);
    // The cancellation of the 11th is still the only exception: the failed cancel added none and
    // the failed restore removed none.
    EXPECT_EQ(fixture.storedExceptions().size(), 1);

    // A sitting without an exception has nothing to restore: no write, and the popover may close.
    const int writes = fixture.calendar->writes;
    EXPECT_TRUE(scheduled.restore());
    EXPECT_EQ(fixture.calendar->writes, writes);
}

TEST(ClassOccurrencePopoverForm, EditScheduleNamesTheClassOnlyWhileItExists)
{
    CalendarPopoverFixture fixture("2025-03-03T09:00:00Z");
    const ClassSchedule physics =
        fixture.addClass(QStringLiteral("Physics"), {2025, 3, 4}, LocalTime(9, 15), LocalTime(10, 45));
    CalendarViewModel &calendar = fixture.start();
    ClassOccurrencePopoverForm form;
    form.setCalendar(&calendar);
    ASSERT_TRUE(form.load(CalendarPopoverFixture::sittingID(physics, {2025, 3, 4})));
    EXPECT_EQ(form.scheduleToEdit(), uuidUpperText(physics.id));

    // Deletes the class directly in the stored data, so the calendar knows of it only after the
    // reload. The form is not loaded again: scheduleToEdit checks at the time of the call whether
    // the class still exists, and an empty text means there is nothing to edit.
    fixture.calendar->stored.deleteClassSchedule(physics.id);
    calendar.reload();
    EXPECT_EQ(form.scheduleToEdit(), QString());
}

} // namespace
} // namespace tavrel
