/*
 * Checks the in-memory deck repository: what reads show and hide, the order of rows, card writes,
 * deletion, archiving, restoring and purging. The fixture helpers create content in the repository
 * and return a local copy, which the tests compare with what later reads give back. Archiving
 * marks a single row, and reads derive the state of everything below it from the parent chain.
 * fetch calls show the visible part, while storedFolders() and storedDecks() also show the hidden
 * rows. Order matters throughout: rows keep their creation order until a move or a restore puts
 * them last.
 */
#include "LibraryFixtures.h"

#include "Foundation/DomainValidationError.h"
#include "Library/InMemoryDeckRepository.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tavrel;
using namespace tavrel::testing;

namespace {

// A fixed time keeps due dates and archive dates in the same relation on each run.
const QDateTime kRepositoryNow = instant("2026-03-01T12:00:00Z");

QList<QString> titles(const QList<Deck> &decks)
{
    QList<QString> result;
    for (const Deck &d : decks)
        result.append(d.title);
    return result;
}

QList<QString> names(const QList<Folder> &folders)
{
    QList<QString> result;
    for (const Folder &f : folders)
        result.append(f.name);
    return result;
}

// GoogleTest creates a new fixture object for each test, so each one starts with an empty
// repository.
class InMemoryDeckRepositoryTest : public ::testing::Test {
protected:
    InMemoryDeckRepository repository{[] { return kRepositoryNow; }};

    // The returned folder is a copy. Later archiving, renaming or restoring in the repository does
    // not show in it.
    Folder addFolder(const QString &name, std::optional<QUuid> parent = std::nullopt)
    {
        Folder f = folder(name, parent);
        repository.createFolder(f);
        return f;
    }

    // The deck is stored before its cards, because a card without a stored deck is not accepted.
    // The cards are then added to the local copy in the same order, so d.cards can be compared
    // with a later fetch.
    Deck addDeck(const QString &title, std::optional<QUuid> folderID = std::nullopt, int cardCount = 0)
    {
        Deck d = deck(title, folderID);
        repository.createDeck(d);
        for (int i = 0; i < cardCount; ++i) {
            Flashcard c = basicCard(d.id);
            repository.createFlashcard(c);
            d.cards.append(c);
        }
        return d;
    }

    // Gives the case of the refusal. An empty result means that no error was raised, which also
    // covers an ID that is not stored.
    std::optional<DomainValidationError::Case> deleteFolderError(const QUuid &id)
    {
        try {
            repository.deleteFolder(id);
        } catch (const DomainValidationError &error) {
            return error.errorCase();
        }
        return std::nullopt;
    }
};

TEST_F(InMemoryDeckRepositoryTest, ReadsHideEverythingUnderAnArchivedFolder)
{
    const Folder science = addFolder("Science");
    const Folder biology = addFolder("Biology", science.id);
    const Folder cells = addFolder("Cells", biology.id);
    const Folder history = addFolder("History");
    const Deck inCells = addDeck("Mitosis", cells.id, 2);
    const Deck inHistory = addDeck("Rome", history.id, 1);
    const Deck unfiled = addDeck("Loose", std::nullopt, 1);
    const Deck archivedDeck = addDeck("Old", history.id, 1);
    repository.archiveDeck(archivedDeck.id, kRepositoryNow);
    // Only Biology gets an archive date. Cells and its deck Mitosis are hidden because the walk
    // from them upwards meets Biology, while Science above stays visible.
    repository.archiveFolder(biology.id, kRepositoryNow);

    EXPECT_EQ(names(repository.fetchFolders()), (QList<QString>{"Science", "History"}));
    EXPECT_EQ(names(repository.fetchFoldersInParent(std::nullopt)), (QList<QString>{"Science", "History"}));
    EXPECT_TRUE(repository.fetchFoldersInParent(biology.id).isEmpty());
    EXPECT_EQ(titles(repository.fetchDecks()), (QList<QString>{"Rome", "Loose"}));
    EXPECT_FALSE(repository.fetchDeck(inCells.id));
    EXPECT_FALSE(repository.deckSummary(inCells.id));
    EXPECT_FALSE(repository.deckMetadata(inCells.id));
    EXPECT_FALSE(repository.fetchDeck(archivedDeck.id));
    EXPECT_FALSE(repository.deckSummary(archivedDeck.id));
    // Card reads are not filtered by archive state.
    EXPECT_EQ(repository.cardSchedulingStates(inCells.id).size(), 2);
    EXPECT_EQ(repository.cards({inCells.cards[0].id}), QList<Flashcard>{inCells.cards[0]});
    EXPECT_EQ(repository.cards({archivedDeck.cards[0].id}).size(), 1);
    EXPECT_EQ(titles(repository.fetchDecksInFolder(history.id)), (QList<QString>{"Rome"}));
    EXPECT_EQ(titles(repository.fetchDecksInFolder(std::nullopt)), (QList<QString>{"Loose"}));
    // The rows below keep their own archive state: none of them was archived.
    EXPECT_FALSE(repository.storedFolders()[2].archivedAt);

    // Restoring the folder brings the whole subtree back.
    repository.restoreFolder(biology.id);
    // Biology was created second but is now last, because a restore puts the folder at the end.
    // Cells did not move, since it was hidden and not archived.
    EXPECT_EQ(names(repository.fetchFolders()), (QList<QString>{"Science", "Cells", "History", "Biology"}));
    ASSERT_TRUE(repository.fetchDeck(inCells.id));
    EXPECT_EQ(repository.fetchDeck(inCells.id)->cards, inCells.cards);
    const auto snapshot = repository.folderLibrarySnapshot();
    EXPECT_EQ(titles(snapshot.unfiledDecks), (QList<QString>{"Loose"}));
    // The snapshot lists folders in the order seen above: index 1 is Cells and index 2 is History.
    EXPECT_EQ(titles(snapshot.folders[2].decks), (QList<QString>{"Rome"}));
    EXPECT_EQ(titles(snapshot.folders[1].decks), (QList<QString>{"Mitosis"}));
    (void)inHistory;
    (void)unfiled;
}

TEST_F(InMemoryDeckRepositoryTest, KeepsCreationOrderAndTreatsKnownIdsAsUpdates)
{
    Folder b = addFolder("B");
    addFolder("A");
    b.name = "B renamed";
    b.archivedAt = kRepositoryNow; // not written by an update
    // Creating a folder whose ID is stored updates it in place, so it keeps the first position.
    // Had the archive date been written too, the folder would be missing from the next read.
    repository.createFolder(b);
    EXPECT_EQ(names(repository.fetchFolders()), (QList<QString>{"B renamed", "A"}));

    Deck second = addDeck("Second");
    addDeck("First");
    second.title = "Second renamed";
    repository.createDeck(second);
    EXPECT_EQ(titles(repository.fetchDecks()), (QList<QString>{"Second renamed", "First"}));
    // A limit of 1 returns the first deck in stored order, and a limit above the number of decks
    // returns them all.
    EXPECT_EQ(titles(repository.fetchRecentDecks(1)), (QList<QString>{"Second renamed"}));
    EXPECT_EQ(titles(repository.recentDeckSummaries(5)), (QList<QString>{"Second renamed", "First"}));

    // Moving a deck places it after the decks of its new folder.
    const Folder target = addFolder("Target");
    addDeck("Resident", target.id);
    second.folderId = target.id;
    // The new folder ID makes this update a move, so the deck loses its old position and goes
    // behind Resident. The rename above kept its position.
    repository.updateDeck(second);
    EXPECT_EQ(titles(repository.fetchDecksInFolder(target.id)), (QList<QString>{"Resident", "Second renamed"}));
    EXPECT_EQ(titles(repository.fetchDecksInFolder(std::nullopt)), (QList<QString>{"First"}));
}

TEST_F(InMemoryDeckRepositoryTest, DeckShapes)
{
    const Folder f = addFolder("F");
    Deck full = addDeck("Full", f.id, 0);
    // With the clock fixed, one card is dated a day before it and the other ten days after it, so
    // the statistics below do not depend on the day of the run.
    Flashcard dueCard = basicCard(full.id, reviewed(3, kRepositoryNow.addDays(-1)));
    Flashcard masteredCard = basicCard(full.id, reviewed(40, kRepositoryNow.addDays(10)));
    repository.createFlashcard(dueCard);
    repository.createFlashcard(masteredCard);
    addDeck("Loose", std::nullopt, 1);

    // A summary has statistics but no cards, so an empty card list does not mean an empty deck
    // here.
    const auto summary = repository.deckSummary(full.id);
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->cards.isEmpty());
    EXPECT_EQ(summary->precomputedStats, (DeckStats{2, 1, 1, 1}));

    const auto header = repository.deckMetadata(full.id);
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->cards.isEmpty());
    // Deck metadata carries empty statistics, not missing ones and not the real counts, although
    // this deck has two cards.
    EXPECT_EQ(header->precomputedStats, DeckStats::empty());
    for (const Deck &d : repository.allDeckMetadata())
        EXPECT_EQ(d.precomputedStats, DeckStats::empty());

    const auto fullDeck = repository.fetchDeck(full.id);
    EXPECT_EQ(fullDeck->cards.size(), 2);
    // A full deck brings its cards and leaves the statistics unset.
    EXPECT_FALSE(fullDeck->precomputedStats);

    const auto withoutCards = repository.folderLibrarySnapshot(false);
    ASSERT_EQ(withoutCards.folders.size(), 1);
    // Joining the two lists covers filed and unfiled decks in one loop. Both decks do have cards
    // in the repository, so the empty lists come from the argument false.
    for (const Deck &d : withoutCards.folders[0].decks + withoutCards.unfiledDecks) {
        EXPECT_TRUE(d.cards.isEmpty());
        EXPECT_TRUE(d.precomputedStats);
    }
    const auto withCards = repository.folderLibrarySnapshot(true);
    // Leaving out the argument means with cards.
    EXPECT_EQ(withCards, repository.folderLibrarySnapshot());
    for (const Deck &d : withCards.folders[0].decks + withCards.unfiledDecks) {
        EXPECT_FALSE(d.cards.isEmpty());
        EXPECT_FALSE(d.precomputedStats);
    }
    // Folder summaries leave their decks out, while fetchFolders() fills them in.
    for (const Folder &summaryFolder : repository.folderSummaries())
        EXPECT_TRUE(summaryFolder.decks.isEmpty());
    EXPECT_EQ(repository.fetchFolders()[0].decks.size(), 1);

    const auto states = repository.cardSchedulingStates(full.id);
    ASSERT_EQ(states.size(), 2);
    // The states follow the order in which the cards were created. An unknown deck gives an empty
    // list instead of an error.
    EXPECT_EQ(states[0], CardSchedulingState::fromCard(dueCard));
    EXPECT_TRUE(repository.cardSchedulingStates(QUuid::createUuid()).isEmpty());
}

TEST_F(InMemoryDeckRepositoryTest, CardsByIdsFollowTheRequestedOrder)
{
    const Deck d = addDeck("D", std::nullopt, 2);
    const Flashcard &a = d.cards[0];
    const Flashcard &b = d.cards[1];
    // Four IDs are asked for and three cards come back: the repeated ID is answered twice, and the
    // unknown one is dropped without leaving a gap. A caller therefore cannot match results to IDs
    // by position.
    const auto found = repository.cards({b.id, a.id, b.id, QUuid::createUuid()});
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0], b);
    EXPECT_EQ(found[1], a);
    EXPECT_EQ(found[2], b);
    EXPECT_TRUE(repository.cards({}).isEmpty());
}

TEST_F(InMemoryDeckRepositoryTest, CardWrites)
{
    const Deck d = addDeck("D", std::nullopt, 1);
    const Deck other = addDeck("Other");
    Flashcard existing = d.cards[0];

    Flashcard duplicate = existing;
    // The changed count makes an overwrite visible: if the second create replaced the card, the
    // comparison with existing would fail.
    duplicate.reviewState.lapses = 9;
    repository.createFlashcard(duplicate); // existing id: nothing happens
    EXPECT_EQ(repository.fetchDeck(d.id)->cards[0], existing);
    repository.createFlashcard(basicCard(QUuid::createUuid())); // missing deck: nothing happens
    // The sum over both decks is still 1, so the card without a deck did not end up in another
    // one.
    EXPECT_EQ(repository.fetchDecks()[0].cards.size() + repository.fetchDecks()[1].cards.size(), 1);

    existing.reviewState.lapses = 2;
    repository.updateFlashcard(existing); // replace in place
    EXPECT_EQ(repository.fetchDeck(d.id)->cards[0].reviewState.lapses, 2);
    Flashcard inserted = basicCard(d.id);
    repository.updateFlashcard(inserted); // insert
    EXPECT_EQ(repository.fetchDeck(d.id)->cards.size(), 2);
    // The card keeps its ID and names another deck. The update has to take it out of the old deck,
    // whose count falls from 2 back to 1, and not leave a second copy there.
    inserted.deckId = other.id;
    repository.updateFlashcard(inserted); // moves to its new deck
    EXPECT_EQ(repository.fetchDeck(d.id)->cards.size(), 1);
    EXPECT_EQ(repository.fetchDeck(other.id)->cards, QList<Flashcard>{inserted});

    // A missing deck is an error for updateFlashcard(), while createFlashcard() above ignores it.
    // The try block gives access to the error case, and ADD_FAILURE reports the run in which
    // nothing is thrown.
    Flashcard orphan = basicCard(QUuid::createUuid());
    try {
        repository.updateFlashcard(orphan);
        ADD_FAILURE() << "a card without its deck was accepted";
    } catch (const DomainValidationError &error) {
        EXPECT_EQ(error.errorCase(), DomainValidationError::Case::deckNotFound);
    }
    // The refused card must not be left behind in the store.
    EXPECT_TRUE(repository.cards({orphan.id}).isEmpty());

    // The baseline is accepted but not kept: this repository has none to return afterwards.
    repository.updateCard(existing, SyncEditBaseline{{{"card|x", 3}}});
    EXPECT_FALSE(repository.editBaseline(existing.id));

    const ReviewState state = reviewed(5, kRepositoryNow);
    repository.saveReviewState(state, existing.id, d.id);
    EXPECT_EQ(repository.fetchDeck(d.id)->cards[0].reviewState, state);
    // A throw here would fail the test, so an unknown card is passed over quietly.
    repository.saveReviewState(state, QUuid::createUuid(), d.id); // unknown card: ignored

    SchedulerState scheduler;
    scheduler.payload = JSONValue::object({{"stability", JSONValue::number(1.5)}});
    const ReviewState legacy = reviewed(7, kRepositoryNow.addDays(7));
    // Scheduler state and review state are written by one call, and both have to arrive. The
    // legacy state replaces the one saved above.
    repository.updateSchedulerState(scheduler, legacy, existing.id, d.id);
    EXPECT_EQ(repository.fetchDeck(d.id)->cards[0].schedulerState, scheduler);
    EXPECT_EQ(repository.fetchDeck(d.id)->cards[0].reviewState, legacy);

    repository.deleteFlashcard(existing.id);
    EXPECT_TRUE(repository.fetchDeck(d.id)->cards.isEmpty());
    // The inserted card was moved into this deck earlier, so deleting the deck has to remove it
    // too.
    repository.deleteDeck(other.id);
    EXPECT_FALSE(repository.fetchDeck(other.id));
    EXPECT_TRUE(repository.cards({inserted.id}).isEmpty());
}

TEST_F(InMemoryDeckRepositoryTest, RecordsSchedulerPolicies)
{
    Deck d = addDeck("D");
    d.title = "Renamed";
    // A new title alone records no policy. A record is added when a deck is created and when an
    // update changes its scheduler.
    repository.updateDeck(d);
    d.scheduler = SchedulerDescriptor::sm2v1();
    repository.updateDeck(d);
    d.scheduler = SchedulerDescriptor::fsrs1();
    d.archivedAt = kRepositoryNow;
    repository.updateDeck(d);
    // The same deck is saved twice in a row, and the second save adds nothing. One create and two
    // scheduler changes give the three records below.
    repository.updateDeck(d);
    using Policy = InMemoryDeckRepository::RecordedSchedulerPolicy;
    EXPECT_EQ(repository.recordedSchedulerPolicies(),
              (QList<Policy>{{d.id, SchedulerDescriptor::fsrs6()},
                             {d.id, SchedulerDescriptor::sm2v1()},
                             {d.id, SchedulerDescriptor::fsrs1()}}));
    // Unlike an update through createFolder(), updateDeck() does write the archive date, so the
    // deck is hidden now.
    EXPECT_FALSE(repository.fetchDeck(d.id)); // the archive date is one of the deck's fields
}

TEST_F(InMemoryDeckRepositoryTest, DefaultCreateCardsStopsAtTheFirstFailure)
{
    const Deck d = addDeck("D");
    int writes = 0;
    // The hook runs before the write takes effect, so throwing from it stops that write. The
    // counter moves only for createFlashcard, because && skips the increment for other operations.
    repository.setWriteHook([&](QStringView operation) {
        if (operation == u"createFlashcard" && ++writes == 3)
            throw std::runtime_error("disk full");
    });
    QList<Flashcard> cards;
    for (int i = 0; i < 4; ++i)
        cards.append(basicCard(d.id));
    EXPECT_THROW(repository.createCards(cards), std::runtime_error);
    // The third of four writes fails. The two cards before it stay, as nothing is rolled back, and
    // the fourth is not tried.
    EXPECT_EQ(repository.fetchDeck(d.id)->cards, (QList<Flashcard>{cards[0], cards[1]}));

    // createDeckWithCards skips the cards when the deck fails.
    repository.setWriteHook([](QStringView operation) {
        if (operation == u"createDeck")
            throw std::runtime_error("refused");
    });
    const Deck refused = deck("Refused");
    EXPECT_THROW(repository.createDeckWithCards(refused, {basicCard(refused.id)}), std::runtime_error);
    EXPECT_FALSE(repository.fetchDeck(refused.id));
    // An empty function removes the hook; the writes below would otherwise still run into the
    // refusal.
    repository.setWriteHook({});

    const Folder f = folder("Imported");
    Deck inFolder = deck("Imported deck", f.id);
    const Flashcard c = basicCard(inFolder.id);
    // The deck names a folder and the card names a deck from the same call, so folders have to be
    // stored before decks and decks before cards.
    repository.createContent({f}, {inFolder}, {c});
    EXPECT_EQ(repository.fetchDeck(inFolder.id)->cards, QList<Flashcard>{c});
    EXPECT_EQ(repository.fetchFolders().last().decks.size(), 1);
}

TEST_F(InMemoryDeckRepositoryTest, DeletingAFolderThatStillHoldsContentIsRefused)
{
    using Case = DomainValidationError::Case;
    const Folder withDeck = addFolder("With deck");
    addDeck("D", withDeck.id);
    const Folder withArchivedDeck = addFolder("With archived deck");
    const Deck hidden = addDeck("Hidden", withArchivedDeck.id);
    repository.archiveDeck(hidden.id, kRepositoryNow);
    const Folder withArchivedChild = addFolder("With archived child");
    const Folder child = addFolder("Child", withArchivedChild.id);
    repository.archiveFolder(child.id, kRepositoryNow);
    const Folder empty = addFolder("Empty");

    // Reads hide archived decks and folders, but they still count as content here. If the folder
    // went away, they would be left pointing at a parent that no longer exists.
    EXPECT_EQ(deleteFolderError(withDeck.id), Case::folderNotEmpty);
    EXPECT_EQ(deleteFolderError(withArchivedDeck.id), Case::folderNotEmpty);
    EXPECT_EQ(deleteFolderError(withArchivedChild.id), Case::folderNotEmpty);
    // Four folders from this level and Child make five, so the refused calls removed nothing.
    EXPECT_EQ(repository.storedFolders().size(), 5);
    EXPECT_EQ(deleteFolderError(empty.id), std::nullopt);
    // An unknown ID is no error, and the count below falls by one for Empty alone.
    EXPECT_EQ(deleteFolderError(QUuid::createUuid()), std::nullopt);
    EXPECT_EQ(repository.storedFolders().size(), 4);
}

TEST_F(InMemoryDeckRepositoryTest, ArchiveRowsCoverWholeSubtreesNewestFirst)
{
    const Folder science = addFolder("Science");
    const Folder biology = addFolder("Biology", science.id);
    const Deck inScience = addDeck("Physics", science.id, 2);
    const Deck inBiology = addDeck("Cells", biology.id, 3);
    const Deck archivedInside = addDeck("Old cells", biology.id, 4);
    const Deck loose = addDeck("Loose", std::nullopt, 1);
    const Deck active = addDeck("Active", std::nullopt, 1);
    // The dates rise from the inside outwards: old deck, Biology, Science, then the loose deck.
    // Biology and the old deck have archive dates of their own but lie below Science, so they get
    // no row.
    repository.archiveDeck(archivedInside.id, kRepositoryNow.addDays(-3));
    repository.archiveFolder(biology.id, kRepositoryNow.addDays(-2)); // inside the archived science folder
    repository.archiveFolder(science.id, kRepositoryNow.addDays(-1));
    repository.archiveDeck(loose.id, kRepositoryNow);

    const auto items = repository.archivedItems();
    ASSERT_EQ(items.size(), 2);
    // The newest archive date comes first. Loose was archived at the fixed time and Science one
    // day earlier.
    EXPECT_EQ(items[0].id, loose.id);
    EXPECT_EQ(items[0].kind, ArchivedItem::Kind::deck);
    EXPECT_EQ(items[0].deckCount, 1);
    EXPECT_EQ(items[0].cardCount, 1);
    // The row counts the whole subtree, archived parts included: Physics, Cells and Old cells make
    // 3 decks with 2 + 3 + 4 = 9 cards.
    EXPECT_EQ(items[1], (ArchivedItem{science.id, ArchivedItem::Kind::folder, "Science", "folder", DeckAccent::green,
                                      kRepositoryNow.addDays(-1), 3, 9}));
    (void)inScience;
    (void)inBiology;
    (void)active;
}

TEST_F(InMemoryDeckRepositoryTest, RestoreMakesNamesUniqueAmongActiveSiblings)
{
    const Folder parent = addFolder("Parent");
    const Folder restored = addFolder("Biology", parent.id);
    repository.archiveFolder(restored.id, kRepositoryNow);
    // Names are compared without regard to case and blanks at the ends, so this one clashes with
    // Biology. The stored text keeps its blank.
    addFolder("biology ", parent.id);
    addFolder("Biology", std::nullopt); // another place: no clash
    repository.restoreFolder(restored.id);
    // Restored items come last.
    EXPECT_EQ(names(repository.fetchFoldersInParent(parent.id)), (QList<QString>{"biology ", "Biology 2"}));

    repository.archiveFolder(restored.id, kRepositoryNow);
    addFolder("Biology", parent.id);
    // The folder is now called Biology 2, and its active siblings are "biology " and Biology.
    // Neither equals its name, so it gets no further number.
    repository.restoreFolder(restored.id);
    // "Biology 2" is its own old name; it is compared with the others only.
    EXPECT_EQ(names(repository.fetchFoldersInParent(parent.id)),
              (QList<QString>{"biology ", "Biology", "Biology 2"}));

    // Decks: archived siblings do not count; a clash with every number keeps the name.
    const Deck archived = addDeck("Chemistry", parent.id);
    repository.archiveDeck(archived.id, kRepositoryNow);
    const Deck archivedTwin = addDeck("Chemistry", parent.id);
    repository.archiveDeck(archivedTwin.id, kRepositoryNow);
    // The twin of the same name is still archived and does not count, so this deck keeps its
    // title. When the twin comes back, the first one is active and the twin becomes Chemistry 2.
    repository.restoreDeck(archived.id);
    EXPECT_EQ(repository.fetchDeck(archived.id)->title, "Chemistry");
    repository.restoreDeck(archivedTwin.id);
    EXPECT_EQ(repository.fetchDeck(archivedTwin.id)->title, "Chemistry 2");

    // The plain name and the numbers 2 to 99 are taken, which leaves no number to try.
    QList<QString> crowded{"Physics"};
    for (int n = 2; n <= 99; ++n)
        crowded.append(QStringLiteral("Physics %1").arg(n));
    EXPECT_EQ(uniqueRestoredName("Physics", crowded), "Physics");
    // The number 2 is taken, so the search goes on to 3.
    EXPECT_EQ(uniqueRestoredName("Biology", {"biology ", "Biology 2"}), "Biology 3");
    // With 57 as the one gap, the search finds it between taken numbers and does not just count
    // the siblings.
    crowded.removeAll("Physics 57");
    EXPECT_EQ(uniqueRestoredName("Physics", crowded), "Physics 57");
    // Case is ignored for letters beyond ASCII as well.
    EXPECT_EQ(uniqueRestoredName(QString::fromUtf8("Ünïcödé"), {QString::fromUtf8(" ünïcödé")}),
              QString::fromUtf8("Ünïcödé 2"));
}

TEST_F(InMemoryDeckRepositoryTest, RestoreUnderAnArchivedParentComesBackInSight)
{
    const Folder outer = addFolder("Outer");
    const Folder inner = addFolder("Inner", outer.id);
    const Deck d = addDeck("Deck", inner.id);
    repository.archiveDeck(d.id, kRepositoryNow);
    repository.archiveFolder(inner.id, kRepositoryNow);
    // Deck and both folders now have archive dates of their own, so each has to be restored by
    // itself. Left in place, the deck would stay hidden under Inner after its restore.
    repository.archiveFolder(outer.id, kRepositoryNow);

    repository.restoreDeck(d.id); // its folder is archived: it comes back unfiled
    ASSERT_TRUE(repository.fetchDeck(d.id));
    EXPECT_FALSE(repository.fetchDeck(d.id)->folderId);
    repository.restoreFolder(inner.id); // its parent is archived: it comes back at the top
    // Outer is still archived, so Inner is the one visible folder at the top.
    EXPECT_EQ(names(repository.fetchFoldersInParent(std::nullopt)), QList<QString>{"Inner"});

    // Only the direct parent counts: a parent hidden by its own ancestor stays the parent.
    const Folder a = addFolder("A");
    const Folder b = addFolder("B", a.id);
    const Folder c = addFolder("C", b.id);
    repository.archiveFolder(c.id, kRepositoryNow);
    // B has no archive date and is hidden just through A. When C is restored, its direct parent B
    // counts as active, so the link stays.
    repository.archiveFolder(a.id, kRepositoryNow);
    repository.restoreFolder(c.id);
    // C is still hidden below the archived A, so a fetch would not return it. The stored rows show
    // that its date was cleared and its parent kept.
    const auto stored = std::find_if(repository.storedFolders().cbegin(), repository.storedFolders().cend(),
                                     [&](const Folder &f) { return f.id == c.id; });
    EXPECT_EQ(stored->parentFolderId, b.id);
    EXPECT_FALSE(stored->archivedAt);
}

TEST_F(InMemoryDeckRepositoryTest, PurgeDeletesArchivedContentForGood)
{
    const Folder top = addFolder("Top");
    const Folder sub = addFolder("Sub", top.id);
    const Folder sibling = addFolder("Sibling");
    const Deck a = addDeck("A", top.id, 1);
    const Deck b = addDeck("B", sub.id, 2);
    const Deck c = addDeck("C", sibling.id, 1);
    repository.archiveFolder(top.id, kRepositoryNow);

    // Purging an unknown folder reports that nothing was removed and raises no error.
    EXPECT_EQ(repository.purgeFolder(QUuid::createUuid()), PurgedContent::none());
    const PurgedContent purged = repository.purgeFolder(top.id);
    // The result names each removed folder and deck, so a caller can clean up what it keeps for
    // them. Cards are not listed, though they are gone too, as the check below shows.
    EXPECT_EQ(purged, (PurgedContent{{sub.id, top.id}, {a.id, b.id}})); // deepest folder first
    // Sibling and its deck C lie outside the purged subtree and are what remains.
    EXPECT_EQ(repository.storedFolders().size(), 1);
    EXPECT_EQ(repository.storedDecks().size(), 1);
    EXPECT_TRUE(repository.cards({b.cards[0].id}).isEmpty());
    EXPECT_TRUE(repository.archivedItems().isEmpty());

    repository.archiveDeck(c.id, kRepositoryNow);
    EXPECT_EQ(repository.purgeDeck(c.id), (PurgedContent{{}, {c.id}}));
    // The deck is already gone, so a second purge reports nothing.
    EXPECT_EQ(repository.purgeDeck(c.id), PurgedContent::none());
    // Sibling has no archive date, and the purge removes it all the same. Its deck list is empty
    // because C was purged before.
    EXPECT_EQ(repository.purgeFolder(sibling.id), (PurgedContent{{sibling.id}, {}}));
    EXPECT_TRUE(repository.storedFolders().isEmpty());
}

TEST_F(InMemoryDeckRepositoryTest, DanglingParentsHideNothing)
{
    const QUuid gone = QUuid::createUuid();
    const Folder orphan = addFolder("Orphan", gone);
    const Deck orphanDeck = addDeck("Orphan deck", gone, 1);
    // The walk upwards ends at an ID that is not stored. The folder counts as active, because no
    // archived ancestor was found.
    EXPECT_EQ(names(repository.fetchFolders()), QList<QString>{"Orphan"});
    EXPECT_TRUE(repository.fetchDeck(orphanDeck.id));
    // The missing folder's ID still works as a filter, so its decks can be found through it.
    EXPECT_EQ(titles(repository.fetchDecksInFolder(gone)), QList<QString>{"Orphan deck"});
    repository.archiveDeck(orphanDeck.id, kRepositoryNow);
    // An archived deck gets a row of its own when its folder is missing, since no archived folder
    // stands for it.
    ASSERT_EQ(repository.archivedItems().size(), 1);
    EXPECT_EQ(repository.purgeDeck(orphanDeck.id), (PurgedContent{{}, {orphanDeck.id}}));
    (void)orphan;
}

TEST_F(InMemoryDeckRepositoryTest, ParentCyclesEndEveryWalk)
{
    // Sync or import can leave two folders pointing at each other.
    Folder a = folder("A");
    Folder b = folder("B", a.id);
    // A and B need each other's ID, so the loop is closed after both exist. Self is the shortest
    // cycle, a folder that is its own parent.
    a.parentFolderId = b.id;
    Folder self = folder("Self");
    self.parentFolderId = self.id;
    repository.createContent({a, b, self}, {}, {});
    const Deck inA = addDeck("In A", a.id, 2);

    // Nothing above them is archived, so they stay visible.
    EXPECT_EQ(names(repository.fetchFolders()), (QList<QString>{"A", "B", "Self"}));
    EXPECT_TRUE(repository.fetchDeck(inA.id));
    // Counting Self as its own content would make it impossible to delete.
    EXPECT_EQ(deleteFolderError(self.id), std::nullopt); // its only child is itself

    repository.archiveFolder(a.id, kRepositoryNow);
    EXPECT_FALSE(repository.fetchDeck(inA.id));
    // B is hidden as well, since its parent A is archived, and Self was deleted above.
    EXPECT_TRUE(repository.fetchFolders().isEmpty());
    // A lies below B, which lies below A: one row covers both.
    auto items = repository.archivedItems();
    ASSERT_EQ(items.size(), 1);
    // The walk round the loop must count each folder once: the one deck and its 2 cards would
    // otherwise appear more than once.
    EXPECT_EQ(items[0].id, a.id);
    EXPECT_EQ(items[0].deckCount, 1);
    EXPECT_EQ(items[0].cardCount, 2);
    repository.archiveFolder(b.id, kRepositoryNow);
    items = repository.archivedItems();
    ASSERT_EQ(items.size(), 1);
    // Both folders are archived now, and each lies below the other. A is the first in stored order
    // and speaks for the pair; without such a rule both or neither would have a row.
    EXPECT_EQ(items[0].id, a.id);

    const PurgedContent purged = repository.purgeFolder(a.id);
    // Purging A takes B along, each of them once, although B is also above A.
    EXPECT_EQ(purged.folderIDs.size(), 2);
    EXPECT_EQ(purged.deckIDs, QList<QUuid>{inA.id});
    EXPECT_TRUE(repository.storedFolders().isEmpty());

    // Restoring one folder of an intact cycle keeps its parent and brings the pair back.
    Folder c = folder("C");
    Folder d = folder("D", c.id);
    c.parentFolderId = d.id;
    repository.createContent({c, d}, {}, {});
    repository.archiveFolder(c.id, kRepositoryNow);
    EXPECT_TRUE(repository.fetchFolders().isEmpty());
    // The parent D has no archive date of its own, so C keeps it. Clearing the date on C shows
    // both folders again, and C moves behind D as the restored one.
    repository.restoreFolder(c.id);
    EXPECT_EQ(names(repository.fetchFolders()), (QList<QString>{"D", "C"}));
}

} // namespace
