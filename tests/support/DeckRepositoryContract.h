/*
 * Checks a deck repository purely through its public interface, so that each implementation is
 * held to the same results, order of lists included. The free functions build folders, decks,
 * cards and review states with fresh ids and fixed dates; the suite's helpers store them and hand
 * back the value they passed in. Tests then compare ids read back with the ids they created, in
 * the order expected. The fixture must run its repository on the contract's fixed clock, since due
 * counts are measured against it. A new test has to be both defined and named in the registration
 * list at the end.
 */
#pragma once

// The behaviour every DeckRepository shows, written once and run on each implementation: a test
// binary instantiates it with a fixture type that offers
//   DeckRepository &repository();
//   QList<std::pair<QUuid, SchedulerDescriptor>> recordedPolicies();  // the policies recorded so far
// and builds its repository with the clock contractNow(). Lists are checked in the contract's order.

#include "Foundation/DomainValidationError.h"
#include "Library/DeckRepository.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QUuid>

#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

namespace tavrel::contract {

// Hands out `steps` in order, then none, as an import's source of steps does; `during(n)` runs as
// step n is asked for (n = steps.size() for the ask that finds none).
inline std::function<std::optional<DeckRepository::ContentStep>()>
contentStepsInOrder(QList<DeckRepository::ContentStep> steps, std::function<void(qsizetype)> during = {})
{
    // The position lives in the closure, so a copy of the function goes on from its own place.
    // With two steps the calls run during(0), step 0, during(1), step 1, during(2), none; asking
    // again repeats during(2) and none.
    return [steps = std::move(steps), during = std::move(during),
            at = qsizetype(0)]() mutable -> std::optional<DeckRepository::ContentStep> {
        // Runs before the step is handed over, so the callback can change things between two
        // steps. The check is needed because calling an empty std::function throws.
        if (during)
            during(at);
        if (at >= steps.size())
            return std::nullopt;
        return steps.at(at++);
    };
}

inline QDateTime contractInstant(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
}

// The instant that due dates and archive dates in the tests are set against. A fixture on another
// clock would count different cards as due.
inline QDateTime contractNow()
{
    return contractInstant("2026-03-01T12:00:00.000Z");
}

// A value only, with a fresh id; nothing is stored until a test passes it on, which the bulk-write
// test uses to offer unknown folders.
inline Folder contractFolder(const QString &name, std::optional<QUuid> parentID = std::nullopt)
{
    return Folder{QUuid::createUuid(), parentID, name, QStringLiteral("folder"), DeckAccent::green, std::nullopt, {}};
}

inline Deck contractDeck(const QString &title, std::optional<QUuid> folderID = std::nullopt,
                         SchedulerDescriptor scheduler = SchedulerDescriptor::fsrs6())
{
    return Deck::full(QUuid::createUuid(), folderID, title, QStringLiteral("sub"), QStringLiteral("book"),
                      DeckAccent::purple, scheduler, std::nullopt, {});
}

inline CardContentDocument contractDocument(const QString &front, const QString &back)
{
    CardSide f;
    f.blocks.push_back(CardContentBlock::text(front));
    CardSide b;
    b.blocks.push_back(CardContentBlock::text(back));
    return CardContentDocument::fromLegacySides(f, b);
}

// The default state is that of a card never reviewed. The texts "Q" and "A" are relied on later,
// where an unrelated card must still show them.
inline Flashcard contractCard(const QUuid &deckID, ReviewState state = {}, const QString &front = QStringLiteral("Q"))
{
    return Flashcard::make(QUuid::createUuid(), deckID, std::nullopt, 0, CardDirection::forward, {}, std::nullopt,
                           CardType::basic, contractDocument(front, QStringLiteral("A")), {}, state);
}

// Interval and due date are set apart from each other, so a card can have a long interval and yet
// be due. The last review is fixed at a month before contractNow().
inline ReviewState contractReviewed(std::int64_t intervalDays, std::optional<QDateTime> due)
{
    ReviewState state;
    state.repetitions = 2;
    state.intervalDays = intervalDays;
    state.lastReviewedAt = contractInstant("2026-02-01T08:00:00.000Z");
    state.dueDate = std::move(due);
    return state;
}

// Keeps order and repeats, so comparing two results checks the sequence as well as the members.
template <typename T>
QList<QUuid> contractIDs(const QList<T> &values)
{
    QList<QUuid> ids;
    for (const T &value : values)
        ids.append(value.id);
    return ids;
}

template <typename Fixture>
class DeckRepositoryContract : public ::testing::Test {
protected:
    // Must stay above `repo`, which is bound to this object's repository. GoogleTest builds a new
    // suite object for each test, so a fixture that starts empty gives each test an empty library.
    Fixture fixture;
    DeckRepository &repo = fixture.repository();

    // Returns the value handed to the repository, not a reading of it; a position or date the
    // store sets does not show here.
    Folder addFolder(const QString &name, std::optional<QUuid> parent = std::nullopt)
    {
        Folder folder = contractFolder(name, parent);
        repo.createFolder(folder);
        return folder;
    }
    Deck addDeck(const QString &title, std::optional<QUuid> folder = std::nullopt)
    {
        Deck deck = contractDeck(title, folder);
        repo.createDeck(deck);
        return deck;
    }
    Flashcard addCard(const QUuid &deckID, ReviewState state = {})
    {
        Flashcard card = contractCard(deckID, state);
        repo.createFlashcard(card);
        return card;
    }
};

// The tests are type-parameterised: they run only where a binary instantiates the suite with its
// fixture type.
TYPED_TEST_SUITE_P(DeckRepositoryContract);

// Decks are numbered within their folder, so a list of all decks interleaves folders by position.
TYPED_TEST_P(DeckRepositoryContract, ListsFollowPositionsNumberedPerFolder)
{
    // The base class depends on the template parameter, so its members are reached through
    // `this->`.
    auto &repo = this->repo;
    const Folder f = this->addFolder(QStringLiteral("F"));
    const Folder g = this->addFolder(QStringLiteral("G"));
    const Deck a1 = this->addDeck(QStringLiteral("A1"), f.id);
    const Deck a2 = this->addDeck(QStringLiteral("A2"), f.id);
    const Deck a3 = this->addDeck(QStringLiteral("A3"), f.id);
    const Deck u1 = this->addDeck(QStringLiteral("U1"));
    const Deck b1 = this->addDeck(QStringLiteral("B1"), g.id);

    // A1, U1 and B1 are each first in their own group and come out in order of creation; A2 and A3
    // follow as second and third of F.
    EXPECT_EQ(contractIDs(repo.fetchDecks()), (QList<QUuid>{a1.id, u1.id, b1.id, a2.id, a3.id}));
    EXPECT_EQ(contractIDs(repo.deckSummaries()), contractIDs(repo.fetchDecks()));
    EXPECT_EQ(contractIDs(repo.allDeckMetadata()), contractIDs(repo.fetchDecks()));
    EXPECT_EQ(contractIDs(repo.fetchRecentDecks(2)), (QList<QUuid>{a1.id, u1.id}));
    // A limit of zero means no decks, not no limit.
    EXPECT_TRUE(repo.fetchRecentDecks(0).isEmpty());

    // Moving A1 to G places it after G's decks; moving back places it after F's decks.
    Deck moved = a1;
    moved.folderId = g.id;
    repo.updateDeck(moved);
    EXPECT_EQ(contractIDs(repo.fetchDecksInFolder(g.id)), (QList<QUuid>{b1.id, a1.id}));
    moved.folderId = f.id;
    repo.updateDeck(moved);
    // The old first place in F is not remembered: A1 left from the front and returns at the end.
    EXPECT_EQ(contractIDs(repo.fetchDecksInFolder(f.id)), (QList<QUuid>{a2.id, a3.id, a1.id}));

    // A folder id naming no folder keeps the id and is numbered among the unfiled decks; the tree
    // lists it with them (a deck whose folder another device deleted while this one kept the deck).
    const Deck stray = this->addDeck(QStringLiteral("Stray"), QUuid::createUuid());
    // Counted rather than merely found, since a deck with an unknown folder must be listed, and
    // listed once.
    EXPECT_EQ(contractIDs(repo.fetchDecks()).count(stray.id), 1);
    const auto snapshot = repo.folderLibrarySnapshot();
    EXPECT_EQ(contractIDs(snapshot.folders), (QList<QUuid>{f.id, g.id}));
    EXPECT_EQ(contractIDs(snapshot.unfiledDecks), (QList<QUuid>{u1.id, stray.id}));
    // The snapshot without cards has to agree with the one that loads them.
    EXPECT_EQ(contractIDs(repo.folderLibrarySnapshot(false).unfiledDecks), (QList<QUuid>{u1.id, stray.id}));
    EXPECT_EQ(contractIDs(snapshot.folders[0].decks), (QList<QUuid>{a2.id, a3.id, a1.id}));
}

TYPED_TEST_P(DeckRepositoryContract, ArchivedFoldersHideTheirWholeSubtree)
{
    // The folders nest as Top, Mid, Low, Deep. Only Mid is archived, so what is hidden below it is
    // hidden through its ancestor and not by an archive date of its own.
    auto &repo = this->repo;
    const Folder top = this->addFolder(QStringLiteral("Top"));
    const Folder mid = this->addFolder(QStringLiteral("Mid"), top.id);
    const Folder low = this->addFolder(QStringLiteral("Low"), mid.id);
    const Folder deep = this->addFolder(QStringLiteral("Deep"), low.id);
    const Folder other = this->addFolder(QStringLiteral("Other"));
    const Deck deepDeck = this->addDeck(QStringLiteral("Deep deck"), deep.id);
    const Deck visible = this->addDeck(QStringLiteral("Visible"), other.id);
    const Deck archived = this->addDeck(QStringLiteral("Archived"), other.id);
    const Flashcard archivedCard = this->addCard(archived.id);
    repo.archiveDeck(archived.id, contractNow());
    repo.archiveFolder(mid.id, contractNow());

    EXPECT_EQ(contractIDs(repo.fetchFolders()), (QList<QUuid>{top.id, other.id}));
    EXPECT_EQ(contractIDs(repo.folderSummaries()), (QList<QUuid>{top.id, other.id}));
    EXPECT_EQ(contractIDs(repo.fetchFoldersInParent(std::nullopt)), (QList<QUuid>{top.id, other.id}));
    // Mid is archived itself, so asking for its children by its id must not bring Low into view.
    // Top is visible, yet its only child is Mid, so its list is empty too.
    EXPECT_TRUE(repo.fetchFoldersInParent(mid.id).isEmpty());
    EXPECT_TRUE(repo.fetchFoldersInParent(top.id).isEmpty());
    EXPECT_EQ(contractIDs(repo.fetchDecks()), (QList<QUuid>{visible.id}));
    EXPECT_TRUE(repo.fetchDecksInFolder(deep.id).isEmpty());
    EXPECT_EQ(contractIDs(repo.fetchDecksInFolder(other.id)), (QList<QUuid>{visible.id}));
    // Asking by id gives no way round the archive: one deck is hidden by a folder three levels up,
    // the two lookups after it by the deck's own archive date.
    EXPECT_FALSE(repo.fetchDeck(deepDeck.id));
    EXPECT_FALSE(repo.deckSummary(archived.id));
    EXPECT_FALSE(repo.deckMetadata(archived.id));
    // Index 1 is Other. The decks nested in a folder are filtered like the flat lists.
    EXPECT_EQ(contractIDs(repo.fetchFolders()[1].decks), (QList<QUuid>{visible.id}));
    // Cards are found by id and by deck whatever their deck's archive state.
    EXPECT_EQ(contractIDs(repo.cards({archivedCard.id})), (QList<QUuid>{archivedCard.id}));
    EXPECT_EQ(repo.cardSchedulingStates(archived.id).size(), 1);

    // Restoring the middle folder shows the subtree again.
    repo.restoreFolder(mid.id);
    // One restore is enough for Low, Deep and the deck, which shows that archiving Mid did not
    // mark them.
    EXPECT_TRUE(repo.fetchDeck(deepDeck.id));
}

TYPED_TEST_P(DeckRepositoryContract, SummariesCountCardsWithoutCarryingThem)
{
    auto &repo = this->repo;
    const Deck deck = this->addDeck(QStringLiteral("Counted"));
    const QDateTime past = contractNow().addDays(-1);
    const QDateTime future = contractNow().addDays(3);
    for (int i = 0; i < 4; ++i)
        this->addCard(deck.id); // new: never reviewed, so not due
    this->addCard(deck.id, contractReviewed(3, past));
    this->addCard(deck.id, contractReviewed(21, contractNow())); // due at the very instant
    this->addCard(deck.id, contractReviewed(21, future));
    this->addCard(deck.id, contractReviewed(20, future));
    this->addCard(deck.id, contractReviewed(40, future));
    this->addCard(deck.id, contractReviewed(1, future));

    // Ten cards, two of them due: the one from yesterday and the one due exactly now. Three have
    // intervals of 21 days or more (21, 21, 40) and three reviewed ones have less (3, 20, 1), so
    // 20 and 21 stand on either side of the split. The four new cards count in the total alone.
    const DeckStats expected{10, 2, 3, 3};
    const auto summary = repo.deckSummary(deck.id);
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->cards.isEmpty());
    EXPECT_EQ(summary->precomputedStats, expected);
    EXPECT_EQ(repo.deckSummaries().front().precomputedStats, expected);
    EXPECT_EQ(repo.recentDeckSummaries(1).front().precomputedStats, expected);
    // Metadata leaves the counting out and gives the empty stats, though the deck holds ten cards.
    EXPECT_EQ(repo.deckMetadata(deck.id)->precomputedStats, DeckStats::empty());
    EXPECT_EQ(repo.fetchDeck(deck.id)->cards.size(), 10);
    // A deck fetched with its cards carries no counts made beforehand; they belong to the
    // summaries, which carry no cards.
    EXPECT_FALSE(repo.fetchDeck(deck.id)->precomputedStats);
    // False gives counts without cards and true gives the cards themselves.
    const auto counted = repo.folderLibrarySnapshot(false);
    EXPECT_EQ(counted.unfiledDecks.front().precomputedStats, expected);
    EXPECT_EQ(repo.folderLibrarySnapshot(true).unfiledDecks.front().cards.size(), 10);
}

TYPED_TEST_P(DeckRepositoryContract, CardsComeInRequestOrder)
{
    auto &repo = this->repo;
    const Deck a = this->addDeck(QStringLiteral("A"));
    const Deck b = this->addDeck(QStringLiteral("B"));
    const Flashcard a1 = this->addCard(a.id);
    const Flashcard b1 = this->addCard(b.id);
    const Flashcard a2 = this->addCard(a.id);
    EXPECT_TRUE(repo.cards({}).isEmpty());
    // Five ids are asked for and four cards come back: the unknown id leaves no gap, and the
    // repeated id gives its card twice.
    EXPECT_EQ(contractIDs(repo.cards({b1.id, QUuid::createUuid(), a2.id, a1.id, b1.id})),
              (QList<QUuid>{b1.id, a2.id, a1.id, b1.id}));
    EXPECT_EQ(contractIDs(repo.fetchDeck(a.id)->cards), (QList<QUuid>{a1.id, a2.id}));
}

TYPED_TEST_P(DeckRepositoryContract, FolderWritesKeepPositionAndArchiveDate)
{
    auto &repo = this->repo;
    const Folder first = this->addFolder(QStringLiteral("First"));
    const Folder second = this->addFolder(QStringLiteral("Second"));
    Folder renamed = first;
    renamed.name = QStringLiteral("Renamed");
    renamed.archivedAt = contractNow(); // an edit does not archive
    // The id is known, so this updates. The new name is taken, while the archive date is dropped
    // and the folder stays in first place.
    repo.createFolder(renamed);
    const auto folders = repo.fetchFolders();
    ASSERT_EQ(contractIDs(folders), (QList<QUuid>{first.id, second.id}));
    EXPECT_EQ(folders[0].name, QStringLiteral("Renamed"));
    EXPECT_FALSE(folders[0].archivedAt);

    // A folder holding only an archived deck, or only an empty sub-folder, is not empty.
    const Deck deck = this->addDeck(QStringLiteral("D"), second.id);
    repo.archiveDeck(deck.id, contractNow());
    // Really deletes, and reports the refusal as a value; no value means that the call went
    // through. The order of the calls below therefore matters.
    const auto caseOf = [&](const QUuid &id) {
        try {
            repo.deleteFolder(id);
        } catch (const DomainValidationError &error) {
            return std::optional(error.errorCase());
        }
        return std::optional<DomainValidationError::Case>();
    };
    // The folder looks empty in the ordinary lists, but the archived deck would lose its place if
    // the folder went.
    EXPECT_EQ(caseOf(second.id), DomainValidationError::Case::folderNotEmpty);
    const Folder child = this->addFolder(QStringLiteral("Child"), first.id);
    EXPECT_EQ(caseOf(first.id), DomainValidationError::Case::folderNotEmpty);
    // The child has to go first; only then is its parent empty and the next deletion accepted.
    EXPECT_EQ(caseOf(child.id), std::nullopt);
    EXPECT_EQ(caseOf(first.id), std::nullopt);
    // Deleting an unknown folder is not an error.
    EXPECT_EQ(caseOf(QUuid::createUuid()), std::nullopt);
    EXPECT_EQ(contractIDs(repo.folderSummaries()), (QList<QUuid>{second.id}));
}

TYPED_TEST_P(DeckRepositoryContract, SchedulerPoliciesAreRecordedOnInsertAndChange)
{
    auto &repo = this->repo;
    Deck deck = this->addDeck(QStringLiteral("Deck"));
    deck.title = QStringLiteral("Retitled");
    // A change of title alone must add no policy entry, so the first entry is the one from the
    // insert.
    repo.updateDeck(deck);
    deck.scheduler = SchedulerDescriptor::sm2v1();
    repo.updateDeck(deck);
    // The algorithm stays sm2 and only its version changes, which still counts as a new policy.
    deck.scheduler.algorithmVersion = 2;
    repo.createDeck(deck); // an existing id updates
    // Three entries for four writes, oldest first.
    const QList<std::pair<QUuid, SchedulerDescriptor>> expected{
        {deck.id, SchedulerDescriptor::fsrs6()},
        {deck.id, SchedulerDescriptor::sm2v1()},
        {deck.id, SchedulerDescriptor{SchedulerAlgorithmID::sm2, 2}}};
    EXPECT_EQ(this->fixture.recordedPolicies(), expected);
    EXPECT_EQ(repo.fetchDeck(deck.id)->title, QStringLiteral("Retitled"));
}

TYPED_TEST_P(DeckRepositoryContract, CardWritesSkipKnownIdsAndMoveOnEdit)
{
    auto &repo = this->repo;
    const Deck a = this->addDeck(QStringLiteral("A"));
    const Deck b = this->addDeck(QStringLiteral("B"));
    Flashcard card = this->addCard(a.id);
    // The same id under another deck, or a deck that does not exist, inserts nothing.
    Flashcard clash = card;
    clash.deckId = b.id;
    // The known id wins over the deck named: the card stays in A, and B gets nothing.
    repo.createFlashcard(clash);
    // An insert into a missing deck is passed over without an exception, whereas an update into
    // one, tested below, must throw.
    repo.createFlashcard(contractCard(QUuid::createUuid()));
    EXPECT_TRUE(repo.fetchDeck(b.id)->cards.isEmpty());

    // A state save names the card's own deck; an edit replaces the card whole, states included.
    const ReviewState reviewed = contractReviewed(5, contractNow().addDays(5));
    repo.saveReviewState(reviewed, card.id, b.id); // wrong deck: ignored
    // Still the default state, so the save under the wrong deck left no trace.
    EXPECT_EQ(repo.cards({card.id}).front().reviewState, ReviewState{});
    repo.saveReviewState(reviewed, card.id, a.id);
    EXPECT_EQ(repo.cards({card.id}).front().reviewState, reviewed);
    card.reviewState = contractReviewed(8, contractNow().addDays(8));
    card.document = contractDocument(QStringLiteral("Edited"), QStringLiteral("A"));
    card.deckId = b.id;
    // Unlike saveReviewState(), an edit takes the deck from the card, so this moves it from A to B
    // and brings the new text and state along.
    repo.updateFlashcard(card);
    EXPECT_TRUE(repo.fetchDeck(a.id)->cards.isEmpty());
    const auto stored = repo.fetchDeck(b.id)->cards;
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.front().reviewState, card.reviewState);
    EXPECT_EQ(stored.front().document.front.previewText(), QStringLiteral("Edited"));

    Flashcard lost = card;
    lost.deckId = QUuid::createUuid();
    try {
        repo.updateFlashcard(lost);
        // Reached only when no exception came, so silent acceptance fails the test as well as a
        // wrong error case.
        ADD_FAILURE() << "an edit into a missing deck was accepted";
    } catch (const DomainValidationError &error) {
        EXPECT_EQ(error.errorCase(), DomainValidationError::Case::deckNotFound);
    }
    repo.deleteFlashcard(card.id);
    EXPECT_TRUE(repo.cards({card.id}).isEmpty());
}

TYPED_TEST_P(DeckRepositoryContract, BulkWritesAddOnlyWhatIsMissing)
{
    auto &repo = this->repo;
    const Folder known = this->addFolder(QStringLiteral("Known"));
    const Deck knownDeck = this->addDeck(QStringLiteral("Known deck"), known.id);
    const Flashcard knownCard = this->addCard(knownDeck.id);

    Folder changedKnown = known;
    changedKnown.name = QStringLiteral("Changed");
    const Folder fresh = contractFolder(QStringLiteral("Fresh"));
    const Deck d1 = contractDeck(QStringLiteral("D1"), fresh.id);
    const Deck d2 = contractDeck(QStringLiteral("D2"), fresh.id);
    const Flashcard c1 = contractCard(d1.id);
    const Flashcard c2 = contractCard(d2.id);
    Flashcard clash = knownCard;
    clash.deckId = d1.id;
    // Of the four cards, c1 and c2 are stored. The clash is skipped because its id already belongs
    // to a card elsewhere, and knownCard because it is there already.
    repo.createContent({changedKnown, fresh}, {knownDeck, d1, d2}, {c1, clash, c2, knownCard});

    // Bulk creation leaves a known folder as it is, where createFolder() with the same id would
    // have renamed it.
    EXPECT_EQ(repo.folderSummaries().front().name, QStringLiteral("Known"));
    EXPECT_EQ(contractIDs(repo.fetchDecksInFolder(fresh.id)), (QList<QUuid>{d1.id, d2.id}));
    EXPECT_EQ(contractIDs(repo.fetchDeck(d1.id)->cards), (QList<QUuid>{c1.id}));
    EXPECT_EQ(contractIDs(repo.fetchDeck(knownDeck.id)->cards), (QList<QUuid>{knownCard.id}));

    // A new deck takes only the cards naming it; a known deck passes cards to the decks they name.
    const Deck imported = contractDeck(QStringLiteral("Imported"));
    const Flashcard own = contractCard(imported.id);
    const Flashcard elsewhere = contractCard(knownDeck.id);
    // Imported is new here, so the card naming the known deck is left out altogether and not
    // stored there either.
    repo.createDeckWithCards(imported, {own, elsewhere});
    EXPECT_EQ(contractIDs(repo.fetchDeck(imported.id)->cards), (QList<QUuid>{own.id}));
    Deck again = imported;
    again.title = QStringLiteral("Imported again");
    // The same cards give another result now that the deck is known: the title is updated, `own`
    // is skipped as present, and `elsewhere` goes into the deck it names.
    repo.createDeckWithCards(again, {own, elsewhere});
    EXPECT_EQ(repo.fetchDeck(imported.id)->title, QStringLiteral("Imported again"));
    EXPECT_EQ(contractIDs(repo.fetchDeck(knownDeck.id)->cards), (QList<QUuid>{knownCard.id, elsewhere.id}));

    const Flashcard batchA = contractCard(imported.id);
    const Flashcard batchB = contractCard(imported.id);
    // Four cards are offered and two stored: `own` is known, and the second batchA repeats an id
    // from the same call. The stored ones keep the order of the list.
    repo.createCards({batchA, own, batchB, batchA});
    EXPECT_EQ(contractIDs(repo.fetchDeck(imported.id)->cards), (QList<QUuid>{own.id, batchA.id, batchB.id}));
}

TYPED_TEST_P(DeckRepositoryContract, ArchiveListsRootsNewestFirstWithSubtreeCounts)
{
    auto &repo = this->repo;
    const Folder outer = this->addFolder(QStringLiteral("Outer"));
    const Folder inner = this->addFolder(QStringLiteral("Inner"), outer.id);
    const Folder active = this->addFolder(QStringLiteral("Active"));
    const Deck outerDeck = this->addDeck(QStringLiteral("Outer deck"), outer.id);
    const Deck innerDeck = this->addDeck(QStringLiteral("Inner deck"), inner.id);
    const Deck lone = this->addDeck(QStringLiteral("Lone"), active.id);
    const Deck hiddenArchived = this->addDeck(QStringLiteral("Hidden archived"), inner.id);
    this->addCard(outerDeck.id);
    this->addCard(innerDeck.id);
    this->addCard(innerDeck.id);
    this->addCard(lone.id);
    const QDateTime at = contractNow();
    // Archived by itself and also inside a folder that gets archived, to check that it is counted
    // under that folder and has no row of its own.
    repo.archiveDeck(hiddenArchived.id, at.addSecs(-60));
    repo.archiveFolder(inner.id, at.addSecs(-30));
    repo.archiveDeck(lone.id, at);
    repo.archiveFolder(outer.id, at);

    const auto items = repo.archivedItems();
    // Four things were archived but two rows are left: Inner and the hidden deck lie beneath Outer
    // and are reached through it.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].id, outer.id); // same instant: the folder first
    EXPECT_EQ(items[0].kind, ArchivedItem::Kind::folder);
    // Outer deck, Inner deck and the separately archived one make three; the cards are one in
    // Outer deck, two in Inner deck and none in the third.
    EXPECT_EQ(items[0].deckCount, 3);
    EXPECT_EQ(items[0].cardCount, 3);
    EXPECT_EQ(items[1].id, lone.id);
    EXPECT_EQ(items[1].deckCount, 1);
    EXPECT_EQ(items[1].cardCount, 1);

    const PurgedContent purged = repo.purgeFolder(outer.id);
    // Inner comes before the folder that holds it, so a caller going through the list never meets
    // a parent before its child.
    EXPECT_EQ(purged.folderIDs, (QList<QUuid>{inner.id, outer.id}));
    EXPECT_EQ(purged.deckIDs, (QList<QUuid>{outerDeck.id, innerDeck.id, hiddenArchived.id}));
    // Purging an unknown deck reports nothing purged and does not throw.
    EXPECT_EQ(repo.purgeDeck(QUuid::createUuid()), PurgedContent::none());
    EXPECT_EQ(repo.purgeDeck(lone.id), (PurgedContent{{}, {lone.id}}));
    EXPECT_TRUE(repo.archivedItems().isEmpty());
}

TYPED_TEST_P(DeckRepositoryContract, RestoreFindsAFreeNameAndAVisiblePlace)
{
    auto &repo = this->repo;
    const Folder parent = this->addFolder(QStringLiteral("Parent"));
    const Folder biology = this->addFolder(QStringLiteral("Biology"), parent.id);
    // Archived while its name was free. The folders added next create the clash that the restore
    // must settle.
    repo.archiveFolder(biology.id, contractNow());
    this->addFolder(QStringLiteral(" biology "));
    const Folder archivedTwin = this->addFolder(QStringLiteral("Biology 2"));
    repo.archiveFolder(archivedTwin.id, contractNow());
    this->addFolder(QStringLiteral("Bíology 2"));
    repo.archiveFolder(parent.id, contractNow());
    // The archived parent sends it to the top level, beside " biology "; archived and accented
    // siblings do not count.
    repo.restoreFolder(biology.id);
    const auto top = repo.fetchFoldersInParent(std::nullopt);
    ASSERT_FALSE(top.isEmpty());
    EXPECT_EQ(top.back().id, biology.id);
    // "Biology" is taken by " biology ", as outer spaces and case are ignored. "Biology 2" is
    // free, because one holder is archived and the other differs by its accent.
    EXPECT_EQ(top.back().name, QStringLiteral("Biology 2"));
    EXPECT_FALSE(top.back().parentFolderId);

    const Folder shelf = this->addFolder(QStringLiteral("Shelf"));
    const Deck notes = this->addDeck(QStringLiteral("Notes "), shelf.id);
    repo.archiveDeck(notes.id, contractNow());
    const Deck sibling = this->addDeck(QStringLiteral("notes"), shelf.id);
    repo.archiveFolder(shelf.id, contractNow());
    repo.restoreDeck(notes.id); // its folder is archived: it comes back unfiled
    const auto restored = repo.fetchDeck(notes.id);
    ASSERT_TRUE(restored);
    // The title is kept because the clashing "notes" is in the shelf, while this deck comes back
    // among the unfiled ones.
    EXPECT_EQ(restored->title, QStringLiteral("Notes "));
    EXPECT_FALSE(restored->folderId);
    repo.restoreFolder(shelf.id);
    Deck back = *restored;
    back.folderId = shelf.id;
    // Puts the deck beside "notes" again. The clash is looked for on restore, so the test archives
    // and restores it once more.
    repo.updateDeck(back);
    repo.archiveDeck(notes.id, contractNow());
    repo.restoreDeck(notes.id);
    // Two spaces: the title's own trailing one is kept, and the suffix brings another.
    EXPECT_EQ(repo.fetchDeck(notes.id)->title, QStringLiteral("Notes  2"));
    EXPECT_EQ(contractIDs(repo.fetchDecksInFolder(shelf.id)), (QList<QUuid>{sibling.id, notes.id}));
}

// Every numbered name an active sibling holds is skipped; an archived sibling's is free; when all 98
// numbers are taken the name stays.
TYPED_TEST_P(DeckRepositoryContract, RestoreSkipsEveryTakenNumber)
{
    auto &repo = this->repo;
    const Folder biology = this->addFolder(QStringLiteral("Biology"));
    repo.archiveFolder(biology.id, contractNow());
    this->addFolder(QStringLiteral(" biology "));
    this->addFolder(QStringLiteral("BIOLOGY 2"));
    const Folder archivedThird = this->addFolder(QStringLiteral("Biology 3"));
    repo.archiveFolder(archivedThird.id, contractNow());
    // "BIOLOGY 2" blocks 2 in spite of its case. The only "Biology 3" is archived, so 3 is the
    // first free number.
    repo.restoreFolder(biology.id);
    const auto top = repo.fetchFoldersInParent(std::nullopt);
    ASSERT_FALSE(top.isEmpty());
    EXPECT_EQ(top.back().id, biology.id);
    EXPECT_EQ(top.back().name, QStringLiteral("Biology 3"));

    const Deck chem = this->addDeck(QStringLiteral("Chem"));
    repo.archiveDeck(chem.id, contractNow());
    this->addDeck(QStringLiteral("chem"));
    // Fills 2 to 99, the 98 names a restore may try. With "chem" active as well, no candidate is
    // left and the restored deck shares its name.
    for (int n = 2; n <= 99; ++n)
        this->addDeck(QStringLiteral("Chem %1").arg(n));
    repo.restoreDeck(chem.id);
    EXPECT_EQ(repo.fetchDeck(chem.id)->title, QStringLiteral("Chem"));
}

// Hiding reaches 64 steps up, as far as the stored library walks: a folder whose 64th ancestor is
// archived is hidden, one whose nearest archived ancestor is the 65th is not. A parent cycle without
// an archived folder hides nothing.
TYPED_TEST_P(DeckRepositoryContract, AnArchivedAncestorHidesUpTo64LevelsUp)
{
    auto &repo = this->repo;
    // The list index equals the depth: chain[0] is Root and chain[n] has Root as its nth ancestor.
    // Level 66 gives one folder beyond the first visible one.
    QList<Folder> chain{this->addFolder(QStringLiteral("Root"))};
    for (int level = 1; level <= 66; ++level)
        chain.append(this->addFolder(QStringLiteral("Level %1").arg(level), chain.back().id));
    const Deck at64 = this->addDeck(QStringLiteral("At 64"), chain[64].id);
    const Deck at65 = this->addDeck(QStringLiteral("At 65"), chain[65].id);
    repo.archiveFolder(chain[0].id, contractNow());

    const QList<QUuid> visible = contractIDs(repo.fetchFolders());
    EXPECT_FALSE(visible.contains(chain[64].id));
    EXPECT_TRUE(visible.contains(chain[65].id));
    EXPECT_TRUE(visible.contains(chain[66].id));
    // Only levels 65 and 66 remain: Root is archived itself, and levels 1 to 64 have it within 64
    // steps.
    EXPECT_EQ(visible.size(), 2);
    EXPECT_TRUE(repo.fetchFoldersInParent(chain[63].id).isEmpty());
    // The parent is hidden, yet its child is listed, because each folder is judged by its own
    // distance from the archived one.
    EXPECT_EQ(contractIDs(repo.fetchFoldersInParent(chain[64].id)), (QList<QUuid>{chain[65].id}));
    EXPECT_FALSE(repo.fetchDeck(at64.id));
    EXPECT_TRUE(repo.fetchDeck(at65.id));
    EXPECT_EQ(contractIDs(repo.fetchDecks()), (QList<QUuid>{at65.id}));

    Folder a = contractFolder(QStringLiteral("A"));
    Folder b = contractFolder(QStringLiteral("B"), a.id);
    // Each folder is the other's parent, so a walk upwards without a limit or a record of visited
    // folders would never end.
    a.parentFolderId = b.id;
    repo.createFolder(a);
    repo.createFolder(b);
    const QList<QUuid> withCycle = contractIDs(repo.fetchFolders());
    EXPECT_TRUE(withCycle.contains(a.id));
    EXPECT_TRUE(withCycle.contains(b.id));
}

// An edit reaches the other cards of its note in the deck, each in its own direction; their own
// type and options stay. Archive rows come newest first; a purge names the deepest folders first,
// folders of equal depth in their order.
TYPED_TEST_P(DeckRepositoryContract, NoteSiblingsArchiveOrderAndPurgeOrder)
{
    auto &repo = this->repo;
    // Gives the front and back texts as the deck holds them, or two empty strings when the deck or
    // card is absent, so a lost card fails the comparison.
    const auto sidesOf = [&](const QUuid &deckID, const QUuid &cardID) {
        const std::optional<Deck> deck = repo.fetchDeck(deckID);
        for (const Flashcard &card : deck ? deck->cards : QList<Flashcard>()) {
            if (card.id == cardID)
                return std::pair(card.document.front.previewText(), card.document.back.previewText());
        }
        return std::pair(QString(), QString());
    };
    // The cases run one after the other on the same repository, so each one clears away what it
    // stored.
    const struct Case {
        const char *label;
        std::function<void()> check;
    } cases[] = {
        {"edits reach the reverse sibling",
         [&] {
             const Deck deck = this->addDeck(QStringLiteral("Languages"));
             Flashcard forward = contractCard(deck.id, {}, QStringLiteral("Haus"));
             forward.type = CardType::basicReverse;
             repo.createFlashcard(forward);
             // The copy carries the note along with the rest, which makes the two cards siblings
             // once it has an id of its own.
             Flashcard reverse = forward;
             reverse.id = QUuid::createUuid();
             reverse.templateOrdinal = 1;
             reverse.direction = CardDirection::reverse;
             reverse.type = CardType::typedAnswer;
             // Turned round to match the direction: forward shows "Haus" with "A" behind, and this
             // card shows "A" with "Haus" behind.
             reverse.document = forward.document.oriented(CardDirection::reverse);
             repo.createFlashcard(reverse);
             const Flashcard other = this->addCard(deck.id);

             forward.document = contractDocument(QStringLiteral("Baum"), QStringLiteral("tree"));
             repo.updateFlashcard(forward);
             // The sibling gets the new text turned to its own direction: Baum/tree on the edited
             // card becomes tree/Baum here.
             EXPECT_EQ(sidesOf(deck.id, reverse.id), std::pair(QStringLiteral("tree"), QStringLiteral("Baum")));
             EXPECT_EQ(sidesOf(deck.id, forward.id), std::pair(QStringLiteral("Baum"), QStringLiteral("tree")));
             EXPECT_EQ(repo.cards({reverse.id}).front().type, CardType::typedAnswer);
             // A card of another note in the same deck must not be touched.
             EXPECT_EQ(sidesOf(deck.id, other.id), std::pair(QStringLiteral("Q"), QStringLiteral("A")));

             // The same rule from the other side: leaf/Blatt on the reverse card must become
             // Blatt/leaf on the forward one.
             reverse.document = contractDocument(QStringLiteral("leaf"), QStringLiteral("Blatt"));
             repo.updateFlashcard(reverse);
             EXPECT_EQ(sidesOf(deck.id, forward.id), std::pair(QStringLiteral("Blatt"), QStringLiteral("leaf")));
             EXPECT_EQ(repo.cards({forward.id}).front().type, CardType::basicReverse);
             repo.deleteDeck(deck.id);
         }},
        {"archive rows newest first, purges deepest first",
         [&] {
             // F2 and F3 are both children of F1, which gives the purge two folders of equal depth
             // to put in order.
             const Folder f1 = this->addFolder(QStringLiteral("F1"));
             const Folder f2 = this->addFolder(QStringLiteral("F2"), f1.id);
             const Folder f3 = this->addFolder(QStringLiteral("F3"), f1.id);
             const Deck d1 = this->addDeck(QStringLiteral("D1"), f1.id);
             const Deck d2 = this->addDeck(QStringLiteral("D2"), f2.id);
             const Deck u = this->addDeck(QStringLiteral("U"));
             this->addCard(d1.id);
             this->addCard(d1.id);
             this->addCard(d2.id);
             this->addCard(u.id);
             // A minute older than the deck archived next, so the deck's row must come first here.
             repo.archiveFolder(f1.id, contractNow().addSecs(-60));
             repo.archiveDeck(u.id, contractNow());

             const QList<ArchivedItem> rows = repo.archivedItems();
             ASSERT_EQ(rows.size(), 2);
             EXPECT_EQ(rows[0].id, u.id);
             EXPECT_EQ(rows[0].kind, ArchivedItem::Kind::deck);
             EXPECT_EQ(rows[1].id, f1.id);
             EXPECT_EQ(rows[1].kind, ArchivedItem::Kind::folder);
             // F1 counts its own deck and the one in F2, with two cards and one.
             EXPECT_EQ(rows[1].deckCount, 2);
             EXPECT_EQ(rows[1].cardCount, 3);

             // F2 and F3 are one level below F1 and come first, in the order they were added; F1
             // closes the list.
             EXPECT_EQ(repo.purgeFolder(f1.id), (PurgedContent{{f2.id, f3.id, f1.id}, {d1.id, d2.id}}));
             EXPECT_EQ(repo.purgeDeck(u.id), (PurgedContent{{}, {u.id}}));
             EXPECT_TRUE(repo.archivedItems().isEmpty());
         }},
    };
    for (const Case &c : cases) {
        // Adds the label to any failure inside the case, since the checks share one test name.
        SCOPED_TRACE(c.label);
        c.check();
    }
}

// Filing into a folder that does not exist would leave the deck in no folder's list and not among the
// unfiled decks: it is filed unfiled with the id cleared, as a restore does; the deck is never lost.
TYPED_TEST_P(DeckRepositoryContract, AnUpdateIntoAMissingFolderFilesTheDeckUnfiled)
{
    auto &repo = this->repo;
    const Folder shelf = this->addFolder(QStringLiteral("Shelf"));
    const Deck unfiled = this->addDeck(QStringLiteral("Unfiled"));
    const Deck filed = this->addDeck(QStringLiteral("Filed"), shelf.id);
    this->addCard(filed.id);
    Deck moved = filed;
    // An id that names no folder. An insert keeps such an id, as the stray deck in the first test
    // shows, while an update has to clear it.
    moved.folderId = QUuid::createUuid();
    moved.title = QStringLiteral("Moved");
    repo.updateDeck(moved);

    const auto stored = repo.fetchDeck(filed.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->folderId, std::nullopt);
    // The rest of the edit still counts: the title changes and the card stays with the deck.
    EXPECT_EQ(stored->title, QStringLiteral("Moved"));
    EXPECT_EQ(stored->cards.size(), 1);
    // The deck is placed after the one already unfiled, as with a move into a folder.
    EXPECT_EQ(contractIDs(repo.fetchDecksInFolder(std::nullopt)), (QList<QUuid>{unfiled.id, filed.id}));
    EXPECT_TRUE(repo.fetchDecksInFolder(shelf.id).isEmpty());
    EXPECT_EQ(contractIDs(repo.folderLibrarySnapshot().unfiledDecks), (QList<QUuid>{unfiled.id, filed.id}));

    // Through createDeck of a known id too.
    Deck again = *stored;
    again.folderId = QUuid::createUuid();
    // The known id turns this into an update, so the folder id is cleared here too and not kept as
    // for a new deck.
    repo.createDeck(again);
    EXPECT_EQ(repo.fetchDeck(filed.id)->folderId, std::nullopt);
}

// GoogleTest requires each test of the suite to be listed here by name; one that is defined but
// left out is reported as an error at start-up instead of being run.
REGISTER_TYPED_TEST_SUITE_P(DeckRepositoryContract, ListsFollowPositionsNumberedPerFolder,
                            ArchivedFoldersHideTheirWholeSubtree, SummariesCountCardsWithoutCarryingThem,
                            CardsComeInRequestOrder, FolderWritesKeepPositionAndArchiveDate,
                            SchedulerPoliciesAreRecordedOnInsertAndChange, CardWritesSkipKnownIdsAndMoveOnEdit,
                            BulkWritesAddOnlyWhatIsMissing, ArchiveListsRootsNewestFirstWithSubtreeCounts,
                            RestoreFindsAFreeNameAndAVisiblePlace, RestoreSkipsEveryTakenNumber,
                            AnArchivedAncestorHidesUpTo64LevelsUp, NoteSiblingsArchiveOrderAndPurgeOrder,
                            AnUpdateIntoAMissingFolderFilesTheDeckUnfiled);

} // namespace tavrel::contract
