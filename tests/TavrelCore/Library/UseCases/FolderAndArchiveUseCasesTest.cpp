/*
 * Runs the folder and archive use cases over the fixture's repository, from creating, moving,
 * renaming and deleting folders to archiving, restoring and purging. The folder tests start from a
 * tree that SetUp builds anew, with the write record cleared afterwards, so an empty record means
 * that the use case itself wrote nothing. Refusals are compared as error cases through caseOf. The
 * archive tests chain the use cases: something is archived, the archive is listed, and the listed
 * items are handed to restore or purge.
 */
#include "LibraryUseCaseFixture.h"

#include "Library/UseCases/ArchiveUseCases.h"
#include "Library/UseCases/FolderUseCases.h"

#include <algorithm>

using namespace tavrel;
using namespace tavrel::testing;
using Case = DomainValidationError::Case;

namespace {

// The members hold the folders as they were added and are not refreshed. After a change, read the
// current state from the repository or through storedParent.
class FolderUseCaseTest : public LibraryUseCaseTest {
protected:
    // root > child > grandchild, and a sibling top-level folder.
    Folder root, child, grandchild, sibling;

    void SetUp() override
    {
        // The base set-up has to run first, because addFolder works on the fixture it prepares.
        LibraryUseCaseTest::SetUp();
        root = addFolder(QStringLiteral("Root"));
        child = addFolder(QStringLiteral("Child"), root.id);
        grandchild = addFolder(QStringLiteral("Grandchild"), child.id);
        sibling = addFolder(QStringLiteral("Sibling"));
        resetWrites();
    }

    // Asks the summaries instead of the stored folders, since the store may leave a folder out of
    // them. The test on a stored cycle uses this to find out whether it can run.
    bool libraryChecksSee(const QUuid &id) const
    {
        const QList<Folder> folders = repository->folderSummaries();
        return std::any_of(folders.cbegin(), folders.cend(), [&](const Folder &f) { return f.id == id; });
    }

    // No value can mean two things: the folder is at the top level, or there is no folder with
    // this id. It reads the stored folders, so an archived one is found as well.
    std::optional<QUuid> storedParent(const QUuid &id) const
    {
        for (const Folder &f : repository->storedFolders()) {
            if (f.id == id)
                return f.parentFolderId;
        }
        return std::nullopt;
    }
};

TEST_F(FolderUseCaseTest, CreateChecksNameBeforeParentThenSiblings)
{
    const Folder archived = addFolder(QStringLiteral("Archived"));
    repository->archiveFolder(archived.id, now);

    // "  CHILD " and "Chíld" both meet the existing "Child" under root, because case, accents and
    // outer spaces do not count. The last two rows are accepted, as neither sibling nor the top
    // level has a folder of that name.
    struct Row {
        const char *name;
        std::optional<QUuid> parent;
        std::optional<Case> expected;
    } const rows[] = {
        {" \n", QUuid::createUuid(), Case::emptyFolderName}, // validation before the parent lookup
        {"New", QUuid::createUuid(), Case::folderNotFound},
        {"New", archived.id, Case::folderNotFound},
        {"  CHILD ", root.id, Case::duplicateFolderName},
        {"Chíld", root.id, Case::duplicateFolderName},
        {"Child", sibling.id, std::nullopt}, // another parent
        {"Child", std::nullopt, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Stays without a value when the call throws, so the checks below run only for accepted
        // rows.
        std::optional<Folder> created;
        EXPECT_EQ(caseOf([&] {
                      created = CreateFolderUseCase{repository}.execute(
                          QString::fromUtf8(row.name), QStringLiteral("folder"), DeckAccent::pink, row.parent);
                  }),
                  row.expected);
        if (created) {
            EXPECT_EQ(created->name, QStringLiteral("Child"));
            EXPECT_EQ(created->parentFolderId, row.parent);
            EXPECT_EQ(storedParent(created->id), row.parent);
        }
    }
}

// Updating a folder must not make it its own ancestor, as moving it must not.
TEST_F(FolderUseCaseTest, NoFolderBecomesItsOwnAncestor)
{
    struct Row {
        const char *label;
        QUuid target;
    } const rows[] = {{"itself", root.id}, {"its child", child.id}, {"its grandchild", grandchild.id}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        // An update takes a whole folder and can therefore change the parent too, so it needs the
        // same check as a move. With root placed under grandchild, the way up would run root,
        // grandchild, child, root and never reach the top.
        Folder changed = root;
        changed.parentFolderId = row.target;
        EXPECT_EQ(caseOf([&] { UpdateFolderUseCase{repository}.execute(changed); }), Case::invalidFolderMove);
        EXPECT_EQ(caseOf([&] { (void)MoveFolderUseCase{repository}.execute(root.id, row.target); }),
                  Case::invalidFolderMove);
    }
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_EQ(storedParent(root.id), std::nullopt);

    // A parent that does not exist is not the update's concern; a folder out of sight is not an ancestor.
    Folder orphaned = sibling;
    orphaned.parentFolderId = QUuid::createUuid();
    UpdateFolderUseCase{repository}.execute(orphaned);
    // The stored parent is now an id that belongs to no folder, which shows that the update went
    // through without looking the parent up.
    EXPECT_EQ(storedParent(sibling.id), orphaned.parentFolderId);

    // Going down is fine the other way round, and to the top level always.
    EXPECT_EQ(MoveFolderUseCase{repository}.execute(grandchild.id, root.id).parentFolderId, root.id);
    // No parent stands for the top level, which has no ancestors and so cannot close a circle.
    EXPECT_EQ(MoveFolderUseCase{repository}.execute(child.id, std::nullopt).parentFolderId, std::nullopt);
}

TEST_F(FolderUseCaseTest, MoveToTheCurrentParentWritesNothing)
{
    EXPECT_EQ(MoveFolderUseCase{repository}.execute(child.id, root.id), child);
    // For a top-level folder the current parent is no value, so passing none counts as staying in
    // place as well.
    EXPECT_EQ(MoveFolderUseCase{repository}.execute(sibling.id, std::nullopt), sibling);
    EXPECT_TRUE(writes.isEmpty());

    // Shares its name key with "Grandchild", which makes the move into sibling a duplicate. The
    // record is cleared next because adding this folder was itself a write.
    addFolder(QStringLiteral("grandCHILD"), sibling.id);
    resetWrites();
    EXPECT_EQ(caseOf([&] { (void)MoveFolderUseCase{repository}.execute(grandchild.id, sibling.id); }),
              Case::duplicateFolderName);
    EXPECT_EQ(caseOf([&] { (void)MoveFolderUseCase{repository}.execute(QUuid::createUuid(), sibling.id); }),
              Case::folderNotFound);
    EXPECT_EQ(caseOf([&] { (void)MoveFolderUseCase{repository}.execute(grandchild.id, QUuid::createUuid()); }),
              Case::folderNotFound);
    EXPECT_TRUE(writes.isEmpty());
}

TEST_F(FolderUseCaseTest, UpwardWalkEndsOnAStoredCycle)
{
    // Two folders that name each other as parent, as a bad sync could leave them.
    Folder a = folder(QStringLiteral("A"));
    Folder b = folder(QStringLiteral("B"), a.id);
    // The second folder needs the id of the first, so the link back can be set only now; it has to
    // be in place before either is stored.
    a.parentFolderId = b.id;
    repository->createFolder(a);
    repository->createFolder(b);
    // If the store leaves such folders out of its summaries, they cannot be used as a target and
    // there is no walk to test.
    if (!libraryChecksSee(a.id))
        GTEST_SKIP() << "the store hides folders on a cycle";
    // The way up runs a, b, a and so on without reaching the top level, so the walk has to end by
    // itself. The folder being moved is not on that path, and the move is allowed.
    EXPECT_EQ(MoveFolderUseCase{repository}.execute(sibling.id, a.id).parentFolderId, a.id);
}

TEST_F(FolderUseCaseTest, UpdateAndRenameByID)
{
    const Folder renamed = RenameFolderUseCase{repository}.execute(child.id, QStringLiteral("  Kid "));
    EXPECT_EQ(renamed.name, QStringLiteral("Kid"));
    // Renaming by id leaves the place in the tree alone.
    EXPECT_EQ(renamed.parentFolderId, root.id);

    // "KID" has the same key as the folder's present name "Kid"; the folder must not count as its
    // own duplicate.
    const Folder restyled = UpdateFolderUseCase{repository}.execute(child.id, QStringLiteral("KID"),
                                                                    QStringLiteral("star"), DeckAccent::red);
    EXPECT_EQ(restyled.symbolName, QStringLiteral("star"));
    EXPECT_EQ(restyled.accent, DeckAccent::red);
    // Position 1 is child, the second folder added in SetUp.
    EXPECT_EQ(repository->folderSummaries().at(1).name, QStringLiteral("KID"));

    EXPECT_EQ(caseOf([&] { (void)RenameFolderUseCase{repository}.execute(QUuid::createUuid(), QStringLiteral("X")); }),
              Case::folderNotFound);
    // Both are at the top level, and "róot" equals "Root" once case and accent are ignored.
    EXPECT_EQ(caseOf([&] { (void)RenameFolderUseCase{repository}.execute(sibling.id, QStringLiteral("róot")); }),
              Case::duplicateFolderName);
    // 81 characters are more than a folder name may have.
    EXPECT_EQ(caseOf([&] { (void)RenameFolderUseCase{repository}.execute(sibling.id, QString(81, u'x')); }),
              Case::nameTooLong);
}

TEST_F(FolderUseCaseTest, DeleteOnlyEmptyFolders)
{
    // Gives sibling a deck as its content, while root holds a subfolder. Either kind is enough to
    // refuse the deletion.
    addDeck(QStringLiteral("Deck"), sibling.id);
    EXPECT_EQ(caseOf([&] { DeleteFolderUseCase{repository}.execute(root.id); }), Case::folderNotEmpty);
    EXPECT_EQ(caseOf([&] { DeleteEmptyFolderUseCase{repository}.execute(sibling.id); }), Case::folderNotEmpty);
    EXPECT_EQ(caseOf([&] { DeleteFolderUseCase{repository}.execute(QUuid::createUuid()); }), Case::folderNotFound);

    // Nothing is inside this one, so it goes and 3 of the 4 folders remain. It also leaves child
    // without a subfolder, which the next step needs.
    DeleteFolderUseCase{repository}.execute(grandchild.id);
    EXPECT_EQ(repository->storedFolders().size(), 3);

    // Only archived content inside: the use case lets it through, the store keeps the folder.
    const Deck archived = addDeck(QStringLiteral("Archived"), child.id);
    repository->archiveDeck(archived.id, now);
    // Accepts any exception, because the refusal comes from the store and not from the use case's
    // own check.
    EXPECT_ANY_THROW(DeleteFolderUseCase{repository}.execute(child.id));
    EXPECT_EQ(repository->storedFolders().size(), 3);
}

using ArchiveUseCaseTest = LibraryUseCaseTest;

TEST_F(ArchiveUseCaseTest, ArchiveOnlyWhatIsInSight)
{
    const Folder f = addFolder(QStringLiteral("Biology"));
    const Deck inside = addDeck(QStringLiteral("Cells"), f.id);
    const QDateTime at = instant("2026-02-02T10:00:00Z");
    // Counts how often the use case asks for the time: once for the archiving that works, and not
    // again for the refused second attempt on the same folder.
    int clockReads = 0;
    const ArchiveFolderUseCase archiveFolder(repository, [&] {
        ++clockReads;
        return at;
    });

    archiveFolder.execute(f.id);
    EXPECT_EQ(clockReads, 1);
    EXPECT_EQ(repository->storedFolders().first().archivedAt, at);
    EXPECT_EQ(caseOf([&] { archiveFolder.execute(f.id); }), Case::folderNotFound);
    // The deck itself was not archived. It is out of sight because its folder is, and that is
    // enough for deckNotFound.
    EXPECT_EQ(caseOf([&] { ArchiveDeckUseCase(repository, [&] { return at; }).execute(inside.id); }), Case::deckNotFound);
    EXPECT_EQ(clockReads, 1);

    const QList<ArchivedItem> items = LoadArchiveUseCase{repository}.execute();
    // The folder is the only item; the deck inside it is not listed separately.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().kind, ArchivedItem::Kind::folder);
}

TEST_F(ArchiveUseCaseTest, RestoreTakesAFreeNameAndPurgeRemoves)
{
    const Deck first = addDeck(QStringLiteral("Biology"));
    ArchiveDeckUseCase(repository, [this] { return now; }).execute(first.id);
    // Takes the name while the first deck is archived. It differs only in case, so restoring has
    // to choose another title, and "Biology" comes back as "Biology 2".
    addDeck(QStringLiteral("biology"));

    const ArchivedItem item = LoadArchiveUseCase{repository}.execute().first();
    RestoreArchivedItemUseCase{repository}.execute(item);
    EXPECT_EQ(repository->fetchDeck(first.id)->title, QStringLiteral("Biology 2"));

    const Folder f = addFolder(QStringLiteral("Old"));
    const Deck inside = addDeck(QStringLiteral("Inside"), f.id);
    ArchiveFolderUseCase{repository}.execute(f.id);
    // Biology has been restored, so the folder is the first and only item left. Purging it also
    // removes the deck inside, and the result names both, so a caller can learn of decks that the
    // archive did not list.
    const PurgedContent purged =
        PurgeArchivedItemUseCase{repository}.execute(LoadArchiveUseCase{repository}.execute().first());
    EXPECT_EQ(purged.folderIDs, QList<QUuid>{f.id});
    EXPECT_EQ(purged.deckIDs, QList<QUuid>{inside.id});
    EXPECT_TRUE(LoadArchiveUseCase{repository}.execute().isEmpty());
}

// Not all-or-nothing: the first failing purge stops the loop and is reported.
TEST_F(ArchiveUseCaseTest, EmptyArchiveStopsAtTheFirstFailure)
{
    const Deck a = addDeck(QStringLiteral("A"));
    const Deck b = addDeck(QStringLiteral("B"));
    const Deck c = addDeck(QStringLiteral("C"));
    for (const Deck &d : {a, b, c})
        repository->archiveDeck(d.id, now);
    // All three decks have the same archive time, so the test assumes no order among them. It
    // takes the order from this list and compares by position.
    const QList<ArchivedItem> before = LoadArchiveUseCase{repository}.execute();
    ASSERT_EQ(before.size(), 3);

    failingWrite = QStringLiteral("purgeDeck");
    // The purge of the second item fails. By then the first item is gone, the second is still
    // whole and the third has not been tried, so positions 1 and 2 of the earlier list remain.
    failOnOccurrence = 2;
    EXPECT_THROW(EmptyArchiveUseCase{repository}.execute(), StoreFailure);
    const QList<ArchivedItem> after = LoadArchiveUseCase{repository}.execute();
    EXPECT_EQ(after, (QList<ArchivedItem>{before.at(1), before.at(2)}));

    failingWrite.clear();
    // With the failure switched off, a second run clears the remaining two; a run that stopped
    // halfway can simply be repeated.
    EmptyArchiveUseCase{repository}.execute();
    EXPECT_TRUE(LoadArchiveUseCase{repository}.execute().isEmpty());
    EXPECT_TRUE(repository->storedDecks().isEmpty());
}

} // namespace
