// The live container's review sessions prepared with their library reads off the main thread: the
// same sessions as the ones it builds at once, for every kind of launch, the reads made in a pinned
// scope.

#include "App/AppContainer.h"
#include "CardContent/CardContentDocument.h"
#include "InMemoryAppContainer.h"
#include "Library/DeckRepository.h"
#include "Stores/UserDefaults.h"
#include "Study/ResumableSessionStore.h"
#include "TestValues.h"
#include "ViewModels/Study/StudySessionViewModel.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrel;

namespace {

// A live container over a store file in a folder of its own, on the tests' fixed clock, with one
// reviewed SM-2 deck: some cards new, some due, some not yet.
struct LiveSessionLibrary {
    // The folder and the clock have their initializers run before this body, so both are ready for
    // the environment. The deck is written last, through the finished container.
    LiveSessionLibrary()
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
        const Deck deck = Deck::full(QUuid::createUuid(), std::nullopt, QStringLiteral("Anatomy"), QString(),
                                     QStringLiteral("book"), DeckAccent::blue, SchedulerDescriptor::sm2v1(),
                                     std::nullopt, {});
        const QDateTime now = tavrel::testing::kReferenceNow;
        // Every fourth card stays new: 10 of the 40. The rest get due dates from five days back to
        // five days ahead. Card 2 was due three days ago (2 % 11 - 5 = -3), while card 7 is due in
        // two days, with an interval of 7 and one lapse.
        for (int c = 0; c < 40; ++c) {
            ReviewState state;
            if (c % 4 != 0) {
                state.repetitions = 2;
                state.lastReviewedAt = now.addDays(-(c % 30));
                state.intervalDays = c % 25;
                state.lapses = c % 3;
                state.dueDate = now.addDays(c % 11 - 5);
            }
            cards.append(Flashcard::make(
                QUuid::createUuid(), deck.id, std::nullopt, 0, CardDirection::forward, {}, std::nullopt,
                CardType::basic,
                CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("Q%1").arg(c)),
                                                     CardSide::withText(QStringLiteral("A%1").arg(c))),
                {}, state));
        }
        app->deckRepository()->createDeckWithCards(deck, cards);
        deckID = deck.id;
    }

    // Must stay ahead of app: members are destroyed in reverse order, so the container lets go of
    // its files before the folder is removed.
    QTemporaryDir folder;
    std::shared_ptr<FixedDateProvider> clock = std::make_shared<FixedDateProvider>(tavrel::testing::kReferenceNow);
    std::unique_ptr<AppContainer> app;
    QList<Flashcard> cards;
    QUuid deckID;
};

// The ids keep the session's order, so comparing two lists also compares the order of study. A
// view model without a session gives an empty list, which lets the missing-deck case go through
// the same comparison.
QList<QUuid> sessionCardIDs(const StudySessionViewModel &session)
{
    QList<QUuid> ids;
    if (session.session()) {
        for (const Flashcard &card : session.session()->cards)
            ids.append(card.id);
    }
    return ids;
}

} // namespace

TEST(AppContainerStudySessionLive, PreparedSessionsAreTheOnesBuiltAtOnceWithTheirReadsInAPinnedScope)
{
    LiveSessionLibrary live;
    // A paused session of the deck, two of its five cards done.
    ResumableSession paused;
    // The session holds cards 0, 3, 6, 9 and 12 of the deck. With two completed it resumes at
    // index 2, which is card 6.
    paused.deckId = live.deckID;
    paused.deckTitle = QStringLiteral("Anatomy");
    for (int c = 0; c < 5; ++c)
        paused.cardIds.push_back(live.cards[c * 3].id);
    paused.completedCount = 2;
    paused.updatedAt = tavrel::testing::kReferenceNow;
    paused.sessionID = QUuid::createUuid();
    paused.preset = StudyPreset::study;
    // Saved before the loop, so the paused session is there in every case, including those that
    // pass resume as false.
    live.app->resumableSessionStore()->save(paused);

    struct Case {
        const char *name;
        // No value and an empty set are separate inputs: "home" passes the first, "deck page, no
        // tile" the second.
        std::optional<std::set<ReviewFilter>> filters;
        bool resume;
        std::optional<QList<QUuid>> cardIDs;
    };
    const Case cases[] = {
        {"deck page, no tile", std::set<ReviewFilter>{}, false, std::nullopt},
        {"home", std::nullopt, false, std::nullopt},
        {"focus tiles", std::set<ReviewFilter>{ReviewFilter::due, ReviewFilter::failed}, false, std::nullopt},
        {"resumed", std::nullopt, true, std::nullopt},
        {"given cards", std::nullopt, true, QList<QUuid>{live.cards[7].id, live.cards[2].id}},
        {"missing deck", std::nullopt, false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name selects the unknown deck, so renaming that entry would quietly turn it
        // into a normal launch. The id is drawn once here so that both builds ask for the same
        // deck.
        const QUuid deck = std::string_view(c.name) == "missing deck" ? QUuid::createUuid() : live.deckID;
        // Built before the run count is taken, so whatever this call does cannot be mistaken for
        // the prepared session's pinned run.
        const auto atOnce = live.app->makeStudySessionViewModel(deck, c.filters, c.resume, false, c.cardIDs);
        const int runsBefore = live.app->pinnedScopeRunner()->runsStarted();
        const std::unique_ptr<StudySessionViewModel> prepared =
            QCoro::waitFor(live.app->prepareStudySessionViewModel(deck, c.filters, c.resume, false, c.cardIDs));
        ASSERT_NE(prepared, nullptr);
        // Exactly one run: the reads share a single scope and are not spread over several.
        EXPECT_EQ(live.app->pinnedScopeRunner()->runsStarted(), runsBefore + 1) << "the reads ran in a pinned scope";
        EXPECT_EQ(prepared->isDeckMissing(), atOnce->isDeckMissing());
        EXPECT_EQ(sessionCardIDs(*prepared), sessionCardIDs(*atOnce));
        EXPECT_EQ(prepared->index(), atOnce->index());
        EXPECT_EQ(prepared->activePreset(), atOnce->activePreset());
        EXPECT_EQ(prepared->deckTitle(), atOnce->deckTitle());
        EXPECT_EQ(prepared->ratingHints(), atOnce->ratingHints());
        // Given cards are left out although that case also passes resume as true: its list names
        // the cards 7 and 2, and the paused session's id and position are not expected of it.
        if (c.resume && !c.cardIDs) {
            EXPECT_EQ(prepared->sessionID(), *paused.sessionID) << "the paused session goes on";
            EXPECT_EQ(prepared->index(), 2);
        }
    }
}
