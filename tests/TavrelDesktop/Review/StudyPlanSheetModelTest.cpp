// The study plan sheet's state over the in-memory container's real plan view models.

#include "Review/StudyPlanSheetModel.h"

#include "StudyPlanSheetFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using tavrel::StudyPlanSheetModel;
using tavrel::StudyPlanTarget;
using tavrel::testing::StudyPlanSheetFixture;

// Gives the local calendar date in ISO form, such as 2025-03-09, which is how the sheet's day
// accessors name days. The conversion to local time has to come before date(), because near
// midnight the same instant can fall on different days in UTC and in local time.
QString studyPlanTestDay(const QDateTime &instant)
{
    return instant.toLocalTime().date().toString(Qt::ISODate);
}

} // namespace

TEST(StudyPlanSheetModel, SteppersStepFromTheValueAndStopAtTheirEnds)
{
    struct Case {
        StudyPlanSheetModel::StepperRange range;
        std::int64_t value;
        int direction;
        std::int64_t expected;
    };
    // New cards move by 5 within 0 to 200 and reviews by 25 within 1 to 999. A step that
    // overshoots lands on the end: 198 + 5 = 203 gives 200, 975 + 25 = 1000 gives 999, and 25 - 25
    // = 0 gives 1. Steps add to the value as it is and do not snap to multiples, so 1 goes to 26
    // and not to 25.
    const Case cases[] = {
        {StudyPlanSheetModel::newCardsStepper, 0, -1, 0},      {StudyPlanSheetModel::newCardsStepper, 200, 1, 200},
        {StudyPlanSheetModel::newCardsStepper, 20, 1, 25},     {StudyPlanSheetModel::newCardsStepper, 198, 1, 200},
        {StudyPlanSheetModel::reviewsStepper, 1, -1, 1},       {StudyPlanSheetModel::reviewsStepper, 975, 1, 999},
        {StudyPlanSheetModel::reviewsStepper, 25, -1, 1},      {StudyPlanSheetModel::reviewsStepper, 1, 1, 26},
    };
    for (const Case &c : cases) {
        // The rows share one expectation, so the trace is what tells a failing row from the
        // others.
        SCOPED_TRACE(testing::Message() << c.value << " step " << c.direction);
        EXPECT_EQ(c.range.stepped(c.value, c.direction), c.expected);
    }
    EXPECT_EQ(StudyPlanSheetModel::dayCountText(1), QStringLiteral("1 day"));
    // Only exactly one day is singular; zero takes the plural.
    EXPECT_EQ(StudyPlanSheetModel::dayCountText(0), QStringLiteral("0 days"));
    EXPECT_EQ(StudyPlanSheetModel::dayCountText(12), QStringLiteral("12 days"));
}

TEST(StudyPlanSheetModel, ADeckWithoutAPlanOffersTheCreateFormFromThirtyDaysAheadAndRefusesPastDays)
{
    StudyPlanSheetFixture fixture;
    const tavrel::StudyPlanSheetFactory factory(fixture.app());
    const auto sheet = factory.makeForDeck(fixture.loose.id);
    const QDateTime now = fixture.app().now();

    EXPECT_EQ(sheet->subtitle(), QString());
    EXPECT_EQ(sheet->preferredHeight(), 240);
    EXPECT_EQ(sheet->createFooter(), QStringLiteral("Set an exam date and this deck will tell you what to study each day."));
    // 2'592'000 seconds are 30 × 86,400. This is elapsed time, not thirty calendar days, so the
    // expected day is worked out with addSecs too; addDays(30) could name another day across a
    // clock change.
    EXPECT_EQ(sheet->draftExamDay(), studyPlanTestDay(now.addSecs(2'592'000)));
    EXPECT_EQ(sheet->earliestDraftExamDay(), studyPlanTestDay(now));

    // The spy is made just before the two refused edits, so its count covers those alone. A day
    // before the earliest one and text that is no date must both leave the draft as it was,
    // without a signal.
    QSignalSpy changes(sheet.get(), &StudyPlanSheetModel::changed);
    sheet->setDraftExamDay(studyPlanTestDay(now.addDays(-1)));
    sheet->setDraftExamDay(QStringLiteral("not a day"));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(sheet->draftExamDay(), studyPlanTestDay(now.addSecs(2'592'000)));

    sheet->setDraftExamDay(studyPlanTestDay(now.addDays(10)));
    sheet->createPlan();
    // Asserted, not just expected, because plan() is dereferenced further down.
    ASSERT_TRUE(sheet->viewModel()->hasPlan());
    EXPECT_EQ(sheet->preferredHeight(), 520);
    EXPECT_TRUE(sheet->viewModel()->isPlanEnabled());
    EXPECT_EQ(sheet->newCardsPerDay(), 20);
    EXPECT_EQ(sheet->reviewsPerDay(), 200);
    EXPECT_EQ(sheet->examDay(), studyPlanTestDay(now.addDays(10)));
    EXPECT_EQ(sheet->viewModel()->plan()->examDate.toLocalTime().time(), now.toLocalTime().time())
        << "a picked day keeps the proposal's time of day";
    EXPECT_FALSE(sheet->viewModel()->isPlanFolderScoped()) << "a deck's plan covers that deck only";
    EXPECT_FALSE(sheet->showsFolderNote());
}

TEST(StudyPlanSheetModel, TodaysFiguresPacingAndStreakComeFromTheEvaluatedPlan)
{
    StudyPlanSheetFixture fixture;
    const tavrel::StudyPlanSheetFactory factory(fixture.app());
    const auto sheet = factory.makeForDeck(fixture.loose.id);
    sheet->createPlan();
    ASSERT_EQ(sheet->todaySummary(), QStringLiteral("recommendation"));
    // The size is asserted before the list is indexed.
    const QVariantList figures = sheet->todayFigures();
    ASSERT_EQ(figures.size(), 2) << "no reviews were missed";
    EXPECT_EQ(figures[0].toMap()[QStringLiteral("caption")], QStringLiteral("New"));
    // The expected name is built from the figure's own value, so the check is about the wording
    // and does not depend on how many cards the fixture holds.
    EXPECT_EQ(figures[1].toMap()[QStringLiteral("accessibleName")],
              figures[1].toMap()[QStringLiteral("value")].toString() + QStringLiteral(" Due"));
    EXPECT_EQ(sheet->pacingTone(), QStringLiteral("secondary"));
    // The count comes from the view model and goes through dayCountText, so the line has to agree
    // with the evaluated plan and no number of days is fixed here.
    EXPECT_EQ(sheet->pacingLine(), QStringLiteral("On track — %1 to go.")
                                       .arg(StudyPlanSheetModel::dayCountText(*sheet->viewModel()->daysRemaining())));
    EXPECT_EQ(sheet->currentStreakText(), QStringLiteral("0 days"));

    // A past exam (allowed in the plan form) reads as passed, without figures.
    sheet->pickExamDay(studyPlanTestDay(fixture.app().now().addDays(-3)));
    EXPECT_EQ(sheet->todaySummary(), QStringLiteral("passed"));
    EXPECT_TRUE(sheet->todayFigures().isEmpty());
    EXPECT_EQ(sheet->pacingLine(), QString());

    // Switched off, the plan keeps its date and limits but has nothing for today.
    sheet->setPlanEnabled(false);
    EXPECT_FALSE(sheet->viewModel()->isPlanEnabled());
    EXPECT_EQ(sheet->examDay(), studyPlanTestDay(fixture.app().now().addDays(-3)));
}

TEST(StudyPlanSheetModel, AFolderPlanGovernsItsDecksSheetWhichAsksBeforeRemovingIt)
{
    StudyPlanSheetFixture fixture;
    const tavrel::StudyPlanSheetFactory factory(fixture.app());
    const auto folderSheet = factory.makeForFolder(fixture.biology.id, QStringLiteral("Biology"));
    EXPECT_EQ(folderSheet->subtitle(), QStringLiteral("Biology"));
    EXPECT_EQ(folderSheet->preferredHeight(), 290);
    EXPECT_TRUE(folderSheet->createFooter().startsWith(QStringLiteral("Set an exam date and this folder")));
    folderSheet->createPlan();
    ASSERT_TRUE(folderSheet->viewModel()->isPlanFolderScoped());
    EXPECT_FALSE(folderSheet->showsFolderNote()) << "a folder's own sheet never shows the note";

    // The deck has no plan of its own; its sheet finds the one just created on the folder. That is
    // why the note appears here and not on the folder's sheet.
    const auto deckSheet = factory.makeForDeck(fixture.cells.id);
    EXPECT_TRUE(deckSheet->showsFolderNote());
    // Read by name through the meta-object, as QML would. An unknown property would give an
    // invalid QVariant, which toBool() turns into false, so a renamed property fails here.
    EXPECT_EQ(deckSheet->property("removalNeedsConfirmation").toBool(), true);
    deckSheet->stepReviews(-1);
    // The folder's sheet appears again before it is read, since the step was made through the
    // other sheet. One step down from the default is 200 - 25 = 175.
    folderSheet->appear();
    EXPECT_EQ(folderSheet->reviewsPerDay(), 175) << "the deck's sheet edits the plan it shows: the folder's";

    // removePlan() removes at once, even though removalNeedsConfirmation is true: the model only
    // reports that a question is due, and asking it is left to the caller. The removal takes the
    // plan from the folder as well, not just from this deck.
    deckSheet->removePlan();
    EXPECT_FALSE(deckSheet->viewModel()->hasPlan());
    folderSheet->appear();
    EXPECT_FALSE(folderSheet->viewModel()->hasPlan());
}

TEST(StudyPlanSheetModel, RefusedWritesKeepTheStoredPlanAndPublishTheSentence)
{
    StudyPlanSheetFixture fixture;
    // The sheet writes through fixture.plans, whose refuses switch makes writes fail and whose
    // writes counter is read below. Passing nullopt gives the target no folder, so only a plan on
    // the deck itself can count.
    const auto sheet = fixture.refusableSheet(StudyPlanTarget::deck(fixture.loose.id, std::nullopt));
    const QString sentence = QStringLiteral("The study plan could not be saved. Please try again.");

    fixture.plans->refuses = true;
    sheet->createPlan();
    EXPECT_FALSE(sheet->viewModel()->hasPlan());
    EXPECT_EQ(sheet->viewModel()->persistenceErrorMessage(), sentence);

    fixture.plans->refuses = false;
    sheet->createPlan();
    ASSERT_TRUE(sheet->viewModel()->hasPlan());
    // A write that succeeds clears the message to nullopt, so no earlier failure stays on show.
    EXPECT_EQ(sheet->viewModel()->persistenceErrorMessage(), std::nullopt);

    fixture.plans->refuses = true;
    sheet->stepNewCards(1);
    sheet->removePlan();
    // The refused step would have made this 25. The sheet must go on showing the stored 20.
    EXPECT_EQ(sheet->newCardsPerDay(), 20);
    EXPECT_TRUE(sheet->viewModel()->hasPlan());
    EXPECT_EQ(sheet->viewModel()->persistenceErrorMessage(), sentence);

    // Steps that would leave the range store nothing at all.
    fixture.plans->refuses = false;
    // The counter runs on through the whole test, so the steps are measured against its value
    // here. From 20, four steps store 15, 10, 5 and 0, one write each; the fifth is already at the
    // lower end and adds none, hence + 4.
    const int writes = fixture.plans->writes;
    for (int step = 0; step < 4; ++step)
        sheet->stepNewCards(-1);
    EXPECT_EQ(sheet->newCardsPerDay(), 0);
    EXPECT_FALSE(sheet->canDecreaseNewCards());
    sheet->stepNewCards(-1);
    EXPECT_EQ(fixture.plans->writes, writes + 4);
}

TEST(StudyPlanSheetModel, AProposalLeftInThePastIsReplacedByAFreshOne)
{
    StudyPlanSheetFixture fixture;
    const QDateTime now = fixture.app().now();
    const tavrel::StudyPlanSheetFactory factory(fixture.app());
    {
        // The first sheet is destroyed at the end of this block, so the next one can learn of the
        // past plan only from the store.
        const auto first = factory.makeForDeck(fixture.loose.id);
        first->createPlan();
        first->pickExamDay(studyPlanTestDay(now.addDays(-5)));
    }
    // The sheet opens on the past plan, so its proposal is the plan's date; once the plan is
    // removed, the create form offers the default proposal instead of a past day.
    const auto sheet = factory.makeForDeck(fixture.loose.id);
    sheet->removePlan();
    EXPECT_EQ(sheet->draftExamDay(), studyPlanTestDay(now.addSecs(2'592'000)));
    sheet->createPlan();
    // Compares instants, not days: a plan made from the stale proposal would lie five days before
    // now.
    EXPECT_GE(sheet->viewModel()->plan()->examDate, now);
}
