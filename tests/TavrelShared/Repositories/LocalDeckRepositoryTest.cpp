#include "DeckRepositoryContract.h"
#include "SqliteStatementLog.h"
#include "StoredDeckRepositoryFixture.h"

#include "Foundation/DecodingError.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/CardSearchTextTable.h"
#include "Persistence/Models/DeckStatisticsTable.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Persistence/Schema/SchemaMigrationPlan.h"
#include "Persistence/Schema/SchemaVersions.h"
#include "Stores/SearchCardTexts.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>

using namespace tavrel;
using namespace tavrel::contract;
using namespace tavrel::persistence;

namespace {

struct StagedRow {
    QString kind;
    QUuid entity;
    QString op;
    std::optional<QUuid> parent;
    friend bool operator==(const StagedRow &, const StagedRow &) = default;
};

void PrintTo(const StagedRow &row, std::ostream *out)
{
    *out << row.kind.toStdString() << ' ' << row.op.toStdString() << ' '
         << row.entity.toString(QUuid::WithoutBraces).left(8).toStdString();
}

class LocalDeckRepositoryTest : public ::testing::Test {
protected:
    QDateTime now = contractNow();
    tavrel::testing::StoredDeckRepositoryFixture fx{[this] { return now; }};
    LocalDeckRepository &repo = *fx.repository;

    // Outbox rows in push order (the order they were last staged in).
    std::vector<StagedRow> staged()
    {
        std::vector<StagedRow> rows;
        for (const auto &row : fetchAll<PersistedContentOutboxEntry>(
                 fx.context, {}, {store::SortKey{QStringLiteral("dirtyGeneration"), true}}))
            rows.push_back({row.kind(), row.entityId(), row.op(), row.parentId()});
        return rows;
    }
    void clearOutbox()
    {
        for (const auto &row : fetchAll<PersistedContentOutboxEntry>(fx.context))
            fx.context.remove(row.record());
        fx.context.save();
    }
    std::int64_t rowCount(QStringView entity)
    {
        return fx.context.count(entity.toString());
    }
    Deck addDeck(const QString &title = QStringLiteral("Deck"), std::optional<QUuid> folder = std::nullopt)
    {
        Deck deck = contractDeck(title, folder);
        repo.createDeck(deck);
        return deck;
    }
    Flashcard addCard(const QUuid &deckID, ReviewState state = {}, std::optional<QUuid> noteID = std::nullopt)
    {
        Flashcard card = contractCard(deckID, state);
        if (noteID)
            card.noteID = *noteID;
        repo.createFlashcard(card);
        return card;
    }
    // Each deck's summary figures against the five counts read row by row in the selected scope.
    void expectFiguresOfRows(const QList<Deck> &decks);
    template <typename F>
    static std::string failureOf(F &&write)
    {
        try {
            write();
        } catch (const std::exception &error) {
            return error.what();
        }
        return {};
    }
};

TEST_F(LocalDeckRepositoryTest, ACardWithoutAReviewStateRowIsNewNotDue)
{
    const Deck deck = addDeck();
    QList<Flashcard> cards;
    for (int i = 0; i < 10; ++i) {
        const bool due = i < 2;
        cards.append(addCard(deck.id, contractReviewed(i == 2 ? 21 : 20, due ? now.addDays(-1) : now.addDays(1))));
    }
    // Four cards lose their review-state rows: 6 states, of which 2 are due; the other four are new.
    for (int i = 6; i < 10; ++i) {
        const auto row = fetchFirst<PersistedFlashcard>(fx.context,
                                                        where<PersistedFlashcard>(PersistedFlashcard::Property::id,
                                                                                  cards[i].id));
        fx.context.remove(row.reviewState().record());
    }
    fx.context.save();
    EXPECT_EQ(repo.deckSummary(deck.id)->precomputedStats, (DeckStats{10, 2, 1, 5}));
    EXPECT_EQ(repo.deckSummaries().front().precomputedStats, (DeckStats{10, 2, 1, 5}));
}

// The stored summaries, one deck's and every deck's, count due cards as the deck page's "Due" tile
// does: a card never reviewed is new, whatever its due date says, and the full deck agrees.
TEST_F(LocalDeckRepositoryTest, SummariesCountDueAsTheDueFilterDoes)
{
    const Deck fresh = addDeck(QStringLiteral("Fresh"));
    for (int i = 0; i < 5; ++i)
        addCard(fresh.id);
    const Deck mixed = addDeck(QStringLiteral("Mixed"));
    ReviewState datedNew;
    datedNew.dueDate = now.addDays(-3);
    ReviewState undated = contractReviewed(4, now);
    undated.dueDate.reset();
    const QList<ReviewState> states = {ReviewState(),          datedNew,  contractReviewed(4, now.addDays(-1)),
                                       contractReviewed(30, now), undated, contractReviewed(4, now.addSecs(1))};
    for (const ReviewState &state : states)
        addCard(mixed.id, state);

    const auto dueByFilter = [&](const QUuid &deckID) {
        const std::optional<Deck> deck = repo.fetchDeck(deckID);
        std::int64_t due = 0;
        for (const Flashcard &card : deck->cards)
            due += matches(ReviewFilter::due, card.reviewState, now) ? 1 : 0;
        EXPECT_EQ(deck->dueCount(now), due);
        return due;
    };
    EXPECT_EQ(dueByFilter(fresh.id), 0);
    EXPECT_EQ(dueByFilter(mixed.id), 3);
    for (const Deck &deck : {fresh, mixed}) {
        const std::int64_t due = dueByFilter(deck.id);
        EXPECT_EQ(repo.deckSummary(deck.id)->dueCount(now), due) << deck.title.toStdString();
    }
    for (const Deck &summary : repo.deckSummaries())
        EXPECT_EQ(summary.dueCount(now), dueByFilter(summary.id)) << summary.title.toStdString();
}

// The scheduling view reads every card's states at once; each card must still get its own state, a
// card without a state row a new one, as navigating from the card gives it.
TEST_F(LocalDeckRepositoryTest, TheSchedulingViewGivesEachCardItsOwnState)
{
    const Deck deck = addDeck();
    const Deck other = addDeck(QStringLiteral("Other"));
    QList<Flashcard> cards;
    for (int i = 0; i < 6; ++i)
        cards.append(addCard(deck.id, i % 2 ? contractReviewed(3 + i, now.addDays(i - 3)) : ReviewState()));
    addCard(other.id, contractReviewed(40, now.addDays(9)));
    const auto rowOf = [&](const QUuid &id) {
        return fetchFirst<PersistedFlashcard>(fx.context, where<PersistedFlashcard>(PersistedFlashcard::Property::id, id));
    };
    fx.context.remove(rowOf(cards[3].id).reviewState().record());
    fx.context.save();
    repo.saveReviewState(contractReviewed(30, now.addDays(2)), cards[4].id, deck.id);

    QList<CardSchedulingState> navigated;
    for (const Flashcard &card : cards)
        navigated.append(toSchedulingState(rowOf(card.id)));
    const QList<CardSchedulingState> view = repo.cardSchedulingStates(deck.id);
    EXPECT_EQ(view, navigated);
    ASSERT_EQ(view.size(), 6);
    EXPECT_EQ(view[3].reviewState, ReviewState::newState());
    EXPECT_EQ(view[4].reviewState.intervalDays, 30);
    EXPECT_EQ(view[5].reviewState.dueDate, now.addDays(2));

    // Every deck's figures in one read match the one deck's.
    for (const Deck &summary : repo.deckSummaries())
        EXPECT_EQ(summary.precomputedStats, repo.deckSummary(summary.id)->precomputedStats) << summary.title.toStdString();
}

// The summary figures against the five counts read row by row, after random writes of every kind.
TEST_F(LocalDeckRepositoryTest, SummaryCountsMatchTheStoredRowsAfterRandomWrites)
{
    QRandomGenerator random(27);
    QList<Deck> decks;
    for (int i = 0; i < 5; ++i)
        decks.append(addDeck(QStringLiteral("D%1").arg(i)));
    QList<Flashcard> cards;
    const auto randomState = [&] {
        if (random.bounded(4) == 0)
            return ReviewState{};
        ReviewState state = contractReviewed(random.bounded(40), now.addSecs(random.bounded(-86400, 86400)));
        if (random.bounded(5) == 0)
            state.dueDate.reset();
        if (random.bounded(5) == 0)
            state.lastReviewedAt.reset();
        return state;
    };
    // A scope move of a card with its state, as the scope passes make it.
    const auto moveToScope = [&](const QUuid &cardID, const QString &target) {
        PersistedFlashcard row = fetchFirst<PersistedFlashcard>(
            fx.context, where<PersistedFlashcard>(PersistedFlashcard::Property::id, cardID));
        row.setScopeId(target);
        row.setScopedKey(ScopedKeys::scopedKey(target, cardID));
        if (auto state = row.reviewState())
            state.setScopeId(target);
    };
    const QString side = QStringLiteral("account:side");
    for (int step = 0; step < 300; ++step) {
        const int action = cards.isEmpty() ? 0 : random.bounded(7);
        if (action <= 1) {
            cards.append(addCard(decks[random.bounded(decks.size())].id, randomState()));
        } else if (action == 2) {
            Flashcard &card = cards[random.bounded(cards.size())];
            card.deckId = decks[random.bounded(decks.size())].id;
            repo.updateFlashcard(card);
        } else if (action == 3) {
            const Flashcard &card = cards[random.bounded(cards.size())];
            repo.saveReviewState(randomState(), card.id, card.deckId);
        } else if (action == 4) {
            repo.deleteFlashcard(cards.takeAt(random.bounded(cards.size())).id);
        } else if (action == 5) {
            const Flashcard &card = cards[random.bounded(cards.size())];
            const auto row = fetchFirst<PersistedFlashcard>(
                fx.context, where<PersistedFlashcard>(PersistedFlashcard::Property::id, card.id));
            if (const auto state = row.reviewState()) {
                fx.context.remove(state.record());
                fx.context.save();
            }
        } else {
            moveToScope(cards.takeAt(random.bounded(cards.size())).id, side);
            fx.context.save();
        }
    }
    expectFiguresOfRows(decks);

    // The whole scope moved, decks and all, as signing in adopts a signed-out library.
    const QString adopted = QStringLiteral("account:adopted");
    for (const Flashcard &card : cards)
        moveToScope(card.id, adopted);
    for (auto deck : fetchAll<PersistedDeck>(
             fx.context, where<PersistedDeck>(PersistedDeck::Property::scopeId, fx.scope.selectedScopeId()))) {
        deck.setScopedKey(ScopedKeys::scopedKey(adopted, deck.id()));
        deck.setScopeId(adopted);
    }
    fx.context.save();
    EXPECT_TRUE(repo.deckSummaries().isEmpty());
    fx.scope.select(adopted);
    expectFiguresOfRows(decks);
}

void LocalDeckRepositoryTest::expectFiguresOfRows(const QList<Deck> &decks)
{
    const QString scope = fx.scope.selectedScopeId();
    QHash<QUuid, DeckStats> expected;
    for (const Deck &deck : decks)
        expected[deck.id].cardCount = fx.context.count(
            QStringLiteral("PersistedFlashcard"),
            where<PersistedFlashcard>(PersistedFlashcard::Property::scopeId, scope) &&
                where<PersistedFlashcard>(PersistedFlashcard::Property::deckId, deck.id));
    for (const auto &row : fetchAll<PersistedReviewState>(
             fx.context, where<PersistedReviewState>(PersistedReviewState::Property::scopeId, scope))) {
        const auto card = row.card();
        if (!card)
            continue;
        DeckStats &stats = expected[card.deckId()];
        if (row.lastReviewedAt() && (!row.dueDate() || *row.dueDate() <= now))
            ++stats.dueCount;
        if (row.lastReviewedAt() && row.intervalDays() >= 21)
            ++stats.masteredCount;
        if (row.lastReviewedAt() && row.intervalDays() < 21)
            ++stats.learningCount;
    }
    const QList<Deck> summaries = repo.deckSummaries();
    EXPECT_EQ(summaries.size(), decks.size());
    for (const Deck &deck : summaries)
        EXPECT_EQ(deck.precomputedStats, expected.value(deck.id)) << deck.title.toStdString();
}

// A repository keeps the views it read; each read must still show what a repository reading afresh
// shows, after writes of every kind, a scope switch and changes that were never saved.
TEST_F(LocalDeckRepositoryTest, AKeptSchedulingViewFollowsEveryWrite)
{
    const Deck a = addDeck(QStringLiteral("A"));
    const Deck b = addDeck(QStringLiteral("B"));
    Flashcard c1 = addCard(a.id, contractReviewed(3, now));
    Flashcard c2 = addCard(a.id);
    addCard(b.id);
    const auto expectCurrent = [&](const char *step) {
        SCOPED_TRACE(step);
        LocalDeckRepository afresh(fx.context, fx.scope);
        for (const QUuid &deck : {a.id, b.id})
            EXPECT_EQ(repo.cardSchedulingStates(deck), afresh.cardSchedulingStates(deck));
    };
    const auto sizes = [&] {
        return std::pair(repo.cardSchedulingStates(a.id).size(), repo.cardSchedulingStates(b.id).size());
    };
    const auto cardRow = [&](const QUuid &id) {
        return fetchFirst<PersistedFlashcard>(fx.context, where<PersistedFlashcard>(PersistedFlashcard::Property::id, id));
    };
    expectCurrent("first read");
    expectCurrent("kept");

    repo.saveReviewState(contractReviewed(30, now.addDays(2)), c2.id, a.id);
    expectCurrent("a review saved");
    EXPECT_EQ(repo.cardSchedulingStates(a.id).at(1).reviewState.intervalDays, 30);
    c1.tags.append(CardTag::make(QUuid::createUuid(), QStringLiteral("tag")));
    repo.updateFlashcard(c1);
    expectCurrent("a card edited");
    c2.deckId = b.id;
    repo.updateFlashcard(c2);
    expectCurrent("a card moved");
    EXPECT_EQ(sizes(), std::pair(qsizetype(1), qsizetype(2)));
    fx.context.remove(cardRow(c1.id).reviewState().record());
    fx.context.save();
    expectCurrent("a state removed outside the repository");

    // The same deck id in another scope is another deck.
    const QString home = fx.scope.selectedScopeId();
    const QString other = QStringLiteral("account:other");
    fx.scope.select(other);
    EXPECT_TRUE(repo.cardSchedulingStates(a.id).isEmpty());
    repo.createDeck(a);
    addCard(a.id, contractReviewed(40, now));
    expectCurrent("the other scope");
    fx.scope.select(home);
    expectCurrent("back home");
    EXPECT_EQ(sizes(), std::pair(qsizetype(1), qsizetype(2)));

    // A scope move of one card with its state, as the scope passes make it.
    PersistedFlashcard moved = cardRow(c2.id);
    moved.setScopeId(other);
    moved.setScopedKey(ScopedKeys::scopedKey(other, c2.id));
    moved.reviewState().setScopeId(other);
    fx.context.save();
    expectCurrent("a card moved to another scope");
    EXPECT_EQ(sizes(), std::pair(qsizetype(1), qsizetype(1)));
    fx.scope.select(other);
    expectCurrent("the card in its new scope");
    fx.scope.select(home);

    // Unsaved changes are read but not kept: the same revision comes back after a rollback, and a
    // different card saved next moves the revision as far as the discarded one did.
    const auto insertUnsaved = [&] {
        const Flashcard card = contractCard(a.id);
        fx.context.insert(initFlashcard(fx.context.schema(), card, 99, home).record());
        return card.id;
    };
    const QUuid discarded = insertUnsaved();
    expectCurrent("an unsaved card");
    EXPECT_EQ(repo.cardSchedulingStates(a.id).back().id, discarded);
    fx.context.rollback();
    const QUuid saved = insertUnsaved();
    fx.context.save();
    expectCurrent("a saved card in its place");
    EXPECT_EQ(repo.cardSchedulingStates(a.id).back().id, saved);

    repo.deleteDeck(b.id);
    expectCurrent("a deck deleted");
    EXPECT_TRUE(repo.cardSchedulingStates(b.id).isEmpty());

    // More decks than are kept: each read is still current.
    QList<QUuid> decks;
    for (int i = 0; i < 12; ++i) {
        decks.append(addDeck(QStringLiteral("M%1").arg(i)).id);
        addCard(decks.back());
    }
    for (int round = 0; round < 2; ++round) {
        for (const QUuid &deck : decks) {
            ASSERT_EQ(repo.cardSchedulingStates(deck).size(), 1 + round);
            addCard(deck);
            EXPECT_EQ(repo.cardSchedulingStates(deck).size(), 2 + round);
        }
    }
}

TEST_F(LocalDeckRepositoryTest, ADeckDeleteStagesTheDeckThenItsCardsThenTheirNotes)
{
    const Deck deck = addDeck();
    const QUuid n1 = QUuid::createUuid();
    const Flashcard c1 = addCard(deck.id, {}, n1);
    const Flashcard c2 = addCard(deck.id, {}, n1);
    const Flashcard c3 = addCard(deck.id);
    repo.deleteDeck(deck.id);
    const std::vector<StagedRow> expected{{"deck", deck.id, "delete", std::nullopt},
                                          {"card", c1.id, "delete", deck.id},
                                          {"card", c2.id, "delete", deck.id},
                                          {"card", c3.id, "delete", deck.id},
                                          {"note", n1, "delete", deck.id},
                                          {"note", c3.noteID, "delete", deck.id}};
    EXPECT_EQ(staged(), expected);
    EXPECT_EQ(rowCount(u"PersistedFlashcard"), 0);
    EXPECT_EQ(rowCount(u"PersistedReviewState"), 0);
    EXPECT_EQ(rowCount(u"PersistedNote"), 0);
}

TEST_F(LocalDeckRepositoryTest, ADeckDeleteKeepsANoteThatAnotherDecksCardStillUses)
{
    const Deck a = addDeck(QStringLiteral("A"));
    const Deck b = addDeck(QStringLiteral("B"));
    const QUuid shared = QUuid::createUuid();
    addCard(a.id, {}, shared);
    const Flashcard kept = addCard(b.id, {}, shared);
    clearOutbox();
    repo.deleteDeck(a.id);
    for (const StagedRow &row : staged())
        EXPECT_NE(row.kind, QStringLiteral("note"));
    const auto cards = repo.cards({kept.id});
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards.front().document, kept.document);
    EXPECT_EQ(rowCount(u"PersistedNote"), 1);

    // Purging the other deck then removes the note with its last card.
    repo.purgeDeck(b.id);
    EXPECT_EQ(rowCount(u"PersistedNote"), 0);
}

// A row removed straight from the store, as a sync apply or a scope move may, takes the store's own
// delete rules: a note's cards are unlinked from it, a deck's cards and their states go with it. The
// derived tables follow those changes as they follow any write.
TEST_F(LocalDeckRepositoryTest, RowsRemovedByTheStoresDeleteRulesKeepTheDerivedTablesCurrent)
{
    const Deck deck = addDeck();
    const Deck other = addDeck(QStringLiteral("Other"));
    const QUuid shared = QUuid::createUuid();
    addCard(deck.id, contractReviewed(30, now), shared);
    addCard(deck.id, {}, shared);
    addCard(other.id, contractReviewed(3, now));
    const std::optional<std::int64_t> before = repo.deckContentRevision(deck.id);

    const auto note = fetchFirst<PersistedNote>(fx.context, where<PersistedNote>(PersistedNote::Property::id, shared));
    ASSERT_TRUE(note);
    EXPECT_NO_THROW({
        fx.context.remove(note.record());
        fx.context.save();
    });
    EXPECT_EQ(rowCount(u"PersistedNote"), 1);
    EXPECT_NE(repo.deckContentRevision(deck.id), before);
    expectFiguresOfRows({deck, other});

    const auto deckRow =
        fetchFirst<PersistedDeck>(fx.context, where<PersistedDeck>(PersistedDeck::Property::id, deck.id));
    ASSERT_TRUE(deckRow);
    EXPECT_NO_THROW({
        fx.context.remove(deckRow.record());
        fx.context.save();
    });
    EXPECT_EQ(rowCount(u"PersistedFlashcard"), 1);
    EXPECT_EQ(rowCount(u"PersistedReviewState"), 1);
    expectFiguresOfRows({other});
}

TEST_F(LocalDeckRepositoryTest, ACardEditStagesOnlyWhatItsPayloadsChanged)
{
    const Deck deck = addDeck();
    const Flashcard original = addCard(deck.id);
    struct Case {
        const char *name;
        std::function<void(Flashcard &)> edit;
        std::vector<QString> kinds;
    };
    const std::vector<Case> cases{
        {"unchanged", [](Flashcard &) {}, {}},
        {"tags only", [](Flashcard &c) { c.tags.append(CardTag::make(QUuid::createUuid(), QStringLiteral("bio"))); }, {"card"}},
        {"document only", [](Flashcard &c) { c.document = contractDocument("New", "A"); }, {"note"}},
        // The options travel in the card's payload.
        {"options only", [](Flashcard &c) { c.options.append(AnswerOption{QUuid::createUuid(), "x", true}); }, {"card"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Flashcard edited = repo.cards({original.id}).front();
        clearOutbox();
        c.edit(edited);
        repo.updateFlashcard(edited);
        std::vector<QString> kinds;
        for (const StagedRow &row : staged())
            kinds.push_back(row.kind);
        EXPECT_EQ(kinds, c.kinds);
    }

    // An unchanged card whose last push was refused (parked, no conflict) is staged again.
    const Flashcard stored = repo.cards({original.id}).front();
    repo.updateFlashcard([&] {
        Flashcard c = stored;
        c.tags.clear();
        return c;
    }());
    auto row = fetchFirst<PersistedContentOutboxEntry>(
        fx.context, where<PersistedContentOutboxEntry>(
                           PersistedContentOutboxEntry::Property::scopedEntityKey,
                           ScopedKeys::scopedEntityKey(fx.scope.selectedScopeId(), u"card", original.id)));
    ASSERT_TRUE(row);
    row.setTerminalCode(QStringLiteral("rejected"));
    fx.context.save();
    repo.updateFlashcard(repo.cards({original.id}).front());
    row = fetchFirst<PersistedContentOutboxEntry>(
        fx.context, where<PersistedContentOutboxEntry>(
                           PersistedContentOutboxEntry::Property::scopedEntityKey,
                           ScopedKeys::scopedEntityKey(fx.scope.selectedScopeId(), u"card", original.id)));
    EXPECT_FALSE(row.terminalCode());
}

TEST_F(LocalDeckRepositoryTest, DecksRecordTheirDefaultPolicyAndAFailedAppendKeepsNothing)
{
    const Deck fsrs = addDeck();
    ASSERT_EQ(fx.stager.events.size(), 1);
    EXPECT_EQ(fx.stager.events[0].deckID, fsrs.id);
    EXPECT_EQ(fx.stager.events[0].occurredAt, now);
    EXPECT_EQ(fx.stager.events[0].policy.parameters.size(), 21u);
    EXPECT_EQ(fx.stager.events[0].policy.desiredRetention, 0.9);

    clearOutbox();
    const int commits = fx.syncWorthyCommits;
    fx.stager.failNext = true;
    const Deck refused = contractDeck(QStringLiteral("Refused"));
    EXPECT_EQ(failureOf([&] { repo.createDeck(refused); }), "policy append refused");
    EXPECT_EQ(rowCount(u"PersistedDeck"), 1);
    EXPECT_TRUE(staged().empty());
    EXPECT_EQ(fx.syncWorthyCommits, commits);

    // Inside an import the whole import goes.
    fx.stager.failNext = true;
    const Folder folder = contractFolder(QStringLiteral("F"));
    EXPECT_FALSE(failureOf([&] {
                     repo.createContent({folder}, {contractDeck(QStringLiteral("X"), folder.id)}, {});
                 }).empty());
    EXPECT_EQ(rowCount(u"PersistedFolder"), 0);
    EXPECT_TRUE(staged().empty());
}

TEST_F(LocalDeckRepositoryTest, TheCommitFaultPointsAndAFailedSave)
{
    fx.faultAt = S3DomainCommitFaultPoint::beforeSave;
    EXPECT_EQ(failureOf([&] { repo.createFolder(contractFolder(QStringLiteral("F"))); }), "injected commit fault");
    EXPECT_EQ(rowCount(u"PersistedFolder"), 0);
    EXPECT_TRUE(staged().empty());
    EXPECT_EQ(fx.syncWorthyCommits, 0);

    fx.faultAt = S3DomainCommitFaultPoint::afterSave;
    EXPECT_EQ(failureOf([&] { repo.createFolder(contractFolder(QStringLiteral("F"))); }), "");
    EXPECT_EQ(rowCount(u"PersistedFolder"), 1);
    EXPECT_EQ(staged().size(), 1u);
    EXPECT_EQ(fx.syncWorthyCommits, 1);
    fx.faultAt.reset();

    const Deck deck = addDeck();
    const Flashcard card = addCard(deck.id);
    const int commits = fx.syncWorthyCommits;
    fx.container->failNextSave();
    EXPECT_THROW(repo.createDeck(contractDeck(QStringLiteral("Lost"))), store::ObjectStoreError);
    EXPECT_EQ(rowCount(u"PersistedDeck"), 1);
    EXPECT_EQ(fx.syncWorthyCommits, commits);

    // A state save that fails reaches the caller and keeps the stored state.
    fx.container->failNextSave();
    EXPECT_THROW(repo.saveReviewState(contractReviewed(9, now), card.id, deck.id), store::ObjectStoreError);
    EXPECT_EQ(repo.cards({card.id}).front().reviewState, ReviewState{});
    // A state that cannot be encoded is refused with nothing written.
    SchedulerState state = SchedulerState::legacySM2(contractReviewed(3, now));
    state.payload = JSONValue::object({{QStringLiteral("x"), JSONValue::number(std::nan(""))}});
    EXPECT_THROW(repo.updateSchedulerState(state, contractReviewed(3, now), card.id, deck.id), EncodingError);
    EXPECT_EQ(repo.cards({card.id}).front().reviewState, ReviewState{});
    // State saves stage nothing but still signal.
    clearOutbox();
    repo.saveReviewState(contractReviewed(9, now), card.id, deck.id);
    EXPECT_TRUE(staged().empty());
    EXPECT_EQ(fx.syncWorthyCommits, commits + 1);
}

TEST_F(LocalDeckRepositoryTest, WithoutAnOutboxWritesSaveAndStageNothing)
{
    fx.rebuild(false);
    LocalDeckRepository &plain = *fx.repository;
    const Deck deck = contractDeck(QStringLiteral("D"));
    plain.createDeck(deck);
    plain.createFlashcard(contractCard(deck.id));
    plain.deleteDeck(deck.id);
    EXPECT_TRUE(staged().empty());
    EXPECT_EQ(fx.syncWorthyCommits, 3);
    EXPECT_FALSE(plain.editBaseline(QUuid::createUuid()));
}

TEST_F(LocalDeckRepositoryTest, AKnownDeckImportIsOneSaveAllOrNothing)
{
    Deck deck = addDeck(QStringLiteral("Before"));
    const Flashcard elsewhere = addCard(addDeck(QStringLiteral("Other")).id);
    const int commits = fx.syncWorthyCommits;
    deck.title = QStringLiteral("After");
    Flashcard bad = contractCard(deck.id);
    bad.schedulerState = SchedulerState::legacySM2({});
    bad.schedulerState->payload = JSONValue::object({{QStringLiteral("x"), JSONValue::number(std::nan(""))}});
    Flashcard clash = elsewhere; // an id another deck holds is skipped, not a failure
    clash.deckId = deck.id;
    EXPECT_THROW(repo.createDeckWithCards(deck, {clash, contractCard(deck.id), bad}), EncodingError);
    EXPECT_EQ(repo.fetchDeck(deck.id)->title, QStringLiteral("Before"));
    EXPECT_TRUE(repo.fetchDeck(deck.id)->cards.isEmpty());
    EXPECT_EQ(fx.syncWorthyCommits, commits);

    repo.createDeckWithCards(deck, {clash, contractCard(deck.id)});
    EXPECT_EQ(fx.syncWorthyCommits, commits + 1);
    EXPECT_EQ(repo.fetchDeck(deck.id)->cards.size(), 1);
}

// An import writes each card, note and review state with its references in one insert and writes no
// row it inserted a second time: the per-card cost stays that of the rows themselves.
TEST(DeckImportWrites, EachRowGoesInWithItsReferencesAndIsNotWrittenAgain)
{
    tavrel::testing::SqliteStatementLog log;
    tavrel::testing::StoredDeckRepositoryFixture fx{[] { return contractNow(); }};
    const Deck deck = contractDeck(QStringLiteral("Imported"));
    QList<Flashcard> cards;
    for (int i = 0; i < 30; ++i)
        cards.append(contractCard(deck.id, i % 2 ? contractReviewed(i, contractNow()) : ReviewState{},
                                  QStringLiteral("Q%1").arg(i)));
    cards[1].noteID = cards[0].noteID; // two cards of one note
    log.clear();
    fx.repository->createDeckWithCards(deck, cards);

    EXPECT_EQ(log.count(R"(INSERT INTO "PersistedFlashcard")"), 30u);
    EXPECT_EQ(log.count(R"(INSERT INTO "PersistedReviewState")"), 30u);
    EXPECT_EQ(log.count(R"(INSERT INTO "PersistedNote")"), 29u);
    // Only the second card of the shared note: the note is stored by then, so the card links to it
    // afterwards, and the note takes that card's document.
    EXPECT_EQ(log.count(R"(UPDATE "PersistedFlashcard")"), 1u);
    EXPECT_EQ(log.count(R"(UPDATE "PersistedNote")"), 1u);
    EXPECT_EQ(log.count(R"(UPDATE "PersistedReviewState" SET "card" = ?)"), 0u);
    // The state goes in with its card, so no other holder of the card is cleared first; and the
    // batch is all or nothing as a whole, so no change takes a savepoint of its own.
    EXPECT_EQ(log.count(R"(UPDATE "PersistedReviewState" SET "card" = NULL)"), 0u);
    EXPECT_EQ(log.count("SAVEPOINT"), 0u);

    const auto rows = fetchAll<PersistedFlashcard>(fx.context, {}, {store::SortKey{QStringLiteral("order"), true}});
    ASSERT_EQ(rows.size(), 30u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].deck().id(), deck.id);
        EXPECT_EQ(rows[i].note().id(), cards[qsizetype(i)].noteID);
        EXPECT_EQ(rows[i].reviewState().card(), rows[i]);
    }
    EXPECT_EQ(rows[0].note(), rows[1].note());
    const auto stored = fx.repository->fetchDeck(deck.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->cards.size(), 30);
    EXPECT_EQ(fx.repository->deckSummary(deck.id)->stats().cardCount, 30);
}

// Every row of every table of the store at `path` (derived tables included) as text, in table and
// row order, without what differs between two equal histories: row versions count the writes a row
// took, and each staging draws a fresh client mutation id.
std::vector<std::string> bulkStoreDump(const QString &path)
{
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::vector<std::string> tables;
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                           "ORDER BY name", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        tables.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    std::vector<std::string> rows;
    for (const std::string &table : tables) {
        // A deck's revision is a fresh token at each save that touches the deck: it tells that the
        // deck changed, not what it holds.
        if (table == DeckRevisionTable::name)
            continue;
        const std::string sql = "SELECT * FROM \"" + table + "\"";
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sql;
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::string row = table + ":";
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                const std::string_view column = sqlite3_column_name(s, c);
                if (column == "_version" || column == "clientMutationId")
                    continue;
                row += std::string(column) + "=";
                if (sqlite3_column_type(s, c) == SQLITE_BLOB)
                    row += QByteArray(static_cast<const char *>(sqlite3_column_blob(s, c)), sqlite3_column_bytes(s, c))
                               .toHex()
                               .toStdString();
                else if (sqlite3_column_type(s, c) != SQLITE_NULL)
                    row += reinterpret_cast<const char *>(sqlite3_column_text(s, c));
                row += "|";
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A repository with an outbox over a store file, as the application opens it.
struct BulkStoreFile {
    explicit BulkStoreFile(const QString &path)
        : container([&] {
            store::ContainerOptions options;
            options.indexes = currentIndexDeclarations();
            options.derivedTables = currentDerivedTables();
            return store::ModelContainer::open(store::StoreLocation::file(path),
                                               tavrel::testing::StoredDeckRepositoryFixture::schema(), nullptr, options);
        }())
    {
        LocalDeckRepository::Collaborators with;
        with.outbox = &outbox;
        with.now = [] { return contractNow(); };
        repository = std::make_unique<LocalDeckRepository>(container->mainContext(), scope, std::move(with));
    }
    std::shared_ptr<store::ModelContainer> container;
    FixedSelectedScope scope{QStringLiteral("anonymous:6f1c0f3e-9d7e-4d47-9a38-2b0f9e3f6a11")};
    StoredContentOutbox outbox{container->mainContext(), scope, [] { return contractNow(); }};
    std::unique_ptr<LocalDeckRepository> repository;
};

// An import stored in one batch leaves every table, the derived ones and the outbox included, as
// saving its folder, decks and cards one write at a time does: the batch only saves work.
TEST(DeckImportWrites, ABatchStoresExactlyWhatOneWriteACardStores)
{
    const Folder folder = contractFolder(QStringLiteral("Languages"));
    const Deck filed = contractDeck(QStringLiteral("Spanish"), folder.id);
    const Deck unfiled = contractDeck(QStringLiteral("Loose"));
    const Deck stored = contractDeck(QStringLiteral("Stored"));
    const Flashcard before = contractCard(stored.id, {}, QStringLiteral("Already here"));
    QList<Flashcard> cards;
    for (int i = 0; i < 40; ++i) {
        Flashcard card = contractCard(i % 3 == 0 ? unfiled.id : filed.id,
                                      i % 2 ? contractReviewed(i, contractNow().addDays(i)) : ReviewState{},
                                      QStringLiteral("Front %1").arg(i));
        card.tags = {CardTag::make(QUuid::createUuid(), QStringLiteral("tag%1").arg(i % 4))};
        cards.append(card);
    }
    cards[5].noteID = cards[4].noteID; // two cards of one new note
    cards[9].noteID = before.noteID;   // a new card of a stored note
    cards[12].deckId = QUuid::createUuid(); // a deck that is nowhere: skipped
    cards[20] = before;                     // an id the store holds: skipped
    cards.append(contractCard(stored.id, {}, QStringLiteral("Into a stored deck")));

    QTemporaryDir dir;
    const QString batchPath = dir.filePath(QStringLiteral("batch.store"));
    const QString oneByOnePath = dir.filePath(QStringLiteral("one-by-one.store"));
    {
        BulkStoreFile batch(batchPath);
        batch.repository->createDeckWithCards(stored, {before});
        batch.repository->createContent({folder}, {filed, unfiled, stored}, cards);
        BulkStoreFile oneByOne(oneByOnePath);
        oneByOne.repository->createDeckWithCards(stored, {before});
        oneByOne.repository->createFolder(folder);
        oneByOne.repository->createDeck(filed);
        oneByOne.repository->createDeck(unfiled);
        for (const Flashcard &card : cards)
            oneByOne.repository->createFlashcard(card);
        EXPECT_EQ(batch.repository->fetchDeck(filed.id)->cards.size(), 25);
    }
    const std::vector<std::string> batchRows = bulkStoreDump(batchPath);
    const std::vector<std::string> oneByOneRows = bulkStoreDump(oneByOnePath);
    EXPECT_GT(batchRows.size(), 200u);
    // The rows only one side holds, so that a failure names them rather than the whole store.
    std::vector<std::string> onlyBatch, onlyOneByOne;
    std::set_difference(batchRows.begin(), batchRows.end(), oneByOneRows.begin(), oneByOneRows.end(),
                        std::back_inserter(onlyBatch));
    std::set_difference(oneByOneRows.begin(), oneByOneRows.end(), batchRows.begin(), batchRows.end(),
                        std::back_inserter(onlyOneByOne));
    EXPECT_EQ(onlyBatch, std::vector<std::string>());
    EXPECT_EQ(onlyOneByOne, std::vector<std::string>());

    // The derived tables as their fill makes them afresh from the stored rows: the batch derived its
    // rows as the fill does, and left no mark of itself behind.
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(batchPath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "DELETE FROM _tavrel_meta WHERE key LIKE 'derived:%'", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        BulkStoreFile refilled(batchPath);
        // The texts the open leaves to the fill after it, as the library's opener has them worked out.
        refilled.container->startDerivedFill();
        EXPECT_TRUE(refilled.container->waitForDerivedFill(std::chrono::seconds(60)));
    }
    EXPECT_EQ(bulkStoreDump(batchPath), batchRows);
    EXPECT_EQ(std::count_if(batchRows.cbegin(), batchRows.cend(),
                            [](const std::string &row) { return row.find("derivedBatch") != std::string::npos; }),
              0);
}

// A large import encodes its cards on worker threads, a chunk at a time, ahead of writing them: the
// store still ends as writing the cards one at a time leaves it, across chunks too (an id met again
// in a later chunk, a later card of a note an earlier chunk made, a card with an image), and a card
// that cannot be encoded fails the whole import with nothing stored.
TEST(DeckImportWrites, ALargeBatchEncodedAheadStoresWhatOneWriteACardStores)
{
    const Deck deck = contractDeck(QStringLiteral("Large"));
    const Deck other = contractDeck(QStringLiteral("Other"));
    QList<Flashcard> cards;
    for (int i = 0; i < 1'100; ++i) {
        Flashcard card = contractCard(i % 5 ? deck.id : other.id,
                                      i % 2 ? contractReviewed(i % 30, contractNow().addDays(i % 7)) : ReviewState{},
                                      QStringLiteral("Front %1").arg(i));
        card.tags = {CardTag::make(QUuid::createUuid(), QStringLiteral("tag%1").arg(i % 3))};
        cards.append(card);
    }
    cards[3].document.back.blocks.append(
        CardBlock{CardBlock::derivedID(QStringLiteral("image")),
                  BlockKind::image(ImageBlock{QUuid::createUuid(), std::nullopt, QStringLiteral("Cell"),
                                              BlockAlignment::center, std::nullopt})});
    cards[600] = cards[100];                 // an id an earlier chunk inserted: skipped
    cards[601].noteID = cards[2].noteID;     // a second card of a note an earlier chunk made
    cards[602].deckId = QUuid::createUuid(); // a deck that is nowhere: skipped

    QTemporaryDir dir;
    const QString batchPath = dir.filePath(QStringLiteral("batch.store"));
    const QString oneByOnePath = dir.filePath(QStringLiteral("one-by-one.store"));
    {
        BulkStoreFile batch(batchPath);
        batch.repository->createContent({}, {deck, other}, cards);
        BulkStoreFile oneByOne(oneByOnePath);
        oneByOne.repository->createDeck(deck);
        oneByOne.repository->createDeck(other);
        for (const Flashcard &card : cards)
            oneByOne.repository->createFlashcard(card);
        EXPECT_EQ(batch.repository->fetchDeck(deck.id)->cards.size() + batch.repository->fetchDeck(other.id)->cards.size(),
                  1'098);
    }
    const std::vector<std::string> batchRows = bulkStoreDump(batchPath);
    const std::vector<std::string> oneByOneRows = bulkStoreDump(oneByOnePath);
    std::vector<std::string> onlyBatch, onlyOneByOne;
    std::set_difference(batchRows.begin(), batchRows.end(), oneByOneRows.begin(), oneByOneRows.end(),
                        std::back_inserter(onlyBatch));
    std::set_difference(oneByOneRows.begin(), oneByOneRows.end(), batchRows.begin(), batchRows.end(),
                        std::back_inserter(onlyOneByOne));
    EXPECT_EQ(onlyBatch, std::vector<std::string>());
    EXPECT_EQ(onlyOneByOne, std::vector<std::string>());
    // The card with an image waits for its media in the outbox.
    EXPECT_EQ(std::count_if(batchRows.cbegin(), batchRows.cend(),
                            [](const std::string &row) {
                                return row.rfind("PersistedContentOutboxEntry:", 0) == 0
                                       && row.find("deferredForMedia=1|") != std::string::npos;
                            }),
              1);

    // A card late in a later chunk that cannot be encoded: nothing of the import is stored.
    tavrel::testing::StoredDeckRepositoryFixture fx{[] { return contractNow(); }};
    QList<Flashcard> failing = cards;
    failing[900].schedulerState = SchedulerState::legacySM2({});
    failing[900].schedulerState->payload = JSONValue::object({{QStringLiteral("x"), JSONValue::number(std::nan(""))}});
    EXPECT_THROW(fx.repository->createContent({}, {deck, other}, failing), EncodingError);
    EXPECT_EQ(fx.context.count(QStringLiteral("PersistedDeck")), 0);
    EXPECT_EQ(fx.context.count(QStringLiteral("PersistedFlashcard")), 0);
    EXPECT_EQ(fx.context.count(QStringLiteral("PersistedNote")), 0);
    EXPECT_EQ(fx.context.count(QStringLiteral("PersistedContentOutboxEntry")), 0);
}

// An import written in steps inside its one save: three steps of cards, a deck first met in the
// last step, a deck whose cards span two steps, a later card of a note an earlier step made and an
// id an earlier step inserted.
struct SteppedImport {
    Folder folder = contractFolder(QStringLiteral("Languages"));
    Deck spanish = contractDeck(QStringLiteral("Spanish"), folder.id);
    Deck loose = contractDeck(QStringLiteral("Loose"));
    QList<DeckRepository::ContentStep> steps;

    SteppedImport()
    {
        QList<Flashcard> cards;
        for (int i = 0; i < 700; ++i) {
            Flashcard card = contractCard(i < 600 ? spanish.id : loose.id,
                                          i % 2 ? contractReviewed(i % 30, contractNow().addDays(i % 7)) : ReviewState{},
                                          QStringLiteral("Front %1").arg(i));
            card.tags = {CardTag::make(QUuid::createUuid(), QStringLiteral("tag%1").arg(i % 3))};
            cards.append(card);
        }
        cards[310].noteID = cards[3].noteID; // a second card of a note the first step made
        cards[650] = cards[5];               // an id the first step inserted: skipped
        steps = {{{spanish}, cards.mid(0, 300)}, {{}, cards.mid(300, 300)}, {{loose}, cards.mid(600)}};
    }
    // The steps in order, then none; `during(n)` runs as step n is asked for (n = steps.size() for
    // the ask that finds none).
    std::function<std::optional<DeckRepository::ContentStep>()> next(std::function<void(qsizetype)> during = {}) const
    {
        return contentStepsInOrder(steps, std::move(during));
    }
};

// The steps leave every table, the derived ones and the outbox included, as writing the folder,
// decks and cards one at a time in the same order does; and what the steps wrote so far stays out
// of sight of another connection's reads until the import is published.
TEST(DeckImportWrites, AnImportInStepsStoresWhatOneWriteACardStores)
{
    const SteppedImport import;
    QTemporaryDir dir;
    const QString steppedPath = dir.filePath(QStringLiteral("stepped.store"));
    const QString oneByOnePath = dir.filePath(QStringLiteral("one-by-one.store"));
    {
        BulkStoreFile stepped(steppedPath);
        store::ModelContext other = stepped.container->newContext();
        const LocalDeckRepository reader(other, stepped.scope);
        std::vector<std::int64_t> seenMeanwhile;
        stepped.repository->createContentInSteps({import.folder}, import.next([&](qsizetype) {
            seenMeanwhile.push_back(reader.folderSummaries().size() + reader.deckSummaries().size() +
                                    reader.archivedItems().size());
        }));
        EXPECT_EQ(seenMeanwhile, std::vector<std::int64_t>(4, 0));
        EXPECT_EQ(other.count(QStringLiteral("PersistedFlashcard")), 699);
        EXPECT_EQ(stepped.repository->deckSummary(import.spanish.id)->stats().cardCount, 600);

        BulkStoreFile oneByOne(oneByOnePath);
        oneByOne.repository->createFolder(import.folder);
        for (const DeckRepository::ContentStep &step : import.steps) {
            for (const Deck &deck : step.decks)
                oneByOne.repository->createDeck(deck);
            for (const Flashcard &card : step.cards)
                oneByOne.repository->createFlashcard(card);
        }
    }
    const std::vector<std::string> steppedRows = bulkStoreDump(steppedPath);
    const std::vector<std::string> oneByOneRows = bulkStoreDump(oneByOnePath);
    EXPECT_GT(steppedRows.size(), 2'000u);
    std::vector<std::string> onlyStepped, onlyOneByOne;
    std::set_difference(steppedRows.begin(), steppedRows.end(), oneByOneRows.begin(), oneByOneRows.end(),
                        std::back_inserter(onlyStepped));
    std::set_difference(oneByOneRows.begin(), oneByOneRows.end(), steppedRows.begin(), steppedRows.end(),
                        std::back_inserter(onlyOneByOne));
    EXPECT_EQ(onlyStepped, std::vector<std::string>());
    EXPECT_EQ(onlyOneByOne, std::vector<std::string>());
}

// A failure at any point of a write in steps (before the first step, between steps, after the last,
// or a card of a later step or save that cannot be encoded) leaves nothing of it: no folder, deck, card,
// note, outbox row or search text, though earlier steps were written by then.
TEST(DeckImportWrites, AFailureAtAnyStepLeavesNothingOfTheImport)
{
    const SteppedImport import;
    const struct {
        const char *name;
        qsizetype throwsAt; // the ask that throws; -1 for none
        qsizetype badStep = -1; // a card of this step cannot be encoded
        qsizetype badCard = -1; // its place in the step
    } cases[] = {
        {"before the first step", 0},
        {"after the first step", 1},
        {"after the second step", 2},
        {"after the last step", 3},
        {"a card of the last step", -1, 2, 40},
        // Past the step's first save: encoded while the saves before it were written.
        {"a card late in the second step", -1, 1, 290},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tavrel::testing::StoredDeckRepositoryFixture fx{[] { return contractNow(); }};
        SteppedImport failing = import;
        if (c.badStep >= 0) {
            Flashcard &bad = failing.steps[c.badStep].cards[c.badCard];
            bad.schedulerState = SchedulerState::legacySM2({});
            bad.schedulerState->payload = JSONValue::object({{QStringLiteral("x"), JSONValue::number(std::nan(""))}});
        }
        const auto write = [&] {
            fx.repository->createContentInSteps({failing.folder}, failing.next([&](qsizetype at) {
                if (at == c.throwsAt)
                    throw std::runtime_error("the import stopped");
            }));
        };
        if (c.badStep >= 0)
            EXPECT_THROW(write(), EncodingError);
        else
            EXPECT_THROW(write(), std::runtime_error);
        for (const char *entity : {"PersistedFolder", "PersistedDeck", "PersistedFlashcard", "PersistedNote",
                                   "PersistedReviewState", "PersistedContentOutboxEntry"})
            EXPECT_EQ(fx.context.count(QString::fromLatin1(entity)), 0) << entity;
        const auto searchTexts = fx.context.select(std::string("SELECT count(*) FROM \"") + CardSearchTextTable::name + "\"",
                                                   {}, {store::PropertyType::int64});
        EXPECT_EQ(*searchTexts.at(0).at(0).getIf<std::int64_t>(), 0);
        // The repository writes on afterwards.
        fx.repository->createContentInSteps({import.folder}, import.next());
        EXPECT_EQ(fx.context.count(QStringLiteral("PersistedFlashcard")), 699);
    }
}

// A batch moves the revision of each deck it wrote cards into, and of no other deck.
TEST(DeckImportWrites, ABatchMovesTheRevisionOfEachDeckItWritesInto)
{
    tavrel::testing::StoredDeckRepositoryFixture fx{[] { return contractNow(); }};
    const Deck untouched = contractDeck(QStringLiteral("Untouched"));
    const Deck stored = contractDeck(QStringLiteral("Stored"));
    fx.repository->createDeckWithCards(untouched, {contractCard(untouched.id)});
    fx.repository->createDeckWithCards(stored, {contractCard(stored.id)});
    const auto revisions = [&] {
        std::map<QUuid, std::int64_t> byDeck;
        for (const auto &row : fx.context.select(std::string("SELECT deckId, revision FROM \"") + DeckRevisionTable::name + "\"",
                                                 {}, {store::PropertyType::uuid, store::PropertyType::int64}))
            byDeck.emplace(*row[0].getIf<QUuid>(), *row[1].getIf<std::int64_t>());
        return byDeck;
    };
    const auto before = revisions();
    const Deck added = contractDeck(QStringLiteral("Added"));
    fx.repository->createContent({}, {added}, {contractCard(added.id), contractCard(stored.id, contractReviewed(3, contractNow()))});
    const auto after = revisions();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after.at(untouched.id), before.at(untouched.id));
    EXPECT_NE(after.at(stored.id), before.at(stored.id));
    EXPECT_TRUE(after.contains(added.id));
}

// An import reads the stored notes of its cards in chunks below SQLite's limit of bound values, not
// one lookup a card, and still finds a note that is stored already.
TEST(DeckImportWrites, TheNotesOfAnImportAreReadInChunks)
{
    tavrel::testing::SqliteStatementLog log;
    tavrel::testing::StoredDeckRepositoryFixture fx{[] { return contractNow(); }};
    const Deck deck = contractDeck(QStringLiteral("Imported"));
    const Flashcard stored = contractCard(deck.id);
    fx.repository->createDeckWithCards(deck, {stored});
    QList<Flashcard> cards;
    for (int i = 0; i < 1'200; ++i)
        cards.append(contractCard(deck.id));
    cards[7].noteID = stored.noteID; // a second card of the stored note
    log.clear();
    fx.repository->createDeckWithCards(deck, cards);
    EXPECT_EQ(log.countContaining(R"(FROM "PersistedNote")"), 3u);
    EXPECT_EQ(log.count(R"(INSERT INTO "PersistedNote")"), 1'199u);
    EXPECT_EQ(fx.context.count(QStringLiteral("PersistedNote")), 1'200);
    EXPECT_EQ(fx.repository->fetchDeck(deck.id)->cards.size(), 1'201);
}

// A card edit writes the columns and rows its change touches and nothing else, as each column
// written is a statement of its own.
TEST(DeckCardEditWrites, AnEditWritesOnlyWhatItChanged)
{
    tavrel::testing::SqliteStatementLog log;
    tavrel::testing::StoredDeckRepositoryFixture fx{[] { return contractNow(); }};
    const Deck deck = contractDeck(QStringLiteral("D"));
    fx.repository->createDeck(deck);
    const Flashcard original = contractCard(deck.id, contractReviewed(4, contractNow()));
    fx.repository->createFlashcard(original);
    struct Case {
        const char *name;
        std::function<void(Flashcard &)> edit;
        std::size_t cardWrites;
        std::size_t noteWrites;
        std::size_t stateWrites;
    };
    const std::vector<Case> cases{
        {"unchanged", [](Flashcard &) {}, 0, 0, 0},
        {"tags", [](Flashcard &c) { c.tags.append(CardTag::make(QUuid::createUuid(), QStringLiteral("bio"))); }, 1, 0, 0},
        {"document", [](Flashcard &c) { c.document = contractDocument("New", "A"); }, 0, 1, 0},
        {"type and options",
         [](Flashcard &c) {
             c.type = CardType::multipleChoice;
             c.options.append(AnswerOption{QUuid::createUuid(), "x", true});
         },
         2, 0, 0},
        {"review state", [](Flashcard &c) { c.reviewState = contractReviewed(9, contractNow()); }, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Flashcard edited = fx.repository->cards({original.id}).front();
        c.edit(edited);
        log.clear();
        fx.repository->updateFlashcard(edited);
        EXPECT_EQ(log.count(R"(UPDATE "PersistedFlashcard")"), c.cardWrites);
        EXPECT_EQ(log.count(R"(UPDATE "PersistedNote")"), c.noteWrites);
        // A review state is written as its six values.
        EXPECT_EQ(log.count(R"(UPDATE "PersistedReviewState")") > 0, c.stateWrites > 0);
        EXPECT_EQ(fx.repository->cards({original.id}).front(), edited);
    }
}

TEST_F(LocalDeckRepositoryTest, UndecodableColumnsReadWithTheirFallbacks)
{
    const Deck deck = addDeck();
    const Flashcard card = addCard(deck.id);
    auto row = fetchFirst<PersistedFlashcard>(fx.context,
                                              where<PersistedFlashcard>(PersistedFlashcard::Property::id, card.id));
    row.setTagsData(QByteArray("{not json"));
    row.setOptionsData(QByteArray("["));
    row.setSchedulerStateData(QByteArray("7"));
    fx.context.save();
    const auto read = repo.cards({card.id});
    ASSERT_EQ(read.size(), 1);
    EXPECT_TRUE(read.front().tags.isEmpty());
    EXPECT_TRUE(read.front().options.isEmpty());
    EXPECT_FALSE(read.front().schedulerState);
}

TEST_F(LocalDeckRepositoryTest, ManyIdsComeBackInRequestOrder)
{
    const Deck deck = addDeck();
    QList<Flashcard> cards;
    for (int i = 0; i < 1500; ++i)
        cards.append(contractCard(deck.id));
    repo.createCards(cards);
    QList<QUuid> requested;
    QList<QUuid> expected;
    QRandomGenerator random(40);
    while (requested.size() < 40'000) {
        if (random.bounded(10) == 0) {
            requested.append(QUuid::createUuid());
            continue;
        }
        const QUuid id = cards[random.bounded(cards.size())].id;
        requested.append(id);
        expected.append(id);
    }
    EXPECT_EQ(contractIDs(repo.cards(requested)), expected);
}

TEST_F(LocalDeckRepositoryTest, ReadsFollowTheSelectedScope)
{
    const Deck first = addDeck(QStringLiteral("First"));
    const QString firstScope = fx.scope.selectedScopeId();
    fx.scope.select(QStringLiteral("account:someone"));
    EXPECT_TRUE(repo.fetchDecks().isEmpty());
    EXPECT_FALSE(repo.fetchDeck(first.id));
    repo.deleteDeck(first.id); // another scope's deck is not found, so nothing changes
    const Deck second = addDeck(QStringLiteral("Second"));
    EXPECT_EQ(contractIDs(repo.fetchDecks()), (QList<QUuid>{second.id}));
    fx.scope.select(firstScope);
    EXPECT_EQ(contractIDs(repo.fetchDecks()), (QList<QUuid>{first.id}));

    // A read-only instance pins the scope it was made for.
    const auto reader = LocalDeckRepository::readOnly(*fx.container, QStringLiteral("account:someone"));
    EXPECT_EQ(contractIDs(reader->fetchDecks()), (QList<QUuid>{second.id}));
}

// An edit's baseline goes with the staged change of its card alone: a failed save stages nothing, and
// the next edit, without a baseline, claims none of it.
TEST_F(LocalDeckRepositoryTest, AnEditClaimsItsBaselineForItsOwnChangeOnly)
{
    const Deck deck = addDeck();
    Flashcard card = addCard(deck.id);
    Flashcard other = addCard(deck.id);
    const auto baseline = repo.editBaseline(card.id);
    ASSERT_TRUE(baseline);
    EXPECT_TRUE(baseline->revisions.empty()); // never synced
    EXPECT_FALSE(repo.editBaseline(QUuid::createUuid()));

    const QString scope = fx.scope.selectedScopeId();
    clearOutbox();
    for (const QUuid &id : {card.id, other.id})
        fx.context.insert(initKnownRevision(fx.context.schema(), scope, QStringLiteral("card"), id, 9, false).record());
    fx.context.save();
    const auto baseOf = [&](const QUuid &id) -> std::optional<std::int64_t> {
        const auto row = fetchFirst<PersistedContentOutboxEntry>(
            fx.context,
            where<PersistedContentOutboxEntry>(PersistedContentOutboxEntry::Property::scopedEntityKey,
                                               ScopedKeys::scopedEntityKey(scope, QStringLiteral("card"), id)));
        return row ? row.baseRevision() : std::nullopt;
    };
    SyncEditBaseline given;
    given.setRevision(2, SyncKind::card, card.id);
    given.setRevision(2, SyncKind::card, other.id);
    card.tags.append(CardTag::make(QUuid::createUuid(), QStringLiteral("t")));
    fx.container->failNextSave();
    EXPECT_THROW(repo.updateCard(card, given), store::ObjectStoreError);
    EXPECT_TRUE(staged().empty());
    repo.updateCard(card, given);
    EXPECT_EQ(baseOf(card.id), 2);

    other.tags.append(CardTag::make(QUuid::createUuid(), QStringLiteral("u")));
    repo.updateCard(other, std::nullopt);
    EXPECT_EQ(baseOf(other.id), 9);
}

} // namespace

namespace {

// The statistics rows are made and filled at open for rows written without them, and kept by triggers.
// A card that moves to another scope or deck (the legacy pass moves every card of an upgraded store)
// or is deleted recounts its own review states: found by its card, never by walking every state of
// the scope, which made moving all cards of a library quadratic. Checked on the plan of each trigger
// statement, as SQLite chooses it for the stored indexes.
TEST(DeckStatisticsRows, AMovedOrDeletedCardRecountsOnlyItsOwnReviewStates)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tavrel.store"));
    {
        store::ContainerOptions options;
        options.indexes = currentIndexDeclarations();
        options.derivedTables = currentDerivedTables();
        auto container = store::ModelContainer::open(store::StoreLocation::file(path),
                                                     tavrel::testing::StoredDeckRepositoryFixture::schema(), nullptr,
                                                     options);
        FixedSelectedScope scope(QStringLiteral("anonymous:stats"));
        LocalDeckRepository repository(container->mainContext(), scope);
        const Deck deck = contractDeck(QStringLiteral("D"));
        repository.createDeck(deck);
        repository.createCards({contractCard(deck.id, contractReviewed(30, contractNow()))});
    }
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_db_config(db, SQLITE_DBCONFIG_TRIGGER_EQP, 1, nullptr), SQLITE_OK);
    // The card triggers call the store's own functions, which every connection that writes cards makes.
    store::detail::registerDerivedFunctions(db, currentDerivedTables());
    for (const char *change : {R"(UPDATE "PersistedFlashcard" SET "scopeId" = 'anonymous:other' WHERE "_pk" = 1)",
                               R"(UPDATE "PersistedFlashcard" SET "deckId" = x'00' WHERE "_pk" = 1)",
                               R"(DELETE FROM "PersistedFlashcard" WHERE "_pk" = 1)"}) {
        SCOPED_TRACE(change);
        sqlite3_stmt *plan = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, (std::string("EXPLAIN QUERY PLAN ") + change).c_str(), -1, &plan, nullptr),
                  SQLITE_OK);
        int stateReads = 0;
        while (sqlite3_step(plan) == SQLITE_ROW) {
            const std::string detail = reinterpret_cast<const char *>(sqlite3_column_text(plan, 3));
            // The triggers name the review states "r".
            if (detail.find("PersistedReviewState") == std::string::npos && !detail.starts_with("SEARCH r ")
                && !detail.starts_with("SCAN r"))
                continue;
            ++stateReads;
            EXPECT_TRUE(detail.find("(card=?") != std::string::npos || detail.find("(rowid=?)") != std::string::npos)
                << detail;
        }
        sqlite3_finalize(plan);
        EXPECT_GT(stateReads, 0);
    }
    sqlite3_close(db);
}

// A deck's summary counts its due states card by card, each through an index led by the card: the
// store keeps no statistics, and SQLite then took the index led by the scope, reading every state of
// the scope for each of the deck's cards (a deck of 10,000 cards summed in seconds). Checked on the
// plan SQLite chooses for the stored indexes.
TEST(DeckStatisticsRows, ADecksDueCountReadsEachCardsOwnState)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tavrel.store"));
    FixedSelectedScope scope(QStringLiteral("anonymous:due"));
    const Deck deck = contractDeck(QStringLiteral("D"));
    {
        store::ContainerOptions options;
        options.indexes = currentIndexDeclarations();
        options.derivedTables = currentDerivedTables();
        auto container = store::ModelContainer::open(store::StoreLocation::file(path),
                                                     tavrel::testing::StoredDeckRepositoryFixture::schema(), nullptr,
                                                     options);
        LocalDeckRepository repository(container->mainContext(), scope);
        repository.createDeck(deck);
        repository.createCards({contractCard(deck.id, contractReviewed(30, contractNow())),
                                contractCard(deck.id, contractReviewed(3, contractNow())), contractCard(deck.id)});
        const auto summary = repository.deckSummary(deck.id);
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->cardCount(), 3);
    }
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *plan = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + LocalDeckRepository::oneDeckDueStatement()).c_str(), -1,
                                 &plan, nullptr),
              SQLITE_OK);
    int stateReads = 0;
    while (sqlite3_step(plan) == SQLITE_ROW) {
        const std::string detail = reinterpret_cast<const char *>(sqlite3_column_text(plan, 3));
        if (!detail.starts_with("SEARCH r ") && !detail.starts_with("SCAN r"))
            continue;
        ++stateReads;
        EXPECT_NE(detail.find("(card=?"), std::string::npos) << detail;
    }
    sqlite3_finalize(plan);
    sqlite3_close(db);
    EXPECT_EQ(stateReads, 1);
}

TEST(DeckStatisticsRows, AreFilledAtOpenAndKeptCurrentByTriggers)
{
    QTemporaryDir dir;
    const auto location = store::StoreLocation::file(dir.filePath(QStringLiteral("Tavrel.store")));
    FixedSelectedScope scope(QStringLiteral("anonymous:stats"));
    const Deck deck = contractDeck(QStringLiteral("D"));
    {
        auto plain = store::ModelContainer::open(location, tavrel::testing::StoredDeckRepositoryFixture::schema());
        LocalDeckRepository repository(plain->mainContext(), scope);
        repository.createDeck(deck);
        repository.createCards({contractCard(deck.id), contractCard(deck.id, contractReviewed(30, contractNow()))});
    }
    store::ContainerOptions options;
    options.derivedTables = currentDerivedTables();
    auto container = store::ModelContainer::open(location, tavrel::testing::StoredDeckRepositoryFixture::schema(),
                                                 nullptr, options);
    auto context = container->mainContext();
    const auto kept = [&] {
        using T = store::PropertyType;
        const auto rows = context.select(std::string("SELECT cardCount, stateCount, masteredCount, learningCount FROM \"")
                                             + DeckStatisticsTable::name + "\" WHERE deckId = ?1",
                                         {store::Value(deck.id)}, {T::int64, T::int64, T::int64, T::int64});
        std::vector<std::int64_t> counts;
        for (const auto &value : rows.at(0))
            counts.push_back(*value.getIf<std::int64_t>());
        return counts;
    };
    EXPECT_EQ(kept(), (std::vector<std::int64_t>{2, 2, 1, 0}));
    LocalDeckRepository repository(context, scope);
    repository.createFlashcard(contractCard(deck.id, contractReviewed(3, contractNow())));
    EXPECT_EQ(kept(), (std::vector<std::int64_t>{3, 3, 1, 1}));
    repository.deleteDeck(deck.id);
    EXPECT_EQ(kept(), (std::vector<std::int64_t>{0, 0, 0, 0}));
}

store::ContainerOptions deckRepoTestOptions()
{
    store::ContainerOptions options;
    options.indexes = currentIndexDeclarations();
    options.derivedTables = currentDerivedTables();
    return options;
}

// Writes of another container and of a bare SQLite connection to the same file reach a view the
// repository keeps.
TEST(DeckSchedulingViews, FollowWritesOfOtherConnections)
{
    QTemporaryDir dir;
    const auto location = store::StoreLocation::file(dir.filePath(QStringLiteral("Tavrel.store")));
    const auto schema = tavrel::testing::StoredDeckRepositoryFixture::schema();
    auto container = store::ModelContainer::open(location, schema, nullptr, deckRepoTestOptions());
    FixedSelectedScope scope(QStringLiteral("anonymous:views"));
    LocalDeckRepository repo(container->mainContext(), scope);
    const Deck deck = contractDeck(QStringLiteral("D"));
    repo.createDeck(deck);
    const Flashcard first = contractCard(deck.id, contractReviewed(3, contractNow()));
    const Flashcard second = contractCard(deck.id);
    repo.createCards({first, second});
    ASSERT_EQ(repo.cardSchedulingStates(deck.id).size(), 2);

    auto elsewhere = store::ModelContainer::open(location, schema, nullptr, deckRepoTestOptions());
    LocalDeckRepository(elsewhere->mainContext(), scope).saveReviewState(contractReviewed(12, contractNow()), second.id,
                                                                         deck.id);
    EXPECT_EQ(repo.cardSchedulingStates(deck.id).at(1).reviewState.intervalDays, 12);

    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(location.path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(db, 2000);
    const auto run = [&](const char *sql, const QUuid &card) {
        sqlite3_stmt *statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        const QByteArray id = card.toRfc4122();
        sqlite3_bind_blob(statement, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(db);
        sqlite3_finalize(statement);
    };
    run(R"(UPDATE "PersistedReviewState" SET "intervalDays" = 77
           WHERE "card" IN (SELECT "_pk" FROM "PersistedFlashcard" WHERE "id" = ?1))",
        first.id);
    EXPECT_EQ(repo.cardSchedulingStates(deck.id).at(0).reviewState.intervalDays, 77);
    run(R"(UPDATE "PersistedFlashcard" SET "schedulerStateData" = NULL WHERE "id" = ?1)", first.id);
    EXPECT_FALSE(repo.cardSchedulingStates(deck.id).at(0).schedulerState);
    run(R"(DELETE FROM "PersistedFlashcard" WHERE "id" = ?1)", first.id);
    EXPECT_EQ(contractIDs(repo.cardSchedulingStates(deck.id)), (QList<QUuid>{second.id}));
    sqlite3_close(db);
    EXPECT_EQ(repo.cardSchedulingStates(deck.id), LocalDeckRepository(container->newContext(), scope).cardSchedulingStates(deck.id));
}

// A card's search text is derived again only when a column it comes from changes: a reorder or a move
// to another deck re-keys the card's row of texts and leaves its text as derived. Counted on a bare
// connection whose derivation counts its calls before it derives.
TEST(CardSearchTextRows, OnlyAContentChangeDerivesTheTextAgain)
{
    QTemporaryDir dir;
    const auto location = store::StoreLocation::file(dir.filePath(QStringLiteral("Tavrel.store")));
    FixedSelectedScope scope(QStringLiteral("anonymous:texts"));
    const Deck deck = contractDeck(QStringLiteral("D"));
    const Deck other = contractDeck(QStringLiteral("Other"));
    {
        auto container = store::ModelContainer::open(location, tavrel::testing::StoredDeckRepositoryFixture::schema(),
                                                     nullptr, deckRepoTestOptions());
        LocalDeckRepository repository(container->mainContext(), scope);
        repository.createDeck(deck);
        repository.createDeck(other);
        repository.createCards({contractCard(deck.id, {}, QStringLiteral("Osmosis"))});
    }
    std::vector<store::DerivedTableDeclaration::Function> derivations;
    for (const auto &table : currentDerivedTables()) {
        if (table.name == QLatin1String(CardSearchTextTable::name))
            derivations = table.functions;
    }
    ASSERT_EQ(derivations.size(), 1u);
    struct Counted {
        store::DerivedTableDeclaration::Function function;
        int calls = 0;
    } counted{derivations.front()};
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(location.path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    store::detail::registerDerivedFunctions(db, currentDerivedTables());
    ASSERT_EQ(sqlite3_create_function(
                  db, counted.function.name.c_str(), counted.function.argumentCount, SQLITE_UTF8, &counted,
                  [](sqlite3_context *context, int count, sqlite3_value **arguments) {
                      auto *self = static_cast<Counted *>(sqlite3_user_data(context));
                      ++self->calls;
                      self->function.call(context, count, arguments);
                  },
                  nullptr, nullptr),
              SQLITE_OK);
    const std::string otherDeck = "x'" + other.id.toRfc4122().toHex().toStdString() + "'";
    const std::string textRow = std::string("SELECT count(*) FROM \"") + CardSearchTextTable::name
                                + "\" WHERE \"order\" = (SELECT \"order\" FROM \"PersistedFlashcard\") AND deckId = "
                                  "(SELECT \"deckId\" FROM \"PersistedFlashcard\") AND searchText IS NOT NULL";
    const struct Row {
        std::string change;
        int derivations;
    } rows[] = {
        {R"(UPDATE "PersistedFlashcard" SET "order" = "order" + 10)", 0},
        {R"(UPDATE "PersistedFlashcard" SET "deckId" = )" + otherDeck, 0},
        {R"(UPDATE "PersistedFlashcard" SET "tagsData" = NULL)", 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.change);
        counted.calls = 0;
        ASSERT_EQ(sqlite3_exec(db, row.change.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        // The triggers leave a changed text stale; the refresh a save runs derives it.
        ASSERT_EQ(store::detail::refreshDerivedTables(db, currentDerivedTables()), SQLITE_OK) << sqlite3_errmsg(db);
        EXPECT_EQ(counted.calls, row.derivations);
        sqlite3_stmt *statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, textRow.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int64(statement, 0), 1);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
}

// Card and note rows stay writable by any SQLite connection (the sqlite3 shell, a backup tool), one
// that registers none of the app's functions: what it changes is found by the app's search at once,
// while a container is open, and after the next open; the old text no longer matches, and the app's
// next save stores the text it derives.
TEST(CardSearchTextRows, APlainSqliteWritersChangesAreWhatTheSearchFinds)
{
    for (const bool appOpen : {true, false}) {
        SCOPED_TRACE(appOpen ? "while a container is open" : "while none is");
        QTemporaryDir dir;
        const auto location = store::StoreLocation::file(dir.filePath(QStringLiteral("Tavrel.store")));
        FixedSelectedScope scope(QStringLiteral("anonymous:plain"));
        const Deck deck = contractDeck(QStringLiteral("D"));
        const Flashcard card = contractCard(deck.id, {}, QStringLiteral("Osmosis"));
        const auto open = [&] {
            return store::ModelContainer::open(location, tavrel::testing::StoredDeckRepositoryFixture::schema(), nullptr,
                                               deckRepoTestOptions());
        };
        auto container = open();
        LocalDeckRepository(container->mainContext(), scope).createDeck(deck);
        LocalDeckRepository(container->mainContext(), scope).createCards({card});
        if (!appOpen)
            container.reset();

        Flashcard tagged = card;
        tagged.addTag(CardTag::make(QUuid::createUuid(), QStringLiteral("Exam")));
        const QByteArray tags = encodeFlashcardColumns(tagged).tagsData;
        const QByteArray note = encodeNoteDocument(contractDocument(QStringLiteral("Krebs cycle"), QStringLiteral("Citrate")),
                                                   CardDirection::forward);
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(location.path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        const auto write = [&](const char *sql, const QByteArray &value) {
            sqlite3_stmt *statement = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db);
            sqlite3_bind_blob(statement, 1, value.constData(), int(value.size()), SQLITE_STATIC);
            EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sql << ": " << sqlite3_errmsg(db);
            sqlite3_finalize(statement);
        };
        write(R"(UPDATE "PersistedFlashcard" SET "tagsData" = ?1)", tags);
        write(R"(UPDATE "PersistedNote" SET "documentData" = ?1)", note);
        sqlite3_close(db);

        if (!container)
            container = open();
        const auto searched = [&](store::ModelContext context) {
            const auto texts = readSearchCardTexts(context, scope.selectedScopeId(), deck.id);
            EXPECT_TRUE(texts.has_value());
            EXPECT_EQ(texts ? texts->size() : 0u, 1u);
            return texts && !texts->empty() ? texts->front().searchText : std::string();
        };
        for (const auto &[step, text] : {std::pair{"read at once", searched(container->newReadOnlyContext())},
                                         std::pair{"after a save", [&] {
                                                       LocalDeckRepository(container->mainContext(), scope)
                                                           .createDeck(contractDeck(QStringLiteral("Other")));
                                                       return searched(container->newReadOnlyContext());
                                                   }()}}) {
            SCOPED_TRACE(step);
            EXPECT_NE(text.find("krebs cycle"), std::string::npos) << text;
            EXPECT_NE(text.find("citrate"), std::string::npos) << text;
            EXPECT_NE(text.find("exam"), std::string::npos) << text;
            EXPECT_EQ(text.find("osmosis"), std::string::npos) << text;
        }
        const auto stale = container->mainContext().select(std::string("SELECT count(*) FROM \"") + CardSearchTextTable::name
                                                               + "\" WHERE searchText IS NULL",
                                                           {}, {store::PropertyType::int64});
        EXPECT_EQ(*stale[0][0].getIf<std::int64_t>(), 0) << "the save stored the derived text";
    }
}

// A batch large enough to be encoded ahead works its cards' search texts out on the encoders; every
// stored text is still the one the rows give as they are when the batch ends, that of a card whose
// note a later card of the batch rewrote included. Checked on a bare connection against the
// table's own derivation of each row.
TEST(CardSearchTextRows, ABatchsTextsAreThoseItsRowsDerive)
{
    QTemporaryDir dir;
    const auto location = store::StoreLocation::file(dir.filePath(QStringLiteral("Tavrel.store")));
    FixedSelectedScope scope(QStringLiteral("anonymous:texts"));
    const Deck deck = contractDeck(QStringLiteral("D"));
    QList<Flashcard> cards;
    for (int i = 0; i < 200; ++i)
        cards.append(contractCard(deck.id, {}, QStringLiteral("Osmosis %1").arg(i)));
    // The note of the first card, whose document the last card replaces.
    Flashcard rewrite = contractCard(deck.id, {}, QStringLiteral("Diffusion"));
    rewrite.noteID = cards.front().noteID;
    cards.append(rewrite);
    {
        auto container = store::ModelContainer::open(location, tavrel::testing::StoredDeckRepositoryFixture::schema(),
                                                     nullptr, deckRepoTestOptions());
        LocalDeckRepository repository(container->mainContext(), scope);
        repository.createContent({}, {deck}, cards);
    }
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(location.path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    store::detail::registerDerivedFunctions(db, currentDerivedTables());
    const std::string pairs =
        std::string("SELECT t.searchText, tavrel_card_search_text_v1(n.\"documentData\", c.\"documentData\", "
                    "c.\"frontData\", c.\"backData\", c.\"directionRaw\", c.\"tagsData\"), c.\"id\" = ? FROM \"")
        + CardSearchTextTable::name
        + "\" t JOIN \"PersistedFlashcard\" c ON c.\"_pk\" = t.cardPk LEFT JOIN \"PersistedNote\" n ON n.\"_pk\" = "
          "c.\"note\"";
    sqlite3_stmt *statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, pairs.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    const QByteArray firstID = cards.front().id.toRfc4122();
    sqlite3_bind_blob(statement, 1, firstID.constData(), int(firstID.size()), SQLITE_STATIC);
    int rows = 0;
    bool sawRewritten = false;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ++rows;
        const auto bytes = [&](int column) {
            return QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                              sqlite3_column_bytes(statement, column));
        };
        EXPECT_EQ(bytes(0), bytes(1));
        if (sqlite3_column_int(statement, 2) == 1) {
            sawRewritten = true;
            EXPECT_TRUE(bytes(0).contains("diffusion")) << bytes(0).toStdString();
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    EXPECT_EQ(rows, int(cards.size()));
    EXPECT_TRUE(sawRewritten);
}

// A card's text worked out from the card it is written from is the text its stored bytes derive, for
// every kind of content and direction: the batch stores the former in place of the latter.
TEST(CardSearchTextRows, TheTextOfTheCardWrittenIsTheTextItsBytesDerive)
{
    const auto side = [](std::vector<CardContentBlock> blocks) {
        CardSide made;
        made.blocks = std::move(blocks);
        return made;
    };
    const struct Row {
        const char *name;
        CardSide front;
        CardSide back;
        CardDirection direction;
        QStringList tags;
    } rows[] = {
        {"plain", side({CardContentBlock::text(QStringLiteral("Osmosis"))}), side({CardContentBlock::text(QStringLiteral("Water"))}),
         CardDirection::forward, {}},
        {"reversed with tags", side({CardContentBlock::text(QStringLiteral("Front Side"))}),
         side({CardContentBlock::text(QStringLiteral("Back Side"))}), CardDirection::reverse,
         {QStringLiteral("Exam"), QStringLiteral("Ünïcode Tag")}},
        {"formula and image", side({CardContentBlock::text(QStringLiteral("Area")), CardContentBlock::formula(QStringLiteral("\\pi r^2"))}),
         side({CardContentBlock::imagePlaceholder(QStringLiteral("circle.png")), CardContentBlock::text(QStringLiteral("Circle"))}),
         CardDirection::forward, {QStringLiteral("geometry")}},
        {"cloze and lines", side({CardContentBlock::text(QStringLiteral("The {{c1::mitochondria::organelle}} is\nthe powerhouse"))}),
         side({}), CardDirection::forward, {}},
        {"empty", side({}), side({}), CardDirection::reverse, {QStringLiteral("empty")}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Flashcard card = Flashcard::make(QUuid::createUuid(), QUuid::createUuid(), std::nullopt, 0, row.direction, {},
                                         std::nullopt, CardType::basic,
                                         CardContentDocument::fromLegacySides(row.front, row.back), {}, {});
        for (const QString &tag : row.tags)
            card.addTag(CardTag::make(QUuid::createUuid(), tag));
        const FlashcardEncodedColumns columns = encodeFlashcardColumns(card);
        const QByteArray note = encodeNoteDocument(card.document, card.direction);
        const QByteArray direction = rawValue(card.direction).toUtf8();
        const store::PreparedDerivedValue fromCard = CardSearchTextTable::prepared(
            card.document, card.tags, note, std::nullopt, columns.frontData, columns.backData, direction, columns.tagsData);
        const store::PreparedDerivedValue fromBytes = CardSearchTextTable::prepared(
            note, std::nullopt, columns.frontData, columns.backData, direction, columns.tagsData);
        EXPECT_EQ(fromCard.value, fromBytes.value);
        EXPECT_EQ(fromCard.digest, fromBytes.digest);
        EXPECT_FALSE(fromCard.value.isEmpty());
    }
}

// Rewrites the triggers of the deck statistics and revision tables as an earlier build made them, with
// INSERT OR IGNORE, which SQLite's conflict handling of a foreign-key action turns into a failure on
// the row already there, and marks the tables as of another declaration.
void writeEarlierDeckTriggers(const QString &file)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    std::vector<std::pair<std::string, std::string>> triggers;
    sqlite3_stmt *s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND (name LIKE "
                                 "'_tavrel_derived_deckRevision%' OR name LIKE '_tavrel_derived_deckStats%')",
                                 -1, &s, nullptr),
              SQLITE_OK);
    while (sqlite3_step(s) == SQLITE_ROW)
        triggers.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)),
                              reinterpret_cast<const char *>(sqlite3_column_text(s, 1)));
    sqlite3_finalize(s);
    ASSERT_GT(triggers.size(), 6u);
    for (auto &[name, sql] : triggers) {
        for (std::size_t at = 0; (at = sql.find("INSERT INTO", at)) != std::string::npos; at += 21)
            sql.replace(at, 11, "INSERT OR IGNORE INTO");
        for (std::size_t at = 0; (at = sql.find(" ON CONFLICT DO NOTHING", at)) != std::string::npos;)
            sql.erase(at, 23);
        const std::string statements = "DROP TRIGGER \"" + name + "\"; " + sql;
        ASSERT_EQ(sqlite3_exec(db, statements.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    }
    ASSERT_EQ(sqlite3_exec(db,
                           "UPDATE _tavrel_meta SET value = 'earlier' WHERE key IN ('derived:_tavrel_derived_deckRevision', "
                           "'derived:_tavrel_derived_deckStats')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

// On a file SQLite itself unlinks the cards of a removed note (the foreign key's action), under the
// action's own conflict handling. Whether the store's derived tables are as this build declares them or
// as an earlier build left them (the library's opener applies them only after its passes, which may
// remove such a note), every row the unlinking cards' triggers touch is kept: the note's cards stay in
// their decks without it, and once the tables are applied each deck's revision and figures are right.
TEST(DeckRevisionRows, ANoteRemovedWhileCardsStillUseItUnlinksThemOnAFile)
{
    for (const bool earlierRules : {false, true}) {
        SCOPED_TRACE(earlierRules ? "tables an earlier build made" : "tables as declared");
        QTemporaryDir dir;
        const auto location = store::StoreLocation::file(dir.filePath(QStringLiteral("Tavrel.store")));
        FixedSelectedScope scope(QStringLiteral("anonymous:unlinked"));
        const Deck deck = contractDeck(QStringLiteral("D"));
        const Deck other = contractDeck(QStringLiteral("Other"));
        Flashcard first = contractCard(deck.id, contractReviewed(30, contractNow()), QStringLiteral("Osmosis"));
        Flashcard second = contractCard(deck.id, {}, QStringLiteral("Osmosis"));
        Flashcard elsewhere = contractCard(other.id, {}, QStringLiteral("Osmosis"));
        second.noteID = first.noteID;
        elsewhere.noteID = first.noteID;
        {
            auto made = store::ModelContainer::open(location, tavrel::testing::StoredDeckRepositoryFixture::schema(),
                                                    nullptr, deckRepoTestOptions());
            LocalDeckRepository repository(made->mainContext(), scope);
            repository.createDeck(deck);
            repository.createDeck(other);
            repository.createCards({first, second});
            repository.createCards({elsewhere});
        }
        if (earlierRules)
            writeEarlierDeckTriggers(location.path);
        store::ContainerOptions options = deckRepoTestOptions();
        options.deferDerivedTables = true;
        auto container = store::ModelContainer::open(location, tavrel::testing::StoredDeckRepositoryFixture::schema(),
                                                     nullptr, options);
        store::ModelContext context = container->mainContext();
        LocalDeckRepository repository(context, scope);

        const auto note = fetchFirst<PersistedNote>(context, where<PersistedNote>(PersistedNote::Property::id, first.noteID));
        ASSERT_TRUE(note);
        EXPECT_NO_THROW({
            context.remove(note.record());
            context.save();
        });
        container->applyDerivedTables();

        EXPECT_EQ(context.count(QStringLiteral("PersistedNote")), 0);
        EXPECT_EQ(repository.cards({first.id, second.id, elsewhere.id}).size(), 3);
        const auto unlinked = context.select(R"(SELECT count(*) FROM "PersistedFlashcard" WHERE "note" IS NULL)", {},
                                             {store::PropertyType::int64});
        EXPECT_EQ(*unlinked[0][0].getIf<std::int64_t>(), 3);
        const std::optional<std::int64_t> before = repository.deckContentRevision(deck.id);
        ASSERT_TRUE(before);
        ASSERT_EQ(repository.cardSchedulingStates(deck.id).size(), 2);
        EXPECT_EQ(repository.deckSummary(deck.id)->precomputedStats->masteredCount, 1);
        // The applied rules move the revision on with every change of the deck's cards.
        repository.deleteFlashcard(second.id);
        EXPECT_NE(repository.deckContentRevision(deck.id), before);
        EXPECT_EQ(repository.cardSchedulingStates(deck.id).size(), 1);
    }
}

// A store of the previous schema version that already holds the derived tables and their triggers:
// the migration drops the triggers, so the next open must fill the tables again from the rows, not
// keep figures that rows changed without triggers could have left behind, and make the triggers again.
TEST(DeckStatisticsRows, AreRebuiltWhenAnOlderStoreWithThemIsMigrated)
{
    QTemporaryDir dir;
    const auto location = store::StoreLocation::file(dir.filePath(QStringLiteral("Tavrel.store")));
    FixedSelectedScope scope(QStringLiteral("anonymous:migrated"));
    LocalDeckRepository::Collaborators clocked;
    clocked.now = contractNow;
    const Deck deck = contractDeck(QStringLiteral("D"));
    {
        // The older file has the declared indexes its own shapes can carry.
        store::ContainerOptions olderOptions = deckRepoTestOptions();
        const auto &olderSchema = *schemaOf(SchemaVersionName::v10);
        std::erase_if(olderOptions.indexes, [&olderSchema](const store::IndexDeclaration &index) {
            const store::Entity *entity = olderSchema.entity(index.entity);
            return !entity || std::any_of(index.properties.begin(), index.properties.end(),
                                          [entity](const QString &property) { return entity->propertyIndex(property) < 0; });
        });
        auto older = store::ModelContainer::open(location, schemaOf(SchemaVersionName::v10), nullptr, olderOptions);
        LocalDeckRepository repository(older->mainContext(), scope, clocked);
        repository.createDeck(deck);
        repository.createCards({contractCard(deck.id), contractCard(deck.id, contractReviewed(30, contractNow())),
                                contractCard(deck.id, contractReviewed(2, contractNow()))});
        ASSERT_EQ(repository.deckSummary(deck.id)->precomputedStats, (DeckStats{3, 2, 1, 1}));
    }
    {
        // Figures gone stale, as changes the triggers did not see would leave them.
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(location.path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        const std::string stale = std::string("UPDATE \"") + DeckStatisticsTable::name
                                  + "\" SET cardCount = 40, stateCount = 40, masteredCount = 40";
        EXPECT_EQ(sqlite3_exec(db, stale.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    auto container = store::ModelContainer::open(location, schemaOf(currentSchemaVersion), &schemaMigrationPlan(),
                                                 deckRepoTestOptions());
    LocalDeckRepository repository(container->mainContext(), scope, clocked);
    EXPECT_EQ(repository.deckSummary(deck.id)->precomputedStats, (DeckStats{3, 2, 1, 1}));
    ASSERT_EQ(repository.cardSchedulingStates(deck.id).size(), 3);
    // The triggers are back: later writes keep the figures and the kept views current.
    repository.createFlashcard(contractCard(deck.id, contractReviewed(25, contractNow().addDays(3))));
    EXPECT_EQ(repository.deckSummary(deck.id)->precomputedStats, (DeckStats{4, 2, 2, 1}));
    EXPECT_EQ(repository.cardSchedulingStates(deck.id).size(), 4);
}

TEST_F(LocalDeckRepositoryTest, OneDeckCardIsTheCardTheFullDeckHolds)
{
    const Deck deck = addDeck();
    const Deck other = addDeck(QStringLiteral("Other"));
    const Flashcard first = addCard(deck.id);
    const Flashcard second = addCard(deck.id);
    const Flashcard elsewhere = addCard(other.id);

    const auto fullDeck = repo.fetchDeck(deck.id);
    ASSERT_TRUE(fullDeck.has_value());
    for (const Flashcard &card : fullDeck->cards)
        EXPECT_EQ(repo.deckCard(deck.id, card.id), card);
    EXPECT_TRUE(repo.deckCard(deck.id, second.id).has_value());
    // A card under another deck, an unknown card and an archived deck read as none, as the full deck would.
    EXPECT_EQ(repo.deckCard(deck.id, elsewhere.id), std::nullopt);
    EXPECT_EQ(repo.deckCard(deck.id, QUuid::createUuid()), std::nullopt);
    repo.archiveDeck(deck.id, now);
    EXPECT_EQ(repo.deckCard(deck.id, first.id), std::nullopt);
}

} // namespace
