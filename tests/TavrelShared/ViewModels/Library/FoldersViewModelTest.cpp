// The library tree view model over the in-memory deck repository: its edit texts, loading and caches,
// the off-main load tokens, and the bulk actions with their counted sentences.

#include "Foundation/DomainValidationError.h"
#include "Library/InMemoryDeckRepository.h"
#include "LibraryViewModelFixtures.h"
#include "SignalCounter.h"
#include "ViewModels/Library/FoldersViewModel.h"
#include "ViewModels/Library/LibraryEditorSheet.h"
#include "ViewModels/Library/LibraryEditTexts.h"
#include "ViewModels/Library/LibraryTreeRecords.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace tavrel;
using namespace tavrel::library_fixtures;
using tavrel::signal_testing::SignalCounter;


// Drives the library tree over an in-memory repository and checks its texts, its snapshot and what
// ends up stored. The add helpers write straight to the repository, so a tree sees their items
// only when it is built afterwards or loads again, while its own edits reload it. Without a reader
// the tree loads during construction; with a HeldReads reader each load waits for finishOldest, so
// edits and other loads can be placed in between. Failures come from a hook on the shared
// repository, which stays in force until it is replaced or cleared.
class FoldersViewModelTest : public ::testing::Test {
protected:
    std::shared_ptr<InMemoryDeckRepository> repository = std::make_shared<InMemoryDeckRepository>();

    // With includesCards false the snapshot holds deck summaries only, and cards have to be opened
    // deck by deck; with true they come with the snapshot. An empty reader means loading
    // synchronously.
    [[nodiscard]] std::unique_ptr<FoldersViewModel> makeTree(bool includesCards = false,
                                                             FoldersViewModel::SnapshotReader reader = {})
    {
        return std::make_unique<FoldersViewModel>(FoldersViewModel::UseCases::over(repository, systemNow()),
                                                  includesCards, std::move(reader));
    }

    Folder addFolder(const QString &name, std::optional<QUuid> parent = std::nullopt)
    {
        Folder folder = folderNamed(name, parent);
        repository->createFolder(folder);
        return folder;
    }

    Deck addDeck(const QString &title, std::optional<QUuid> folder = std::nullopt)
    {
        Deck deck = deckTitled(title, folder);
        repository->createDeck(deck);
        return deck;
    }

    Flashcard addCard(const QUuid &deckID, const QString &front = QStringLiteral("Q"))
    {
        Flashcard card = textCard(deckID, front, QStringLiteral("A"));
        repository->createFlashcard(card);
        return card;
    }

    // Makes every write whose operation name contains `operation` fail while set.
    void failWrites(const QString &operation, std::function<bool()> when = [] { return true; })
    {
        // The hook outlives this call, so it holds copies of the text and the condition. The match
        // is case-sensitive and partial: "Folder" catches createFolder.
        repository->setWriteHook([operation, when](QStringView name) {
            // The condition runs only for writes whose name matched, so a condition that counts
            // its calls counts just those writes.
            if (name.contains(operation) && when())
                throw std::runtime_error("store unavailable");
        });
    }
};


TEST(LibraryEditTexts, EveryValidationCaseHasItsSentence)
{
    using Case = DomainValidationError::Case;
    // Errors are passed as exception pointers, so validation errors and foreign exceptions go
    // through the same function. Validation cases without a library sentence, here emptyFront and
    // invalidTimeRange, share one fallback. Other exceptions get the general text, so "disk full"
    // never reaches the user.
    const struct {
        std::exception_ptr error;
        const char *text;
    } cases[] = {
        {std::make_exception_ptr(DomainValidationError::nameTooLong(80)), "Names must be 80 characters or fewer."},
        {std::make_exception_ptr(DomainValidationError(Case::emptyFolderName)), "Folder names cannot be empty."},
        {std::make_exception_ptr(DomainValidationError(Case::emptyDeckTitle)), "Deck names cannot be empty."},
        {std::make_exception_ptr(DomainValidationError(Case::duplicateFolderName)),
         "A folder with that name already exists here."},
        {std::make_exception_ptr(DomainValidationError(Case::duplicateDeckTitle)),
         "A deck with that name already exists in this location."},
        {std::make_exception_ptr(DomainValidationError(Case::folderNotFound)), "That folder no longer exists."},
        {std::make_exception_ptr(DomainValidationError(Case::deckNotFound)), "That deck no longer exists."},
        {std::make_exception_ptr(DomainValidationError(Case::folderNotEmpty)),
         "Delete or move the decks and subfolders inside this folder first."},
        {std::make_exception_ptr(DomainValidationError(Case::invalidFolderMove)),
         "A folder can't be moved into itself or one of its subfolders."},
        {std::make_exception_ptr(DomainValidationError(Case::emptyFront)),
         "Please check the highlighted fields and try again."},
        {std::make_exception_ptr(DomainValidationError(Case::invalidTimeRange)),
         "Please check the highlighted fields and try again."},
        {std::make_exception_ptr(std::runtime_error("disk full")), "Something went wrong. Please try again."},
    };
    for (const auto &c : cases) {
        // Two rows share one text, so a failure traced with the highlighted-fields sentence may
        // come from either of them.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(libraryEditMessage(c.error), QString::fromUtf8(c.text));
    }
}

TEST_F(FoldersViewModelTest, FailedEditsShowTheirSentenceAndChangeNothing)
{
    const Folder parent = addFolder(QStringLiteral("Biology"));
    const Folder child = addFolder(QStringLiteral("Cells"), parent.id);
    auto tree = makeTree();

    EXPECT_FALSE(tree->createFolder(QStringLiteral("   "), std::nullopt, QStringLiteral("folder"), DeckAccent::blue));
    EXPECT_EQ(tree->errorMessage(), QStringLiteral("Folder names cannot be empty."));
    EXPECT_FALSE(tree->createDeck(QStringLiteral("  "), std::nullopt, QStringLiteral("book"), DeckAccent::blue));
    EXPECT_EQ(tree->errorMessage(), QStringLiteral("Deck names cannot be empty."));
    // 81 letters are one over the limit of 80, and trimming the surrounding spaces does not bring
    // them under it.
    EXPECT_FALSE(tree->createFolder(QStringLiteral(" %1 ").arg(QString(81, QLatin1Char('x'))), std::nullopt,
                                    QStringLiteral("folder"), DeckAccent::blue));
    EXPECT_EQ(tree->errorMessage(), QStringLiteral("Names must be 80 characters or fewer."));
    // Names are compared without regard to case and within one parent: "cells" clashes with the
    // "Cells" already in Biology.
    EXPECT_FALSE(tree->createFolder(QStringLiteral("cells"), parent.id, QStringLiteral("folder"), DeckAccent::blue));
    EXPECT_EQ(tree->errorMessage(), QStringLiteral("A folder with that name already exists here."));

    // Taken before the failing move and the failing write, so both can be checked for having left
    // the snapshot as it was.
    const FolderLibrarySnapshot before = tree->snapshot();
    // Cells lies inside Biology, so this move would close a loop of parents.
    EXPECT_FALSE(tree->moveFolder(parent.id, child.id));
    EXPECT_EQ(tree->errorMessage(), QStringLiteral("A folder can't be moved into itself or one of its subfolders."));
    EXPECT_EQ(tree->snapshot(), before);

    EXPECT_FALSE(tree->updateDeck(QUuid::createUuid(), QStringLiteral("Gone"), QStringLiteral("book"), DeckAccent::red));
    EXPECT_EQ(tree->errorMessage(), QStringLiteral("That deck no longer exists."));

    // The name that follows is valid and free, so the edit passes validation and the error comes
    // from the store, which gives the general sentence.
    failWrites(QStringLiteral("Folder"));
    EXPECT_FALSE(tree->createFolder(QStringLiteral("Chemistry"), std::nullopt, QStringLiteral("folder"), DeckAccent::blue));
    EXPECT_EQ(tree->errorMessage(), QStringLiteral("Something went wrong. Please try again."));
    EXPECT_EQ(tree->snapshot(), before);
}

TEST_F(FoldersViewModelTest, SuccessfulEditsReloadKeepTheDeckFieldsAndClearTheText)
{
    const Folder parent = addFolder(QStringLiteral("Biology"));
    const Folder other = addFolder(QStringLiteral("Chemistry"));
    auto tree = makeTree();
    // Fails on purpose so that a message is set; the next successful edit must clear it.
    EXPECT_FALSE(tree->createFolder(QString(), std::nullopt, QStringLiteral("folder"), DeckAccent::blue));

    // The same name under another parent is free.
    EXPECT_TRUE(tree->createFolder(QStringLiteral("Cells"), parent.id, QStringLiteral("folder"), DeckAccent::blue));
    EXPECT_EQ(tree->errorMessage(), std::nullopt);
    EXPECT_TRUE(tree->createFolder(QStringLiteral("Cells"), other.id, QStringLiteral("folder"), DeckAccent::blue));
    // Two folders named Cells now exist, but only the one under this parent is counted.
    EXPECT_EQ(tree->childFolders(parent.id).size(), 1);

    ASSERT_TRUE(tree->createDeck(QStringLiteral("Enzymes"), parent.id, QStringLiteral("book"), DeckAccent::green));
    // No reload is called here: a successful createDeck has already brought the new deck into the
    // snapshot.
    const Deck created = tree->folder(parent.id)->decks.constFirst();
    EXPECT_EQ(created.subtitle, QString());

    const Deck filed = addDeck(QStringLiteral("Mitosis"), parent.id);
    // The deck was added behind the tree's back, so the tree learns of it from this reload.
    tree->reload();
    ASSERT_TRUE(tree->updateDeck(filed.id, QStringLiteral("Meiosis"), QStringLiteral("leaf"), DeckAccent::red));
    const std::optional<Deck> updated = tree->deck(filed.id);
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->title, QStringLiteral("Meiosis"));
    // The edit names neither a subtitle nor a folder, so both must be carried over from the stored
    // deck. Building a fresh deck from the arguments would lose them.
    EXPECT_EQ(updated->subtitle, QStringLiteral("kept subtitle"));
    EXPECT_EQ(updated->folderId, parent.id);
}

TEST_F(FoldersViewModelTest, CachesDescribeTheSnapshotAsStored)
{
    // Built while the repository is empty. It keeps that view, and a second tree is built once
    // there is content.
    auto empty = makeTree();
    EXPECT_FALSE(empty->hasLibraryContent());
    EXPECT_TRUE(empty->allCards().isEmpty());

    const Deck unfiled = addDeck(QStringLiteral("Loose"));
    const Flashcard card = addCard(unfiled.id);
    auto tree = makeTree();
    EXPECT_TRUE(tree->hasLibraryContent());
    EXPECT_TRUE(tree->allCards().isEmpty()); // summaries only
    // The library has content and a card is stored, yet a tree of summaries must report that it
    // holds no card data.
    EXPECT_FALSE(tree->hasCardData());
    EXPECT_EQ(tree->cachedCard(card.id), std::nullopt);
    // Opening a deck fetches it with its cards and keeps it as the one open deck. Until another is
    // opened, cachedCard and allCards answer from it.
    ASSERT_TRUE(tree->deckWithCards(unfiled.id));
    EXPECT_EQ(tree->cachedCard(card.id), card);
    EXPECT_EQ(tree->allCards(), QList<Flashcard>{card});

    // A deck the store no longer has empties the one open deck.
    EXPECT_EQ(tree->deckWithCards(QUuid::createUuid()), std::nullopt);
    EXPECT_EQ(tree->cachedDeckWithCards(), std::nullopt);
    EXPECT_EQ(tree->cachedCard(card.id), std::nullopt);

    // With cards in the snapshot the same lookups work without opening a deck first.
    auto withCards = makeTree(true);
    EXPECT_EQ(withCards->cachedCard(card.id), card);
    EXPECT_EQ(withCards->allCards(), QList<Flashcard>{card});
}

TEST_F(FoldersViewModelTest, AnOrphanShowsAtTheTopLevelAndADuplicateIdIsKept)
{
    const QUuid missingParent = QUuid::createUuid();
    Folder orphan = folderNamed(QStringLiteral("Orphan"), missingParent);
    Folder first = folderNamed(QStringLiteral("First"));
    // A copy keeps the id, so these are two entries with one id and different names.
    Folder second = first;
    second.name = QStringLiteral("Second");
    const FolderLibrarySnapshot snapshot{{orphan, first, second}, {}};
    // The snapshot is handed over by the reader instead of being stored, so the missing parent and
    // the repeated id reach the tree exactly as written here.
    HeldReads<FolderLibrarySnapshot> reads([&] { return std::optional(snapshot); });
    auto tree = makeTree(false, reads.reader());
    QCoro::connect(tree->loadIfNeeded(), tree.get(), [] {});
    reads.finishOldest();

    EXPECT_EQ(tree->folder(orphan.id)->name, QStringLiteral("Orphan"));
    // The orphan can still be found under the parent id it names, as well as among the root
    // folders.
    EXPECT_EQ(tree->childFolders(missingParent).size(), 1);
    // Its parent is not in the library: the pages and the move menu show it at the top level.
    ASSERT_EQ(tree->rootFolders().size(), 3); // the orphan, and both entries of the repeated id
    EXPECT_EQ(tree->rootFolders().constFirst().id, orphan.id);
    EXPECT_EQ(tree->rootFolderItems().size(), 3);
    // Depth counts the parents that are present in the library, and this folder has none.
    EXPECT_EQ(tree->folderDepth(orphan.id), 0);
    // Both entries are listed, but a lookup by id can return only one, and the later entry wins.
    EXPECT_EQ(tree->folder(first.id)->name, QStringLiteral("Second"));
}

TEST_F(FoldersViewModelTest, AnEqualReloadPublishesNothing)
{
    addDeck(QStringLiteral("Loose"));
    auto tree = makeTree();
    // The counters start after construction, so the load done there is not counted.
    SignalCounter snapshots(tree.get(), &FoldersViewModel::snapshotChanged);
    SignalCounter loaded(tree.get(), &FoldersViewModel::hasLoadedSnapshotChanged);
    // The store is read again, but the result equals the snapshot held, so views are not told to
    // rebuild. Only the added deck below causes a signal.
    tree->reload();
    EXPECT_EQ(snapshots.count(), 0);
    EXPECT_EQ(loaded.count(), 0);
    addDeck(QStringLiteral("Another"));
    tree->reload();
    EXPECT_EQ(snapshots.count(), 1);
}

TEST_F(FoldersViewModelTest, OffMainLoadsAreSharedAndDroppedOnceStale)
{
    addDeck(QStringLiteral("Loose"));
    HeldReads<FolderLibrarySnapshot> reads([&] { return std::optional(repository->folderLibrarySnapshot(false)); });
    auto tree = makeTree(false, reads.reader());
    // With a reader, construction starts with nothing loaded, and an unloaded library also reports
    // no content.
    EXPECT_FALSE(tree->hasLoadedSnapshot());
    EXPECT_FALSE(tree->hasLibraryContent());

    int finished = 0;
    QCoro::connect(tree->loadIfNeeded(), tree.get(), [&] { ++finished; });
    // The second call joins the load in flight: one read is started, and both callers complete
    // when it ends.
    QCoro::connect(tree->loadIfNeeded(), tree.get(), [&] { ++finished; });
    EXPECT_EQ(reads.started, 1);
    reads.finishOldest();
    EXPECT_EQ(finished, 2);
    EXPECT_TRUE(tree->hasLoadedSnapshot());
    EXPECT_EQ(tree->unfiledDecks().size(), 1);

    // A synchronous reload while a load is in flight makes that load's result stale.
    QCoro::connect(tree->reloadOffMain(), tree.get(), [] {});
    addDeck(QStringLiteral("Another"));
    tree->reload();
    EXPECT_EQ(tree->unfiledDecks().size(), 2);
    // Removed without telling the tree, which still shows two decks. If the stale load were
    // applied it would bring one deck, so the unchanged count shows that its result was dropped.
    repository->deleteDeck(tree->unfiledDecks().constFirst().id);
    SignalCounter snapshots(tree.get(), &FoldersViewModel::snapshotChanged);
    reads.finishOldest();
    EXPECT_EQ(snapshots.count(), 0);
    EXPECT_EQ(tree->unfiledDecks().size(), 2);

    // Of two loads only the later one applies, whichever ends first.
    QCoro::connect(tree->refresh(), tree.get(), [] {});
    QCoro::connect(tree->refresh(), tree.get(), [] {});
    // Unlike loadIfNeeded, each refresh starts its own read. The first has been superseded by the
    // second, so finishing it changes nothing; the second brings the count down to 1.
    reads.finishOldest();
    EXPECT_EQ(tree->unfiledDecks().size(), 2);
    reads.finishOldest();
    EXPECT_EQ(tree->unfiledDecks().size(), 1);
}

TEST_F(FoldersViewModelTest, TaggingSkipsBadNamesAndCountsFailuresInThePluralWording)
{
    const Deck deck = addDeck(QStringLiteral("Cells"));
    const Flashcard good = addCard(deck.id, QStringLiteral("good"));
    const Flashcard bad = addCard(deck.id, QStringLiteral("bad"));
    auto tree = makeTree(true);
    tree->beginSelection();
    tree->toggleCardSelection(good.id);
    tree->toggleCardSelection(bad.id);

    // A blank name and one containing "::" are ignored: no message appears, and the selection
    // stays for another try.
    for (const QString &name : {QStringLiteral("  "), QStringLiteral("a::b")}) {
        tree->tagCards(name);
        EXPECT_TRUE(tree->isSelecting());
        EXPECT_EQ(tree->selectionCount(), 2);
        EXPECT_EQ(tree->errorMessage(), std::nullopt);
    }

    int writes = 0;
    // Fails the second card write, not a particular card, which is why the check at the end counts
    // tagged cards instead of naming one.
    failWrites(QStringLiteral("Flashcard"), [&] { return ++writes == 2; });
    tree->tagCards(QStringLiteral(" Organelle "));
    EXPECT_EQ(tree->errorMessage(), QStringLiteral("1 card couldn't be tagged."));
    // A partial failure ends selection mode here and clears the selection, so only the message
    // tells that a card was left out.
    EXPECT_FALSE(tree->isSelecting());
    EXPECT_FALSE(tree->hasSelection());
    int tagged = 0;
    // Each match adds one, since a true condition counts as 1. Comparing the normalized name also
    // shows that " Organelle " was trimmed and lower-cased.
    for (const Flashcard &card : tree->allCards())
        tagged += card.tags.size() == 1 && card.tags.constFirst().normalizedName == QStringLiteral("organelle");
    EXPECT_EQ(tagged, 1);
}

TEST_F(FoldersViewModelTest, DeletingCardsCountsFailuresWithTheSingularForOne)
{
    const Deck deck = addDeck(QStringLiteral("Cells"));
    auto tree = makeTree(true);
    // The number of failing deletes goes with the sentence expected for it; a null text means that
    // no message may be left, not even from the round before.
    const struct {
        int failing;
        const char *text;
    } cases[] = {{1, "1 card could not be deleted."}, {2, "2 cards could not be deleted."}, {0, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failing);
        repository->setWriteHook({});
        tree->reload();
        // Cards that failed to delete in an earlier round are still stored, but only the three new
        // ids are selected, so they do not affect the count.
        for (int i = 0; i < 3; ++i)
            tree->toggleCardSelection(addCard(deck.id).id);
        int deletes = 0;
        // The old value is compared before the counter rises. With failing at 2, attempts 0 and 1
        // throw and attempt 2 succeeds, so a count of 2 in the text also shows that deleting goes
        // on after a failure.
        failWrites(QStringLiteral("delete"), [&] { return deletes++ < c.failing; });
        tree->deleteSelectedCards();
        EXPECT_EQ(tree->errorMessage(), c.text ? std::optional(QString::fromUtf8(c.text)) : std::nullopt);
        EXPECT_FALSE(tree->hasSelection());
    }

    auto withoutDelete = FoldersViewModel::UseCases::over(repository, systemNow());
    // The delete use case is optional. Without it both delete calls do nothing: the card stays
    // stored and stays selected.
    withoutDelete.deleteFlashcard.reset();
    FoldersViewModel plain(std::move(withoutDelete), true);
    const Flashcard kept = addCard(deck.id);
    plain.toggleCardSelection(kept.id);
    plain.deleteSelectedCards();
    plain.deleteCard(kept.id);
    EXPECT_EQ(plain.selectionCount(), 1);
    EXPECT_TRUE(repository->fetchDeck(deck.id)->cards.contains(kept));
}

TEST_F(FoldersViewModelTest, ArchivingSkipsWhatASelectedFolderCovers)
{
    const Folder top = addFolder(QStringLiteral("Top"));
    const Folder inner = addFolder(QStringLiteral("Inner"), top.id);
    const Deck deep = addDeck(QStringLiteral("Deep"), inner.id);
    const Deck loose = addDeck(QStringLiteral("Loose"));
    auto tree = makeTree();
    // Inner and Deep both lie inside Top and go to the archive with it, so they are not archived a
    // second time or counted as failures. That leaves Top, Loose and the unknown deck to handle,
    // and only the last one fails.
    tree->toggleFolderSelection(top.id);
    tree->toggleFolderSelection(inner.id);
    tree->toggleDeckSelection(deep.id);
    tree->toggleDeckSelection(loose.id);
    tree->toggleDeckSelection(QUuid::createUuid()); // gone meanwhile: one failure
    tree->archiveSelection();
    EXPECT_EQ(tree->errorMessage(), QStringLiteral("1 item could not be deleted."));
    // Archived items leave the tree, so the library counts as empty even though the items were not
    // erased.
    EXPECT_FALSE(tree->hasLibraryContent());
    EXPECT_FALSE(tree->hasSelection());
}

TEST_F(FoldersViewModelTest, MovingPutsEverySelectedItemStraightIntoTheTargetAndCountsTheTargetItself)
{
    const Folder outer = addFolder(QStringLiteral("Outer"));
    const Folder inner = addFolder(QStringLiteral("Inner"), outer.id);
    const Folder innermost = addFolder(QStringLiteral("Innermost"), inner.id);
    const Folder target = addFolder(QStringLiteral("Target"));
    const Deck deck = addDeck(QStringLiteral("Deck"), outer.id);
    const Deck deep = addDeck(QStringLiteral("Deep"), inner.id);
    const Deck loose = addDeck(QStringLiteral("Loose"));
    auto tree = makeTree();
    // Depth is the number of folders above: Outer is at 0, Inner at 1 and Innermost at 2.
    EXPECT_EQ(tree->folderDepth(inner.id), 1);
    EXPECT_EQ(tree->folderDepth(innermost.id), 2);
    // The whole chain and a deck at two of its levels are selected together. Archiving skips what
    // a selected folder covers, but moving does not: each selected item is placed directly in the
    // target, so the nesting is flattened.
    tree->toggleFolderSelection(outer.id);
    tree->toggleFolderSelection(inner.id);
    tree->toggleFolderSelection(innermost.id);
    tree->toggleDeckSelection(deck.id);
    tree->toggleDeckSelection(deep.id);
    tree->toggleDeckSelection(loose.id);
    tree->moveSelection(target.id);
    EXPECT_EQ(tree->errorMessage(), std::nullopt);
    // Had only Outer been moved, Inner would still name Outer as its parent, and this check would
    // fail for it.
    for (const Folder &moved : {outer, inner, innermost})
        EXPECT_EQ(tree->folder(moved.id)->parentFolderId, target.id) << moved.name.toStdString();
    for (const Deck &moved : {deck, deep, loose})
        EXPECT_EQ(tree->deck(moved.id)->folderId, target.id) << moved.title.toStdString();
    EXPECT_FALSE(tree->isSelecting());

    // The target cannot go into itself and counts as one failure. Outer is already there, and
    // moving it again is not counted as one.
    tree->toggleFolderSelection(target.id);
    tree->toggleFolderSelection(outer.id);
    tree->moveSelection(target.id);
    EXPECT_EQ(tree->errorMessage(), QStringLiteral("1 item couldn't be moved there."));
    EXPECT_EQ(tree->folder(outer.id)->parentFolderId, target.id);
}

TEST_F(FoldersViewModelTest, MovingAFolderItsSubFolderAndADeckInsideIntoAnotherSelectedFolder)
{
    const Folder p = addFolder(QStringLiteral("P"));
    const Folder q = addFolder(QStringLiteral("Q"), p.id);
    const Folder r = addFolder(QStringLiteral("R"));
    const Deck d = addDeck(QStringLiteral("D"), q.id);
    auto tree = makeTree();
    // P, Q and D form one chain, and R is both selected and the target. R is the only item that
    // may fail; the other three must still arrive directly in it.
    for (const Folder &selected : {p, q, r})
        tree->toggleFolderSelection(selected.id);
    tree->toggleDeckSelection(d.id);
    tree->moveSelection(r.id);

    EXPECT_EQ(tree->errorMessage(), QStringLiteral("1 item couldn't be moved there.")); // R into itself
    EXPECT_EQ(tree->folder(p.id)->parentFolderId, r.id);
    EXPECT_EQ(tree->folder(q.id)->parentFolderId, r.id);
    EXPECT_EQ(tree->deck(d.id)->folderId, r.id);
    // The refused move leaves R at the top level.
    EXPECT_EQ(tree->folder(r.id)->parentFolderId, std::nullopt);
    // The selection is cleared even though one item failed.
    EXPECT_FALSE(tree->hasSelection());
}

TEST_F(FoldersViewModelTest, ParentWalksEndOnACycle)
{
    Folder a = folderNamed(QStringLiteral("A"));
    Folder b = folderNamed(QStringLiteral("B"), a.id);
    // Closes the loop. B needed A's id first, so A's parent can only be set now, and it must be
    // set before the snapshot below copies the folders.
    a.parentFolderId = b.id;
    Folder c = folderNamed(QStringLiteral("C"), a.id);
    const FolderLibrarySnapshot cyclic{{a, b, c}, {}};
    HeldReads<FolderLibrarySnapshot> reads([&] { return std::optional(cyclic); });
    auto tree = makeTree(false, reads.reader());
    QCoro::connect(tree->loadIfNeeded(), tree.get(), [] {});
    reads.finishOldest();

    EXPECT_EQ(tree->folderDepth(c.id), 2); // A and B, each counted once
    // The starting folder is not counted: from A the walk reaches B, comes back to A and stops at
    // 1.
    EXPECT_EQ(tree->folderDepth(a.id), 1);
    // Nothing is selected, so no folder on the way up can end this walk early; it has to notice
    // the loop by itself.
    EXPECT_FALSE(tree->isUnderSelectedFolder(c.id));
    // Both folders exist only in the snapshot from the reader, while the repository is empty. The
    // move therefore gets as far as the store and is refused twice.
    tree->toggleFolderSelection(c.id);
    tree->toggleFolderSelection(a.id);
    // Both depths are found despite the loop; each move then fails, as neither is in the store.
    tree->moveSelection(std::nullopt);
    EXPECT_EQ(tree->errorMessage(), QStringLiteral("2 items couldn't be moved there."));
}

TEST_F(FoldersViewModelTest, ItemsForQmlFollowTheTreeAndTheSelection)
{
    const Folder top = addFolder(QStringLiteral("Top"));
    const Folder inner = addFolder(QStringLiteral("Inner"), top.id);
    const Deck filed = addDeck(QStringLiteral("Filed"), top.id);
    const Deck loose = addDeck(QStringLiteral("Loose"));
    const Flashcard card = addCard(loose.id, QStringLiteral("Mitochondria"));
    auto tree = makeTree();

    const QVariantList roots = tree->rootFolderItems();
    // Only folders are root items; the unfiled deck has a list of its own.
    ASSERT_EQ(roots.size(), 1);
    const auto root = roots.constFirst().value<LibraryFolderRecord>();
    EXPECT_EQ(root.id(), libraryRecordID(top.id));
    EXPECT_TRUE(root.hasChildFolders()) << "a submenu in the move menu";
    EXPECT_EQ(root.deckCount(), 1);
    // Records identify folders by text, and that text can be passed straight back to ask for the
    // children.
    const QVariantList children = tree->childFolderItems(root.id());
    ASSERT_EQ(children.size(), 1);
    EXPECT_FALSE(children.constFirst().value<LibraryFolderRecord>().hasChildFolders());
    EXPECT_EQ(tree->deckItems(root.id()).constFirst().value<LibraryDeckRecord>().title(), filed.title);
    // The card count is known even in a tree that loaded summaries only.
    EXPECT_EQ(tree->unfiledDeckItems().constFirst().value<LibraryDeckRecord>().cardCount(), 1);
    EXPECT_EQ(tree->folderItem(libraryRecordID(inner.id)).value<LibraryFolderRecord>().parentFolderId(),
              libraryRecordID(top.id));
    // Unreadable id text and a well-formed id that is not in the library both give an invalid
    // variant, which callers can test with isValid.
    EXPECT_FALSE(tree->folderItem(QStringLiteral("not an id")).isValid());
    EXPECT_FALSE(tree->deckItem(libraryRecordID(QUuid::createUuid())).isValid());

    // The tree was built without card data, so asking for a deck's card items has to fetch that
    // deck's cards.
    const QVariantList cards = tree->cardItems(libraryRecordID(loose.id));
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards.constFirst().value<LibraryCardRecord>().front(), QStringLiteral("Mitochondria"));

    SignalCounter selection(tree.get(), &FoldersViewModel::selectionChanged);
    tree->toggleDeckSelectionWithID(libraryRecordID(filed.id));
    tree->toggleCardSelectionWithID(libraryRecordID(card.id));
    // Ignored without a signal, so the two valid toggles account for both counted changes.
    tree->toggleFolderSelectionWithID(QStringLiteral("not an id"));
    EXPECT_EQ(selection.count(), 2);
    // Decks, cards and folders share one selection object for QML, so contains and count work
    // across the kinds.
    EXPECT_TRUE(tree->selection().contains(libraryRecordID(filed.id)));
    EXPECT_TRUE(tree->selection().contains(libraryRecordID(card.id)));
    EXPECT_FALSE(tree->selection().contains(libraryRecordID(top.id)));
    EXPECT_EQ(tree->selection().count(), 2);
    // The selected card takes no part in the move; only the deck leaves its folder.
    tree->moveSelectionTo(QString());
    EXPECT_EQ(tree->deck(filed.id)->folderId, std::nullopt) << "an empty text is the top level";
}

TEST_F(FoldersViewModelTest, DeletingFromThePageLeavesItOnlyWhenTheItemWentToTheArchive)
{
    Folder biology = addFolder(QStringLiteral("Biology"));
    const Deck cells = addDeck(QStringLiteral("Cells"), biology.id);
    addCard(cells.id);
    // An empty deck makes the counts in the folder's text differ, 2 decks but 1 card, so both the
    // plural and the singular wording are checked.
    addDeck(QStringLiteral("Empty"), biology.id);
    auto tree = makeTree();

    const auto folderRequest = tree->folderDeleteRequest(libraryRecordID(biology.id)).value<LibraryDeleteRequest>();
    EXPECT_EQ(folderRequest.title(), QStringLiteral("Delete folder?"));
    // The name stands between the Unicode isolate marks U+2068 and U+2069, so its writing
    // direction cannot disturb the sentence around it.
    EXPECT_EQ(folderRequest.message(), QStringLiteral("\u2068Biology\u2069 moves to the Archive with its 2 decks and 1 card. You "
                                                      "can restore it, or delete it for good, from there."));
    const auto deckRequest = tree->deckDeleteRequest(libraryRecordID(cells.id)).value<LibraryDeleteRequest>();
    EXPECT_EQ(deckRequest.title(), QStringLiteral("Delete deck?"));
    EXPECT_EQ(deckRequest.message(), QStringLiteral("\u2068Cells\u2069 moves to the Archive with its 1 card. You can restore it, "
                                                    "or delete it for good, from there."));
    // A deck that is not in the library gives an invalid variant instead of a request, so there is
    // nothing to confirm.
    EXPECT_FALSE(tree->deckDeleteRequest(libraryRecordID(QUuid::createUuid())).isValid());

    // A failed delete: the page stays, the text says why, and the item is still there.
    failWrites(QStringLiteral("archive"));
    EXPECT_FALSE(tree->confirmDelete(deckRequest));
    EXPECT_EQ(tree->errorMessage(), QStringLiteral("Something went wrong. Please try again."));
    EXPECT_TRUE(tree->deck(cells.id));

    repository->setWriteHook({});
    // The same request works again after the failure, so the alert does not have to be rebuilt for
    // a retry.
    EXPECT_TRUE(tree->confirmDelete(deckRequest));
    EXPECT_FALSE(tree->deck(cells.id));
    // This request was made while Cells was still in the folder. Its text now names one deck too
    // many, but confirming it still archives the folder with what is left.
    EXPECT_TRUE(tree->confirmDelete(folderRequest));
    EXPECT_FALSE(tree->hasLibraryContent());
    EXPECT_EQ(tree->errorMessage(), std::nullopt);
}

TEST_F(FoldersViewModelTest, ARightToLeftNameKeepsToItsPlaceInTheDeleteAlert)
{
    const Deck good = addDeck(QString::fromUtf8("טוב"));
    addCard(good.id);
    auto tree = makeTree();

    // The sentence begins with the name, so without isolate marks its first strong letter would be
    // Hebrew and would turn the whole text right to left.
    const QString message = tree->deckDeleteRequest(libraryRecordID(good.id)).value<LibraryDeleteRequest>().message();
    EXPECT_EQ(message, QString::fromUtf8("\u2068טוב\u2069 moves to the Archive with its 1 card. You can restore it, or "
                                         "delete it for good, from there."));
    // The sentence stays left to right, so its full stop is drawn at its end, not beside the name.
    EXPECT_FALSE(message.isRightToLeft());
}

TEST_F(FoldersViewModelTest, EditorSheetsSaveTheTrimmedNameInTheirPlace)
{
    const Folder biology = addFolder(QStringLiteral("Biology"));
    const Deck cells = addDeck(QStringLiteral("Cells"), biology.id);
    auto tree = makeTree();

    // The tree hands over a plain pointer that the caller owns, hence the unique_ptr around each
    // sheet.
    const std::unique_ptr<LibraryEditorSheet> newFolder(tree->makeNewFolderSheet(libraryRecordID(biology.id)));
    // Leading spaces and the trailing tab are both removed when the sheet saves.
    newFolder->setName(QStringLiteral("  Genetics\t"));
    EXPECT_TRUE(newFolder->save());
    ASSERT_EQ(tree->childFolders(biology.id).size(), 1);
    EXPECT_EQ(tree->childFolders(biology.id).constFirst().name, QStringLiteral("Genetics"));

    // With no parent given, the new deck is unfiled.
    const std::unique_ptr<LibraryEditorSheet> newDeck(tree->makeNewDeckSheet(QString()));
    newDeck->setName(QStringLiteral(" Atoms "));
    EXPECT_TRUE(newDeck->save());
    ASSERT_EQ(tree->unfiledDecks().size(), 1);
    EXPECT_EQ(tree->unfiledDecks().constFirst().title, QStringLiteral("Atoms"));

    // The deck sheet restyles the deck and keeps what it does not edit.
    const std::unique_ptr<LibraryEditorSheet> editDeck(tree->makeDeckEditSheet(libraryRecordID(cells.id)));
    editDeck->setName(QStringLiteral(" Cell biology "));
    editDeck->setAccent(DeckAccent::red);
    EXPECT_TRUE(editDeck->save());
    EXPECT_EQ(tree->deck(cells.id)->title, QStringLiteral("Cell biology"));
    EXPECT_EQ(tree->deck(cells.id)->accent, DeckAccent::red);
    // The sheet changes the name and the accent only, so the subtitle and the folder must still be
    // those of the stored deck.
    EXPECT_EQ(tree->deck(cells.id)->subtitle, cells.subtitle);
    EXPECT_EQ(tree->deck(cells.id)->folderId, biology.id);

    // A refused save keeps the sheet open with what was typed, and the text is the tree's.
    const std::unique_ptr<LibraryEditorSheet> editFolder(tree->makeFolderEditSheet(libraryRecordID(biology.id)));
    // Counts the requests to close this sheet; only its own successful save may raise one.
    SignalCounter dismissed(editFolder.get(), &LibraryEditorSheet::dismissRequested);
    const std::unique_ptr<LibraryEditorSheet> clash(tree->makeNewFolderSheet(QString()));
    // Once trimmed and compared without regard to case, this equals the top-level "Biology", so
    // the save is refused. The field keeps the spaces as typed, because trimming applies to the
    // saved value and not to the text being edited.
    clash->setName(QStringLiteral(" biology "));
    EXPECT_FALSE(clash->save());
    EXPECT_EQ(clash->name(), QStringLiteral(" biology "));
    EXPECT_EQ(tree->errorMessage(), QStringLiteral("A folder with that name already exists here."));
    // The folder's own name must not count as a duplicate of itself, or a sheet opened and saved
    // unchanged would be refused.
    EXPECT_TRUE(editFolder->save()) << "an unchanged edit saves";
    EXPECT_EQ(dismissed.count(), 1);
    // An unknown folder gives no sheet at all, so callers must check for null before using the
    // result.
    EXPECT_EQ(tree->makeFolderEditSheet(libraryRecordID(QUuid::createUuid())), nullptr);
}
