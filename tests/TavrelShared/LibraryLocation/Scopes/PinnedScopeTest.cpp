/*
 * Exercises running work on a thread pool against a store context pinned to the scope selected at
 * the time. Decks are written through the fixture's main context, then read back through
 * PinnedScopeRunner, which hands an operation its own context, provider and cancellation token.
 * The selection is moved or the token cancelled at chosen moments, and runsStarted() shows whether
 * a run was dropped, repeated or never begun. Both retry styles are covered: performInPinnedScope
 * runs again after a change, while performOnceInPinnedScope and the off-main readers built for
 * callers yield an empty optional.
 */
#include "DeckRepositoryContract.h"
#include "ScopeStampingFixtures.h"
#include "StoredDeckRepositoryFixture.h"

#include "App/OffMainReads.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "LibraryLocation/Scopes/PinnedScope.h"
#include "ObjectStore/ObjectStoreError.h"

#include <QCoro/QCoroTask>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <vector>

using namespace tavrel;
using namespace tavrel::contract;

namespace {

// Two scopes of different kinds, so a deck read from the wrong one shows up as a wrong id or
// count.
const LocalDataScope kPinnedScopeFirst = LocalDataScope::anonymous(QUuid("{1a4e6f0b-3c2d-4e5f-8a9b-0c1d2e3f4a5b}"));
const LocalDataScope kPinnedScopeSecond = LocalDataScope::account(QStringLiteral("someone"));

// QCoro's waitFor never returns when the awaited task throws, so the failure is caught inside the
// awaiting coroutine and thrown again once the task has ended.
QCoro::Task<void> pinnedCapture(QCoro::Task<void> task, std::exception_ptr &failure)
{
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
}

// The value travels through an optional, so T needs no default constructor and "no value" stays
// distinct from any value T can hold. It remains empty when the task threw.
template <typename T>
QCoro::Task<void> pinnedCaptureValue(QCoro::Task<T> task, std::optional<T> &value, std::exception_ptr &failure)
{
    try {
        T got = co_await std::move(task);
        value.emplace(std::move(got));
    } catch (...) {
        failure = std::current_exception();
    }
}

// Blocks until the task has ended and gives its value or its exception. The locals are handed to
// the capturing coroutine by reference, which holds because waitFor does not return before that
// coroutine is done. For the same reason tests may pass lambdas that capture their own locals by
// reference.
template <typename T>
T pinnedWait(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    // A void task has nothing to store, and std::optional<void> would not compile, hence the
    // separate branch.
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(pinnedCapture(std::move(task), failure));
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<T> value;
        QCoro::waitFor(pinnedCaptureValue(std::move(task), value, failure));
        if (failure)
            std::rethrow_exception(failure);
        // Dereferencing needs the check above: without a failure, emplace has run and the optional
        // is filled.
        return std::move(*value);
    }
}

// Counts through a repository built on the run's own context and provider, never on the fixture's,
// which belong to the main thread. The result therefore depends on the scope the run was pinned
// to.
int pinnedDeckCount(PinnedScope &scope)
{
    return int(LocalDeckRepository(scope.context, scope.provider).fetchDecks().size());
}

// Where the awaiting coroutine goes on once the run has ended.
QCoro::Task<const QThread *> pinnedResumingThread(PinnedScopeRunner &runner)
{
    // The count is irrelevant here; only the thread on which the code after this co_await goes on
    // matters.
    const int decks = co_await runner.performInPinnedScope<int>({}, &pinnedDeckCount);
    Q_UNUSED(decks);
    co_return QThread::currentThread();
}

// Several runs in flight at once, each on its own connection; awaited in the order they started.
QCoro::Task<QList<int>> pinnedRunsSideBySide(PinnedScopeRunner &runner, int count)
{
    // QCoro tasks begin executing when they are called, so all runs are launched by the first loop
    // before the second one awaits any. Awaiting inside the first loop would make them run one
    // after another.
    std::vector<QCoro::Task<int>> started;
    for (int i = 0; i < count; ++i)
        started.push_back(runner.performInPinnedScope<int>({}, &pinnedDeckCount));
    QList<int> counts;
    for (QCoro::Task<int> &run : started) {
        const int decks = co_await run;
        counts.append(decks);
    }
    co_return counts;
}

class PinnedScopeTest : public ::testing::Test {
protected:
    // fx.scope steers the main-context repository and selection steers the runner. They are
    // separate objects that both start at the first scope, so moving one in a test leaves the
    // other where it was.
    PinnedScopeTest() { fx.scope.select(kPinnedScopeFirst.rawValue()); }

    // A deck with `cards` cards, written through the main context into the scope.
    Deck addDeckIn(const LocalDataScope &scope, const QString &title, int cards = 2,
                   std::optional<QUuid> folder = std::nullopt)
    {
        // The repository writes into whatever fx.scope selects, so the scope is switched for the
        // writes and put back to the first one before returning. Later repository calls in a test
        // rely on that.
        fx.scope.select(scope.rawValue());
        Deck deck = contractDeck(title, folder);
        fx.repository->createDeck(deck);
        for (int i = 0; i < cards; ++i)
            fx.repository->createFlashcard(contractCard(deck.id, {}, QStringLiteral("Q%1").arg(i)));
        // Read again because the cards were added after the deck was created: the local value has
        // none of them and would not equal what a run reads.
        deck = *fx.repository->fetchDeck(deck.id);
        fx.scope.select(kPinnedScopeFirst.rawValue());
        return deck;
    }

    tavrel::testing::StoredDeckRepositoryFixture fx{[] { return contractNow(); }};
    LocalDataScopeProvider selection{kPinnedScopeFirst};
    // Member order matters at teardown. The runner goes first, then the pool, whose destructor
    // waits for its threads, and only then the selection and the store that a running operation
    // may still use.
    QThreadPool pool;
    PinnedScopeRunner runner{fx.container, selection, pool};
};

TEST_F(PinnedScopeTest, RunsOnAPoolThreadInAFreshContextPinnedToTheSelectedScopeAndResumesOnTheCaller)
{
    const Deck deck = addDeckIn(kPinnedScopeFirst, QStringLiteral("First"), 3);
    // A deck in the other scope gives the counts below their meaning: an unpinned read would find
    // two decks, not one.
    addDeckIn(kPinnedScopeSecond, QStringLiteral("Elsewhere"));
    const QThread *mainThread = QThread::currentThread();
    // A tuple, since a coroutine's result type must have linkage.
    using Seen = std::tuple<bool, bool, QString, std::optional<Deck>>;
    // The run reports what it saw as plain values, and the expectations are checked back on the
    // main thread.
    const auto [offMain, pinned, scopeId, read] =
        pinnedWait(runner.performInPinnedScope<Seen>({}, [&](PinnedScope &scope) {
            return Seen{QThread::currentThread() != mainThread, scope.provider.isPinned(),
                        scope.provider.selectedScopeId(),
                        LocalDeckRepository(scope.context, scope.provider).fetchDeck(deck.id)};
        }));
    EXPECT_TRUE(offMain);
    EXPECT_TRUE(pinned);
    EXPECT_EQ(scopeId, kPinnedScopeFirst.rawValue());
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, deck);
    // Nothing changed during the run, so its first result was kept and no second start was needed.
    EXPECT_EQ(runner.runsStarted(), 1);

    EXPECT_EQ(pinnedWait(pinnedResumingThread(runner)), mainThread);
    // Six runs, each seeing the single deck of the first scope, give a list of six ones.
    EXPECT_EQ(pinnedWait(pinnedRunsSideBySide(runner, 6)), QList<int>(6, 1));
}

// Any part of the snapshot changing while a run is under way drops its result, failure included, and
// the operation runs again in what is selected then.
TEST_F(PinnedScopeTest, AChangedSelectionDropsTheRunAndRunsAgainInTheNewSelection)
{
    const Deck first = addDeckIn(kPinnedScopeFirst, QStringLiteral("First"));
    const Deck second = addDeckIn(kPinnedScopeSecond, QStringLiteral("Second"));
    const LocalDataScope ambiguous = LocalDataScope::legacyAmbiguous(QUuid("{9a4e6f0b-3c2d-4e5f-8a9b-0c1d2e3f4a5b}"));
    struct Case {
        const char *name;
        std::function<void()> change;
        bool firstRunFails;
        QList<QUuid> expected; // the decks the kept run saw
    };
    // Each change happens inside the first run. With renewEpoch the scope stays the same, so the
    // kept run sees the first deck again, and only the start count reveals the dropped one. The
    // ambiguous scope holds no decks, hence its empty list.
    const std::vector<Case> cases = {
        {"another scope", [&] { selection.setSelected(kPinnedScopeSecond); }, false, {second.id}},
        {"a fresh epoch", [&] { selection.renewEpoch(); }, false, {first.id}},
        {"awaiting ownership", [&] { selection.setSelected(ambiguous); }, false, {}},
        {"a failed run", [&] { selection.setSelected(kPinnedScopeSecond); }, true, {second.id}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left the selection elsewhere, and every case has to start from the
        // first scope.
        selection.setSelected(kPinnedScopeFirst);
        // A new runner per case makes runsStarted() begin at zero: one dropped run and one kept
        // run make two.
        PinnedScopeRunner fresh{fx.container, selection, pool};
        std::atomic_int runs = 0;
        const QList<Deck> seen = pinnedWait(fresh.performInPinnedScope<QList<Deck>>({}, [&](PinnedScope &scope) {
            // Read before the selection changes, so the first run really holds decks of the old
            // scope that must not reach the caller.
            const QList<Deck> decks = LocalDeckRepository(scope.context, scope.provider).fetchDecks();
            // Only the first run changes the selection. A change in each run could get each one
            // dropped in turn, and the call might not end.
            if (runs++ == 0) {
                c.change(); // the provider's lock makes this safe from the pool thread
                if (c.firstRunFails)
                    throw std::runtime_error("first run fails");
            }
            return decks;
        }));
        EXPECT_EQ(contractIDs(seen), c.expected);
        EXPECT_EQ(fresh.runsStarted(), 2);
    }
}

TEST_F(PinnedScopeTest, ACancelledCallerGetsACancellationAndAFailureReachesTheCaller)
{
    CancellationToken before;
    // Cancelled before the call, so the operation must not even start, as the count of zero below
    // shows.
    before.cancel();
    EXPECT_THROW(pinnedWait(runner.performInPinnedScope<int>(before, [](PinnedScope &) { return 1; })),
                 OperationCancelled);
    EXPECT_EQ(runner.runsStarted(), 0);

    // Cancelled while running: the operation sees the caller's token, and a selection change at the
    // same time does not make it run again.
    CancellationToken during;
    std::atomic_bool sawCancellation = false;
    EXPECT_THROW(pinnedWait(runner.performInPinnedScope<void>(during,
                                                                  [&](PinnedScope &scope) {
                                                                      during.cancel();
                                                                      sawCancellation = scope.cancellation.isCancelled();
                                                                      selection.renewEpoch();
                                                                  })),
                 OperationCancelled);
    EXPECT_TRUE(sawCancellation);
    EXPECT_EQ(runner.runsStarted(), 1);

    // A failing run that is kept: the caller gets the operation's own error, for both result kinds.
    const auto refused = [] {
        return store::ObjectStoreError(store::ObjectStoreError::Code::fetchFailed, QStringLiteral("refused"));
    };
    EXPECT_THROW(pinnedWait(runner.performInPinnedScope<void>({}, [&](PinnedScope &) { throw refused(); })),
                 store::ObjectStoreError);
    // Arms one failure for the next fetch of this entity. The run that is to meet it comes
    // directly afterwards, since another fetch of decks in between would use it up.
    fx.container->failNextFetch(QStringLiteral("PersistedDeck"));
    EXPECT_THROW(pinnedWait(runner.performInPinnedScope<std::int64_t>(
                     {}, [](PinnedScope &scope) { return scope.context.count(QStringLiteral("PersistedDeck")); })),
                 store::ObjectStoreError);
    // The count adds up over the whole test: none for the token cancelled beforehand, one for the
    // run cancelled midway, and one for each failing run. An error alone therefore causes no
    // repetition.
    EXPECT_EQ(runner.runsStarted(), 3);
}

// Unsaved changes of an operation end with its context: the main context can write afterwards and
// nothing of them was stored.
TEST_F(PinnedScopeTest, WhatAnOperationLeavesUnsavedIsDropped)
{
    const Deck kept = addDeckIn(kPinnedScopeFirst, QStringLiteral("Kept"));
    // The operation inserts a row and returns without saving, so the row exists only in the run's
    // own context.
    pinnedWait(runner.performInPinnedScope<void>({}, [](PinnedScope &scope) {
        store::Record row = store::Record::create(scope.context.schema(), u"PersistedFolder");
        persistence::testing::fillRequiredAttributes(row, 1);
        scope.context.insert(row);
    }));
    const Deck added = addDeckIn(kPinnedScopeFirst, QStringLiteral("Added"));
    EXPECT_EQ(contractIDs(fx.repository->fetchDecks()), (QList<QUuid>{kept.id, added.id}));
    EXPECT_EQ(fx.context.count(QStringLiteral("PersistedFolder")), 0);
}

TEST_F(PinnedScopeTest, LoadDeckOffMainYieldsOnlyAnActiveDeckOfTheSelectedScope)
{
    const Folder folder = contractFolder(QStringLiteral("Shelf"));
    fx.repository->createFolder(folder);
    const Deck active = addDeckIn(kPinnedScopeFirst, QStringLiteral("Active"), 4);
    const Deck archived = addDeckIn(kPinnedScopeFirst, QStringLiteral("Archived"));
    const Deck shelved = addDeckIn(kPinnedScopeFirst, QStringLiteral("Shelved"), 1, folder.id);
    const Deck elsewhere = addDeckIn(kPinnedScopeSecond, QStringLiteral("Elsewhere"));
    fx.repository->archiveDeck(archived.id, contractNow());
    // The shelved deck is not archived itself; it has to disappear because its folder is.
    fx.repository->archiveFolder(folder.id, contractNow());

    const auto loaded = pinnedWait(loadDeckOffMain(runner, active.id, {}));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, active);
    EXPECT_EQ(loaded->cards.size(), 4);
    // Four reasons for finding nothing: the deck is archived, its folder is archived, it lives in
    // another scope, or its id was never stored.
    for (const QUuid &hidden : {archived.id, shelved.id, elsewhere.id, QUuid::createUuid()})
        EXPECT_FALSE(pinnedWait(loadDeckOffMain(runner, hidden, {})));

    // Selected elsewhere, the deck of the first scope is not there.
    selection.setSelected(kPinnedScopeSecond);
    EXPECT_FALSE(pinnedWait(loadDeckOffMain(runner, active.id, {})));
    EXPECT_TRUE(pinnedWait(loadDeckOffMain(runner, elsewhere.id, {})));
    selection.setSelected(kPinnedScopeFirst);

    CancellationToken cancelled;
    cancelled.cancel();
    // Cancellation yields an empty optional here, where performInPinnedScope would throw
    // OperationCancelled.
    EXPECT_FALSE(pinnedWait(loadDeckOffMain(runner, active.id, cancelled)));
}

TEST_F(PinnedScopeTest, TheFolderSnapshotReaderReadsOnceAndYieldsNothingWhenTheSelectionMoved)
{
    const Folder folder = contractFolder(QStringLiteral("Shelf"));
    fx.repository->createFolder(folder);
    addDeckIn(kPinnedScopeFirst, QStringLiteral("Filed"), 2, folder.id);
    addDeckIn(kPinnedScopeFirst, QStringLiteral("Unfiled"), 1);
    addDeckIn(kPinnedScopeSecond, QStringLiteral("Elsewhere"));

    for (const bool includesCards : {false, true}) {
        SCOPED_TRACE(includesCards);
        const auto read = pinnedWait(readFolderSnapshotOffMain(runner, includesCards, {}));
        ASSERT_TRUE(read);
        // The main context's own snapshot is the reference. It is taken in the first scope too, so
        // the deck from elsewhere must be missing from both.
        EXPECT_EQ(*read, fx.repository->folderLibrarySnapshot(includesCards));
    }

    CancellationToken cancelled;
    cancelled.cancel();
    // The loop above has already used this runner, so the later counts are compared with this one
    // and not with zero.
    const int runsBefore = runner.runsStarted();
    EXPECT_FALSE(pinnedWait(readFolderSnapshotOffMain(runner, false, cancelled)));
    EXPECT_EQ(runner.runsStarted(), runsBefore);

    // The run finishes with 1, but the selection moved under it. The result is dropped without a
    // second run, which leaves the optional empty and the count up by one.
    const auto moved = pinnedWait(runner.performOnceInPinnedScope<int>({}, [&](PinnedScope &) {
        selection.setSelected(kPinnedScopeSecond);
        return 1;
    }));
    EXPECT_FALSE(moved);
    EXPECT_EQ(runner.runsStarted(), runsBefore + 1);
}

} // namespace
