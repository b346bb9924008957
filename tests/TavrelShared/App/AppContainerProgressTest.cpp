// The live container's progress figures: read in a pinned scope off the main thread, the same figures
// the container's own stores give, and a load that a data-scope change overtook runs again and
// publishes once.

#include "App/AppContainer.h"
#include "App/AppContainerProgress.h"
#include "App/SyncCredentialBinding.h"
#include "Engine/BridgedLearningEngine.h"
#include "Foundation/DateProvider.h"
#include "InMemoryAppContainer.h"
#include "Library/DeckRepository.h"
#include "LibraryLocation/LegacyLibraryImport.h"
#include "Progress/ProgressSnapshot.h"
#include "SignalCounter.h"
#include "Stores/UserDefaults.h"
#include "TestValues.h"
#include "ViewModels/Progress/ProgressViewModel.h"
#include "ViewModels/Study/StudyPlanViewModel.h"
#include "ViewModels/Study/StudySessionViewModel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTimeZone>

using namespace tavrel;
using tavrel::signal_testing::SignalCounter;

namespace {

// A live container over a store file in a folder of its own, on the tests' fixed clock.
struct LiveProgressContainer {
    LiveProgressContainer()
    {
        AppContainer::Environment environment;
        environment.openUserDefaults = [path = folder.filePath(QStringLiteral("defaults.json"))] {
            return UserDefaults::open(path);
        };
        environment.makeChime = [] { return std::make_shared<tavrel::testing::CountingPomodoroChime>(); };
        environment.dateProvider = clock;
        app = std::make_unique<AppContainer>(folder.filePath(QStringLiteral("Tavrel.store")),
                                             folder.filePath(QStringLiteral("Media")), std::nullopt, std::nullopt,
                                             nullptr, environment);
    }

    QUuid addDeck(const QString &title, int cards) const
    {
        const Deck deck = Deck::full(QUuid::createUuid(), std::nullopt, title, QString(), QStringLiteral("book"),
                                     DeckAccent::blue, SchedulerDescriptor::fsrs6(), std::nullopt, {});
        QList<Flashcard> made;
        for (int c = 0; c < cards; ++c)
            made.append(Flashcard::make(
                QUuid::createUuid(), deck.id, std::nullopt, 0, CardDirection::forward, {}, std::nullopt,
                CardType::basic,
                CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("%1 %2").arg(title).arg(c)),
                                                     CardSide::withText(QStringLiteral("Answer"))),
                {}, ReviewState::newState()));
        app->deckRepository()->createDeckWithCards(deck, made);
        return deck.id;
    }

    // An SM-2 deck whose cards were reviewed: some lapsed, some long-spaced, due on either side of now.
    QUuid addReviewedDeck(const QString &title, int cards, int seed) const
    {
        const Deck deck = Deck::full(QUuid::createUuid(), std::nullopt, title, QString(), QStringLiteral("book"),
                                     DeckAccent::blue, SchedulerDescriptor::sm2v1(), std::nullopt, {});
        const QDateTime now = tavrel::testing::kReferenceNow;
        QList<Flashcard> made;
        for (int c = 0; c < cards; ++c) {
            const int mix = seed * 7 + c * 3;
            ReviewState state;
            if (mix % 5 != 0) {
                state.repetitions = 3;
                state.lastReviewedAt = now.addDays(-(mix % 40));
                state.intervalDays = mix % 50;
                state.lapses = mix % 3;
                state.dueDate = now.addDays(mix % 20 - 8);
            }
            made.append(Flashcard::make(
                QUuid::createUuid(), deck.id, std::nullopt, 0, CardDirection::forward, {}, std::nullopt,
                CardType::basic,
                CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("%1 %2").arg(title).arg(c)),
                                                     CardSide::withText(QStringLiteral("Answer"))),
                {}, state));
        }
        app->deckRepository()->createDeckWithCards(deck, made);
        return deck.id;
    }

    QTemporaryDir folder;
    std::shared_ptr<FixedDateProvider> clock = std::make_shared<FixedDateProvider>(tavrel::testing::kReferenceNow);
    std::unique_ptr<AppContainer> app;
};

// Generous: the instrumented build on a busy machine runs the off-main reads far slower.
bool waitUntilProgressLoaded(const ProgressViewModel &progress)
{
    QDeadlineTimer patience(30000);
    while (progress.isLoading() && !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return !progress.isLoading();
}

} // namespace

TEST(AppContainerProgressLive, FiguresLoadOffTheMainThreadAsTheContainersOwnStoresGiveThem)
{
    LiveProgressContainer live;
    const QUuid anatomy = live.addDeck(QStringLiteral("Anatomy"), 4);
    live.addDeck(QStringLiteral("Botany"), 2);
    // A review in the history and a plan on a deck, so every part of the figures has something to read.
    const auto session = live.app->makeStudySessionViewModel(anatomy);
    session->reveal();
    session->rate(ReviewRating::good);
    ASSERT_FALSE(session->failureMessage());
    live.app->makeStudyPlanViewModelForDeck(anatomy)->createPlan(tavrel::testing::kReferenceNow.addDays(20));

    const auto progress = live.app->makeProgressViewModel();
    SignalCounter published(progress.get(), &ProgressViewModel::analyticsChanged);
    progress->reload();
    EXPECT_TRUE(progress->isLoading()) << "nothing is read on the main thread";
    EXPECT_FALSE(progress->hasLoadedProgress());
    ASSERT_TRUE(waitUntilProgressLoaded(*progress));
    ASSERT_TRUE(progress->hasLoadedProgress());
    EXPECT_EQ(published.count(), 1);

    const AppContainer &app = *live.app;
    const ProgressFigureStores main{app.deckRepository(), app.progressRepository(), app.learningHistoryStore(),
                                    app.studyPlanStore()};
    EXPECT_EQ(progress->snapshot(), LoadProgressUseCase(app.progressRepository()).execute());
    EXPECT_EQ(progress->analytics(),
              progressAnalyticsOver(main, app.learningEngine(), app.dateProvider(), QTimeZone::systemTimeZone()).execute());
    EXPECT_EQ(progress->analytics().mastery.newCount, 5);
    EXPECT_EQ(progress->snapshot().dailyGoal.completed, 1);
}

// Many decks are surveyed on several threads at once, each on a connection of its own, and the snapshot
// beside them: the figures, weak cards and decks in their order included, are those read in one pass.
TEST(AppContainerProgressLive, ManyDecksReadOnSeveralThreadsGiveTheFiguresOfOnePass)
{
    LiveProgressContainer live;
    for (int d = 0; d < 24; ++d)
        live.addReviewedDeck(QStringLiteral("Deck %1").arg(d), 9, d);

    const auto progress = live.app->makeProgressViewModel();
    progress->reload();
    ASSERT_TRUE(waitUntilProgressLoaded(*progress));

    const AppContainer &app = *live.app;
    const ProgressFigureStores main{app.deckRepository(), app.progressRepository(), app.learningHistoryStore(),
                                    app.studyPlanStore()};
    const ProgressAnalytics onePass =
        progressAnalyticsOver(main, app.learningEngine(), app.dateProvider(), QTimeZone::systemTimeZone()).execute();
    EXPECT_EQ(progress->analytics(), onePass);
    EXPECT_EQ(progress->snapshot(), LoadProgressUseCase(app.progressRepository()).execute());
    // Every kind of card is there, so the comparison covers each count and list.
    EXPECT_GT(onePass.mastery.failedCount, 0);
    EXPECT_GT(onePass.mastery.masteredCount, 0);
    EXPECT_GT(onePass.mastery.inProcessCount, 0);
    EXPECT_GT(onePass.mastery.newCount, 0);
    EXPECT_EQ(onePass.weakSpots.cards.size(), 5);
    EXPECT_EQ(onePass.weakSpots.decks.size(), 3);
    EXPECT_GT(progress->snapshot().stats.due, 0);
}

TEST(AppContainerProgressLive, AScopeChangeDuringALoadDropsItsFiguresAndLoadsInTheNewSelection)
{
    LiveProgressContainer live;
    live.addDeck(QStringLiteral("Anatomy"), 3);
    const auto progress = live.app->makeProgressViewModel();
    SignalCounter published(progress.get(), &ProgressViewModel::analyticsChanged);
    const int runsBefore = live.app->pinnedScopeRunner()->runsStarted();

    // The load has taken its snapshot of the selection before reload() returns; the change lands
    // while it runs, so whatever it read is dropped and the figures are read again.
    progress->reload();
    live.addDeck(QStringLiteral("Botany"), 2);
    live.app->credentialBinding()->callbacks().onCredentialsChanged();

    ASSERT_TRUE(waitUntilProgressLoaded(*progress));
    EXPECT_EQ(live.app->pinnedScopeRunner()->runsStarted() - runsBefore, 2);
    EXPECT_EQ(published.count(), 1) << "only the figures read in the new selection are published";
    EXPECT_EQ(progress->analytics().mastery.newCount, 5);
}

// The forms without a pinned scope read on the spot: published before reload() returns.
TEST(AppContainerProgressInMemory, FiguresLoadOnTheSpot)
{
    tavrel::testing::InMemoryAppContainerFixture fixture;
    const auto progress = fixture.start().makeProgressViewModel();
    progress->reload();
    EXPECT_FALSE(progress->isLoading());
    EXPECT_TRUE(progress->hasLoadedProgress());
    const std::unique_ptr<AppContainer> preview = AppContainer::preview();
    const auto previewed = preview->makeProgressViewModel();
    previewed->reload();
    EXPECT_TRUE(previewed->hasLoadedProgress());
}

TEST(AppContainerProgressLive, ASavedGoalReadsTheFiguresOnceMore)
{
    LiveProgressContainer live;
    live.addDeck(QStringLiteral("Anatomy"), 2);
    const auto progress = live.app->makeProgressViewModel();
    progress->reload();
    ASSERT_TRUE(waitUntilProgressLoaded(*progress));
    SignalCounter published(progress.get(), &ProgressViewModel::snapshotChanged);
    const int runsBefore = live.app->pinnedScopeRunner()->runsStarted();

    progress->updateDailyGoal(42);
    ASSERT_TRUE(waitUntilProgressLoaded(*progress));
    EXPECT_EQ(live.app->pinnedScopeRunner()->runsStarted() - runsBefore, 1);
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(progress->snapshot().dailyGoal.target, 42);
}
