// The application container over the shared in-memory store: the start-up move of earlier study
// settings, defaults for unreadable stored values, the stores wired into one graph, view models made
// from it working end to end, the credential binding, the preview's twins, and the live form over a
// store file holding the library lock.

#include "App/AppContainer.h"
#include "App/SessionEndAdvertising.h"
#include "App/SyncCredentialBinding.h"
#include "InMemoryAppContainer.h"
#include "LearningHistory/LearningHistoryStore.h"
#include "Library/DeckRepository.h"
#include "LibraryLocation/LibraryLock.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Progress/ProgressRepository.h"
#include "Repositories/LocalDeckRepository.h"
#include "SignalCounter.h"
#include "Stores/PreferenceStores.h"
#include "Stores/StoredStudySettingsStores.h"
#include "Stores/UserDefaultsPomodoroStore.h"
#include "Stores/UserDefaultsStudySettingsStores.h"
#include "Study/DeckStudySettingsStore.h"
#include "Study/LocalPreferencesStore.h"
#include "Study/Pomodoro.h"
#include "Study/StudySettingsStore.h"
#include "ViewModels/Progress/HomeViewModel.h"
#include "ViewModels/Progress/LocalProfileCoordinator.h"
#include "ViewModels/Progress/ProfileViewModel.h"
#include "ViewModels/Progress/ProgressRefreshNotifier.h"
#include "ViewModels/Progress/ProgressViewModel.h"
#include "ViewModels/Study/PomodoroController.h"
#include "ViewModels/Study/StudyPlanViewModel.h"
#include "ViewModels/Study/StudySessionViewModel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QFile>

using namespace tavrel;
using namespace tavrel::persistence;
using tavrel::testing::InMemoryAppContainerFixture;
using tavrel::testing::kReferenceNow;

namespace {

// Changes one field and leaves the others at their defaults, so comparing whole values also
// notices a field that was lost or altered on the way.
StudySessionSettings appContainerSessionSettings(std::int64_t maxCards)
{
    StudySessionSettings settings;
    settings.maxCardsPerSession = maxCards;
    return settings;
}

DeckStudySettings appContainerDeckSettings(std::int64_t cardsPerSession)
{
    DeckStudySettings settings;
    settings.cardsPerSession = cardsPerSession;
    return settings;
}

// Gives each deck a new id and the FSRS-6 scheduler. Without a folder id the deck is unfiled.
Deck appContainerDeck(const QString &title, QList<Flashcard> cards = {}, std::optional<QUuid> folderID = std::nullopt)
{
    return Deck::full(QUuid::createUuid(), folderID, title, QString(), QStringLiteral("book"), DeckAccent::blue,
                      SchedulerDescriptor::fsrs6(), std::nullopt, std::move(cards));
}

// Makes a card in the new state whose answer is the question with an exclamation mark. The deck id
// has to be that of the deck the card is stored with.
Flashcard appContainerCard(const QUuid &deckID, const QString &question)
{
    return Flashcard::make(QUuid::createUuid(), deckID, std::nullopt, 0, CardDirection::forward, {}, std::nullopt,
                           CardType::basic,
                           CardContentDocument::fromLegacySides(CardSide::withText(question),
                                                                CardSide::withText(question + QStringLiteral("!"))),
                           {}, ReviewState::newState());
}

// Each start() builds a container over the same store and user defaults, which is how these tests
// play a restart. The member container then names the newest one, and the tests use no container
// reference from before a later start().
class AppContainerTest : public ::testing::Test, public InMemoryAppContainerFixture {
protected:
    QString selectedScope() const { return persistence->scopeProvider().currentScope().rawValue(); }
    // Reads the row of the scope selected at the time of the call, so the answer follows a change
    // of account. It tests as false when that scope has no row.
    PersistedUserSettings settingsRow()
    {
        store::ModelContext main = context();
        return scopeRow<PersistedUserSettings>(main, selectedScope());
    }
    // The deck's id is fixed before the cards are made, as each card must name it. Titles are
    // numbered from 0: "Physiology" with 3 cards gives "Physiology 0" to "Physiology 2".
    QUuid addDeck(AppContainer &app, const QString &title, int cards = 0)
    {
        Deck deck = appContainerDeck(title);
        QList<Flashcard> made;
        for (int c = 0; c < cards; ++c)
            made.append(appContainerCard(deck.id, QStringLiteral("%1 %2").arg(title).arg(c)));
        app.deckRepository()->createDeckWithCards(deck, made);
        return deck.id;
    }
};

// Goes through three starts. The first only makes the decks, the second moves the earlier values
// 60 and 45 into the object store, and the third finds different earlier values and must leave the
// stored ones alone.
TEST_F(AppContainerTest, TheStartUpMoveTakesDifferingEarlierSettingsOnceAndNeverOverwrites)
{
    // The decks have to exist before the next start, since the per-deck settings saved below are
    // looked up by their ids.
    const QUuid moved = addDeck(start(), QStringLiteral("Moved"));
    const QUuid atDefaults = addDeck(*container, QStringLiteral("At defaults"));
    UserDefaultsStudySettingsStore(userDefaults).saveStudySettings(appContainerSessionSettings(60));
    UserDefaultsDeckStudySettingsStore earlierDecks(userDefaults);
    earlierDecks.save(appContainerDeckSettings(45), moved);
    earlierDecks.save(DeckStudySettings::defaultValue(), atDefaults);
    // Taken after the earlier values are written and before the move, so a move that deleted or
    // added keys would show.
    const QStringList keysBefore = userDefaults->allKeys();

    AppContainer &second = start();
    EXPECT_EQ(second.studySettingsStore()->loadStudySettings(), appContainerSessionSettings(60));
    EXPECT_EQ(second.deckStudySettingsStore()->settings(moved), appContainerDeckSettings(45));
    // Decodes the stored bytes instead of asking the store for the deck's settings, which would
    // answer the defaults whether or not an entry had been written.
    const auto storedDecks = StoredDeckStudySettingsStore::decodeValues(settingsRow().deckStudySettingsData().value_or(QByteArray()));
    ASSERT_TRUE(storedDecks);
    EXPECT_FALSE(storedDecks->contains(atDefaults)) << "a deck at the defaults moves nothing";
    EXPECT_EQ(userDefaults->allKeys(), keysBefore) << "the earlier values stay where they were";

    // Changed afterwards in the object store, and differently in the user defaults: the store wins.
    second.studySettingsStore()->saveStudySettings(appContainerSessionSettings(25));
    // Both earlier values now differ from the stored ones: 99 against 25 for sessions and 75
    // against 45 for the deck. The deck's stored value was itself moved and never edited, and even
    // so it is not replaced.
    UserDefaultsStudySettingsStore(userDefaults).saveStudySettings(appContainerSessionSettings(99));
    earlierDecks.save(appContainerDeckSettings(75), moved);
    AppContainer &third = start();
    EXPECT_EQ(third.studySettingsStore()->loadStudySettings(), appContainerSessionSettings(25));
    EXPECT_EQ(third.deckStudySettingsStore()->settings(moved), appContainerDeckSettings(45));
}

TEST_F(AppContainerTest, EarlierSettingsAtTheDefaultsWriteNothing)
{
    const QUuid deck = addDeck(start(), QStringLiteral("Deck"));
    UserDefaultsStudySettingsStore(userDefaults).saveStudySettings(StudySessionSettings::defaultValue());
    UserDefaultsDeckStudySettingsStore(userDefaults).save(DeckStudySettings::defaultValue(), deck);
    // This start would run the move. Both earlier values equal the defaults, so there is nothing
    // to carry over and no row may appear.
    start();
    EXPECT_FALSE(settingsRow()) << "no settings row is made for values at the defaults";
}

// An unreadable value counts as present: it reads as the default, but neither the start-up move
// nor the reading may replace it.
TEST_F(AppContainerTest, UnreadableStoredValuesReadAsDefaultsAndStayAsStored)
{
    // JSON cut off in the middle, so decoding has to fail. The same bytes go into all four places
    // and can be compared exactly afterwards.
    const QByteArray broken("{\"not\": json");
    const QUuid deck = addDeck(start(), QStringLiteral("Deck"));
    {
        store::ModelContext main = context();
        // Inserted under the selected scope, where the next start looks, with the broken bytes as
        // both the session and the deck settings.
        main.insert(initUserSettings(main.schema(), selectedScope(), broken, broken).record());
        main.save();
    }
    userDefaults->setValue(UserDefaultsPomodoroStore::settingsKey, broken);
    userDefaults->setValue(UserDefaultsLocalPreferencesStore::defaultKey, broken);
    // An earlier value that would move if the stored one could be read.
    UserDefaultsStudySettingsStore(userDefaults).saveStudySettings(appContainerSessionSettings(60));
    UserDefaultsDeckStudySettingsStore(userDefaults).save(appContainerDeckSettings(45), deck);

    AppContainer &app = start();
    // The defaults are expected here and not the earlier 60: the unreadable row blocks the move.
    EXPECT_EQ(app.studySettingsStore()->loadStudySettings(), StudySessionSettings::defaultValue());
    EXPECT_EQ(app.deckStudySettingsStore()->settings(deck), DeckStudySettings::defaultValue());
    EXPECT_EQ(app.localPreferencesStore()->loadPreferences(), LocalPreferences::defaultValue());
    EXPECT_EQ(app.pomodoro().settings(), PomodoroSettings());

    // These checks come after every value has been read once, so they also catch a reader that
    // would write its defaults back.
    EXPECT_EQ(settingsRow().studySessionData(), broken);
    EXPECT_EQ(settingsRow().deckStudySettingsData(), broken);
    EXPECT_EQ(userDefaults->value(UserDefaultsPomodoroStore::settingsKey).toByteArray(), broken);
    EXPECT_EQ(userDefaults->value(UserDefaultsLocalPreferencesStore::defaultKey).toByteArray(), broken);
}

TEST_F(AppContainerTest, ADecksSchedulerIsRecordedInTheHistoryWithTheDeck)
{
    AppContainer &app = start();
    const QUuid deck = addDeck(app, QStringLiteral("Deck"));
    // The test never writes to the history itself. The one event has to come from creating the
    // deck.
    const auto policies = app.learningHistoryStore()->schedulerPolicyEvents(deck);
    ASSERT_EQ(policies.size(), 1u);
}

TEST_F(AppContainerTest, AShortSessionFromTheContainerIsStoredAndSignalsProgressOnce)
{
    AppContainer &app = start();
    // With a single card, one rating both records a review and finishes the session, so one
    // refresh signal is all there should be.
    const QUuid deck = addDeck(app, QStringLiteral("Anatomy"), 1);
    // Attached after the deck is made, so that signals from its creation are not counted.
    tavrel::signal_testing::SignalCounter refreshes(&app.progressRefreshNotifier(), &ProgressRefreshNotifier::refreshIDChanged);

    const auto session = app.makeStudySessionViewModel(deck);
    ASSERT_EQ(session->cardCount(), 1);
    // Read before rating, while the card is still the current one. It is needed later to find the
    // stored card.
    const QUuid cardID = session->currentCard()->id;
    session->reveal();
    session->rate(ReviewRating::good);
    EXPECT_FALSE(session->failureMessage());
    EXPECT_TRUE(session->isFinished());
    EXPECT_EQ(refreshes.count(), 1);

    // Durable in the shared store: a later start reads the review, the card's state and the activity.
    AppContainer &next = start();
    const auto events = next.learningHistoryStore()->reviewEvents(std::nullopt);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.front().sessionID, session->sessionID());
    const auto stored = next.deckRepository()->cards({cardID});
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored.front().reviewState.lastReviewedAt);
    const auto activity = next.progressRepository()->recentActivity(10);
    ASSERT_EQ(activity.size(), 1);
    EXPECT_EQ(activity.front().title, QStringLiteral("Reviewed 1 card"));
}

TEST_F(AppContainerTest, AStudyPlanSheetFromTheContainerSavesIntoTheStore)
{
    AppContainer &app = start();
    const QUuid deck = addDeck(app, QStringLiteral("Physiology"), 3);
    const auto sheet = app.makeStudyPlanViewModelForDeck(deck);
    EXPECT_EQ(sheet->scheduler(), SchedulerDescriptor::fsrs6());
    EXPECT_FALSE(sheet->hasPlan());
    sheet->createPlan(kReferenceNow.addDays(20));
    EXPECT_TRUE(sheet->hasPlan());
    EXPECT_FALSE(sheet->persistenceErrorMessage());

    // The sheet comes from a new container and is asked at once, without a reload call, so the
    // plan must have been read from the store while the sheet was being made.
    const auto reread = start().makeStudyPlanViewModelForDeck(deck);
    EXPECT_TRUE(reread->hasPlan()) << "made with its plan already loaded";

    // An id that no deck has still yields a usable sheet, with the FSRS-6 scheduler and no plan,
    // instead of a failure.
    const auto missing = container->makeStudyPlanViewModelForDeck(QUuid::createUuid());
    EXPECT_EQ(missing->scheduler(), SchedulerDescriptor::fsrs6());
    EXPECT_FALSE(missing->hasPlan());
}

// Follows edits from the profile screen to two other screens of the same container, and then
// through a new container.
TEST_F(AppContainerTest, ProgressScreensFromTheContainerSaveIntoItsStoresAndSignalChanges)
{
    AppContainer &app = start();
    addDeck(app, QStringLiteral("Deck"), 2);
    tavrel::signal_testing::SignalCounter refreshes(&app.progressRefreshNotifier(), &ProgressRefreshNotifier::refreshIDChanged);
    const auto profile = app.makeProfileViewModel();
    // The surrounding spaces are dropped on saving: the name reads back as "Ada" after the
    // restart.
    profile->updateDisplayName(QStringLiteral("  Ada "));
    // Above the highest goal that is kept, so 900 is stored as 500, and the home screen and the
    // next container must both see 500.
    profile->updateDailyGoal(900);
    EXPECT_FALSE(profile->persistenceErrorMessage());
    // Two edits were made but one signal is expected: changing the name does not count as a
    // progress change.
    EXPECT_EQ(refreshes.count(), 1) << "the saved goal signals one progress change";

    const auto home = app.makeHomeViewModel();
    home->reload();
    EXPECT_EQ(home->snapshot().dailyGoal.target, 500);
    const auto progress = app.makeProgressViewModel();
    progress->reload();
    EXPECT_TRUE(progress->hasLoadedProgress());
    // Both cards of the deck are unrated, so both count as new.
    EXPECT_EQ(progress->analytics().mastery.newCount, 2);

    AppContainer &next = start();
    EXPECT_EQ(next.localProfile().displayName(), QStringLiteral("Ada"));
    EXPECT_EQ(next.progressRepository()->dailyGoal().target, 500);
}

TEST_F(AppContainerTest, SharedObjectsAreMadeOnFirstUseAndKept)
{
    AppContainer &app = start();
    // Comparing addresses shows that a second call returns the same object and does not build
    // another.
    EXPECT_EQ(&app.pomodoro(), &app.pomodoro());
    EXPECT_EQ(&app.sessionEndAdvertising(), &app.sessionEndAdvertising());
    EXPECT_FALSE(app.sessionEndAdvertising().privacyOptionsRequired());
    EXPECT_EQ(app.sessionEndAdvertising().sessionEndAction(), SessionEndAdvertising::SessionEndAction::showSummary);
    EXPECT_EQ(app.now(), kReferenceNow);
    EXPECT_FALSE(app.readsOffMain()) << "an in-memory store has no off-main readers";
    EXPECT_FALSE(app.importLegacyMediaIndex(QStringLiteral("/nowhere/CardMediaIndex.json"))) << "no library media folder";
    EXPECT_FALSE(app.pinnedScopeRunner());
    const QUuid deck = addDeck(app, QStringLiteral("Read at once"));
    EXPECT_TRUE(QCoro::waitFor(app.loadDeckOffMain(deck))) << "read on the spot without off-main readers";
    // Cancelled before the load begins. The deck exists and was just read, so the empty answer can
    // only come from the token.
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_FALSE(QCoro::waitFor(app.loadDeckOffMain(deck, cancelled)));
}

// A request is kept once per account with its first time. Repeating it succeeds without changing
// anything, and a failed save must leave no half-made row behind.
TEST_F(AppContainerTest, ADeletionRequestIsRecordedOnceAndKeepsItsFirstTime)
{
    AppContainer &app = start();
    SyncCredentialBinding &binding = *app.credentialBinding();
    EXPECT_TRUE(binding.recordAccountDeletionRequest(QStringLiteral("acct-1")));
    // Moves the clock on by 60 so that the second request would carry another time if it overwrote
    // the first.
    clock->advance(60);
    EXPECT_TRUE(binding.recordAccountDeletionRequest(QStringLiteral("acct-1")));
    store::ModelContext main = context();
    const auto rows = fetchAll<PersistedAccountDeletion>(main);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().requestedAt(), kReferenceNow);
    EXPECT_FALSE(rows.front().confirmedAt());

    persistence->container()->failNextSave();
    // Uses another account, because this request needs a new row and therefore a save that can
    // fail. The row count of 1 afterwards is still acct-1's.
    EXPECT_FALSE(binding.recordAccountDeletionRequest(QStringLiteral("acct-2")));
    EXPECT_EQ(fetchAll<PersistedAccountDeletion>(main).size(), 1u) << "a failed save is rolled back";
}

TEST_F(AppContainerTest, TheCredentialCallbacksSelectTheAccountsScopeAndRenewTheEpoch)
{
    AppContainer &app = start();
    const QUuid deck = addDeck(app, QStringLiteral("Kept"));
    const SyncCredentialCallbacks callbacks = app.credentialBinding()->callbacks();

    const auto epoch = persistence->scopeProvider().syncSnapshot();
    // A change of credentials renews the snapshot even though no other scope is selected, so work
    // tied to the earlier one can be told apart.
    callbacks.onCredentialsChanged();
    EXPECT_NE(persistence->scopeProvider().syncSnapshot(), epoch);

    // Recorded first, so that the empty table after the sign-in shows a request being withdrawn
    // and not merely absent.
    EXPECT_TRUE(callbacks.onAccountDeletionRequested(QStringLiteral("acct-1")));
    EXPECT_TRUE(callbacks.onAccountSelected(QStringLiteral("acct-1")));
    EXPECT_EQ(selectedScope(), QStringLiteral("account:acct-1"));
    store::ModelContext main = context();
    EXPECT_TRUE(fetchAll<PersistedAccountDeletion>(main).empty()) << "signing in withdraws an unconfirmed request";
    // The deck was made while signed out and is looked up through the same repository after the
    // scope changed, so its rows must have moved along.
    EXPECT_TRUE(app.deckRepository()->deckMetadata(deck)) << "the signed-out library moves into the account";
}

TEST_F(AppContainerTest, ASignInThatChangesTheScopeTellsTheScreensOnTheMainQueue)
{
    AppContainer &app = start();
    const auto home = app.makeHomeViewModel();
    home->reload();
    tavrel::signal_testing::SignalCounter refreshes(&app.progressRefreshNotifier(),
                                                    &ProgressRefreshNotifier::refreshIDChanged);
    const SyncCredentialCallbacks callbacks = app.credentialBinding()->callbacks();

    ASSERT_TRUE(callbacks.onAccountSelected(QStringLiteral("acct-1")));
    // The callback has returned but no event has been processed yet. A count of 1 here would mean
    // that screens were refreshed from inside the credential change.
    EXPECT_EQ(refreshes.count(), 0) << "the notice is queued, not sent inside the callback";
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes.count(), 1);

    // The same account again keeps the scope: nothing to tell.
    ASSERT_TRUE(callbacks.onAccountSelected(QStringLiteral("acct-1")));
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes.count(), 1);
}

TEST_F(AppContainerTest, ASelectionTheStoreRefusesAnswersFalseAndKeepsTheScope)
{
    AppContainer &app = start();
    const QUuid deck = addDeck(app, QStringLiteral("Kept"));
    const QString before = selectedScope();
    tavrel::signal_testing::SignalCounter refreshes(&app.progressRefreshNotifier(),
                                                    &ProgressRefreshNotifier::refreshIDChanged);

    // Arms a failure for the next save, so it comes after the deck is stored and directly before
    // the selection that is to be refused.
    persistence->container()->failNextSave();
    EXPECT_FALSE(app.credentialBinding()->callbacks().onAccountSelected(QStringLiteral("acct-1")));
    // Notices are queued, so without this step the count of 0 would hold even if one had been
    // sent.
    QCoreApplication::processEvents();
    EXPECT_EQ(selectedScope(), before);
    EXPECT_EQ(refreshes.count(), 0);
    EXPECT_TRUE(app.deckRepository()->deckMetadata(deck));
}

// Deletion here ends the account, not the library: the rows go from account:acct-1 to a signed-out
// scope that becomes the selected one.
TEST_F(AppContainerTest, DeletingTheSignedInAccountKeepsItsRowsInAFreshSignedOutScope)
{
    AppContainer &app = start();
    const QUuid deck = addDeck(app, QStringLiteral("Kept"));
    const SyncCredentialCallbacks callbacks = app.credentialBinding()->callbacks();
    ASSERT_TRUE(callbacks.onAccountSelected(QStringLiteral("acct-1")));
    ASSERT_EQ(selectedScope(), QStringLiteral("account:acct-1"));

    EXPECT_TRUE(callbacks.onAccountDeleted(QStringLiteral("acct-1")));
    // Only the prefix is checked, as the rest of a signed-out scope's name is not known
    // beforehand.
    EXPECT_TRUE(selectedScope().startsWith(QStringLiteral("anonymous:"))) << selectedScope().toStdString();
    EXPECT_TRUE(app.deckRepository()->deckMetadata(deck)) << "the rows moved with the selection";
    store::ModelContext main = context();
    EXPECT_TRUE(fetchAll<PersistedAccountDeletion>(main).empty()) << "a finished deletion leaves no request";

    // Another account's deletion, with nothing of it stored, leaves the selection and the library alone.
    const QString signedOut = selectedScope();
    // Deleting an account that is neither selected nor stored still answers true, as there is
    // nothing to do. The scope saved above must stay exactly the same.
    EXPECT_TRUE(callbacks.onAccountDeleted(QStringLiteral("acct-2")));
    EXPECT_EQ(selectedScope(), signedOut);
    EXPECT_TRUE(app.deckRepository()->deckMetadata(deck));
    EXPECT_TRUE(fetchAll<PersistedAccountDeletion>(main).empty());
}

// Hands the preview a library and uses it as an application would. Objects that need a real store
// are null, while a study session still runs to its end and signals progress.
TEST(AppContainerPreview, HoldsTheGivenLibraryInTwinsAndStoresNothing)
{
    Deck unfiled = appContainerDeck(QStringLiteral("Unfiled"));
    unfiled.cards = {appContainerCard(unfiled.id, QStringLiteral("Q"))};
    Folder folder;
    folder.id = QUuid::createUuid();
    folder.name = QStringLiteral("Folder");
    folder.symbolName = QStringLiteral("folder");
    // The filed deck carries the folder's id and also sits in the folder's own list, so the two
    // sides of the relation agree.
    folder.decks = {appContainerDeck(QStringLiteral("Filed"), {}, folder.id)};
    AppContainer::Environment environment;
    environment.dateProvider = std::make_shared<FixedDateProvider>(kReferenceNow);
    environment.makeChime = [] { return std::make_shared<tavrel::testing::CountingPomodoroChime>(); };
    // The first list holds folders with their decks, the second the unfiled decks. One of each
    // gives the 2 decks expected below.
    const auto preview = AppContainer::preview({{folder}, {unfiled}}, environment);

    EXPECT_FALSE(preview->persistence());
    EXPECT_FALSE(preview->credentialBinding());
    EXPECT_FALSE(preview->readsOffMain());
    EXPECT_EQ(preview->deckRepository()->allDeckMetadata().size(), 2);
    EXPECT_EQ(preview->makeStudyPlanViewModelForFolder(folder.id)->scheduler(), SchedulerDescriptor::fsrs6());

    tavrel::signal_testing::SignalCounter refreshes(&preview->progressRefreshNotifier(), &ProgressRefreshNotifier::refreshIDChanged);
    const auto session = preview->makeStudySessionViewModel(unfiled.id);
    ASSERT_EQ(session->cardCount(), 1);
    session->reveal();
    session->rate(ReviewRating::good);
    EXPECT_TRUE(session->isFinished());
    EXPECT_EQ(refreshes.count(), 1);
    EXPECT_FALSE(preview->importLegacyMediaIndex(std::nullopt));
}

// Uses three schedulers so that every outcome is distinct: FSRS-6 when the folder has no deck of
// its own, FSRS-1 for the nested deck and SM-2 for the deck added later.
TEST(AppContainerPreview, AFolderPlanTakesTheSchedulerOfTheFirstDeckDirectlyInsideTheFolder)
{
    Folder outer;
    outer.id = QUuid::createUuid();
    outer.name = QStringLiteral("Medicine");
    outer.symbolName = QStringLiteral("folder");
    Folder inner;
    inner.id = QUuid::createUuid();
    // The folders are passed side by side in one list, and this id alone makes the inner one a
    // sub-folder.
    inner.parentFolderId = outer.id;
    inner.name = QStringLiteral("Cardiology");
    inner.symbolName = QStringLiteral("folder");
    Deck nested = appContainerDeck(QStringLiteral("Nested"), {}, inner.id);
    nested.scheduler = SchedulerDescriptor::fsrs1();
    inner.decks = {nested};
    AppContainer::Environment environment;
    environment.dateProvider = std::make_shared<FixedDateProvider>(kReferenceNow);
    environment.makeChime = [] { return std::make_shared<tavrel::testing::CountingPomodoroChime>(); };
    const auto preview = AppContainer::preview({{outer, inner}, {}}, environment);

    // A sub-folder's deck does not count for the folder above it.
    EXPECT_EQ(preview->makeStudyPlanViewModelForFolder(outer.id)->scheduler(), SchedulerDescriptor::fsrs6());
    EXPECT_EQ(preview->makeStudyPlanViewModelForFolder(inner.id)->scheduler(), SchedulerDescriptor::fsrs1());

    Deck direct = appContainerDeck(QStringLiteral("Direct"), {}, outer.id);
    direct.scheduler = SchedulerDescriptor::sm2v1();
    preview->deckRepository()->createDeckWithCards(direct, {});
    // A new sheet is made after the deck is added, since the scheduler under test is the one found
    // when a sheet is made.
    const auto plan = preview->makeStudyPlanViewModelForFolder(outer.id);
    EXPECT_EQ(plan->scheduler(), SchedulerDescriptor::sm2v1());
    EXPECT_EQ(plan->target(), StudyPlanTarget::folder(outer.id));
}

// Opens a container on real files, uses it, closes it at the end of the inner block and opens a
// second one on the same files. Only the store file and the deck's id link the two.
TEST(AppContainerLive, OpensOverAStoreFileHoldsTheLibraryLockAndClosesAgain)
{
    // Declared first so that it is destroyed last: the directory must outlast both containers that
    // keep files in it.
    QTemporaryDir folder;
    const QString storeFile = folder.filePath(QStringLiteral("Tavrel.store"));
    const QString lockFile = folder.filePath(QStringLiteral("library.lock"));
    const LibraryLockHolder holder{1, std::nullopt, QStringLiteral("Tavrel"), QStringLiteral("1.0")};
    AppContainer::Environment environment;
    // The path is captured by value, so the same environment can open the user defaults again for
    // the second container.
    environment.openUserDefaults = [path = folder.filePath(QStringLiteral("defaults.json"))] { return UserDefaults::open(path); };
    environment.makeChime = [] { return std::make_shared<tavrel::testing::CountingPomodoroChime>(); };

    // Declared outside the block because the reopened container is asked for this deck after the
    // first one is gone.
    QUuid deck;
    {
        auto app = std::make_unique<AppContainer>(storeFile, folder.filePath(QStringLiteral("Media")), std::nullopt,
                                                  std::nullopt, nullptr, environment);
        auto taken = LibraryLock::acquire(lockFile, holder);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<LibraryLock>>(taken));
        // Ownership of the lock passes to the container, so from here the lock lasts exactly as
        // long as the container does.
        app->libraryLock = std::move(std::get<std::unique_ptr<LibraryLock>>(taken));
        EXPECT_TRUE(app->readsOffMain());
        ASSERT_TRUE(app->persistence());
        const Deck onFile = appContainerDeck(QStringLiteral("On file"));
        deck = onFile.id;
        app->deckRepository()->createDeck(onFile);
        // Even the same process with the same holder details is refused, so the result shows that
        // the lock is really taken and not just noted.
        EXPECT_TRUE(std::holds_alternative<LibraryLock::HeldElsewhere>(LibraryLock::acquire(lockFile, holder)))
            << "the container keeps the lock";
        EXPECT_TRUE(app->importLegacyMediaIndex(folder.filePath(QStringLiteral("CardMediaIndex.json"))))
            << "a library media folder answers the earlier index's import";

        // Off the main thread on the container's own pool, each run in a context of its own.
        ASSERT_TRUE(app->pinnedScopeRunner());
        const std::optional<Deck> read = QCoro::waitFor(app->loadDeckOffMain(deck));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->title, QStringLiteral("On file"));
        // Runs on a pool thread, so it builds its repository from the scope it is given and not
        // from the container's own. It returns a plain number, so nothing bound to that context
        // leaves it.
        std::function<int(PinnedScope &)> countDecks = [](PinnedScope &scope) {
            return int(LocalDeckRepository(scope.context, scope.provider).fetchDecks().size());
        };
        // Blocks until the pool has finished. The count is 1 because one deck was created in this
        // store.
        EXPECT_EQ(QCoro::waitFor(app->performInPinnedScope<int>({}, countDecks)), 1);
    }
    // The lock acquired for this check is a temporary and is released again at the end of the
    // statement, before the container is reopened.
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<LibraryLock>>(LibraryLock::acquire(lockFile, holder)))
        << "closing the container releases the lock";
    AppContainer reopened(storeFile, folder.filePath(QStringLiteral("Media")), std::nullopt, std::nullopt, nullptr,
                          environment);
    EXPECT_TRUE(reopened.deckRepository()->deckMetadata(deck));
}

} // namespace
