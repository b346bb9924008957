/*
 * Checks the directory that offers a library's folders and decks as link targets, each an id with
 * a name. LinkTargetLibrary hands out its lists unfiltered, so in the first test the filtering and
 * sorting must be the directory's own work; the second test runs on the in-memory repository and
 * changes it between calls. In both, the directory is built while the library is still empty, so a
 * list cached at construction would fail.
 */
#include "Notes/StudyNoteLinkDirectory.h"

#include "Library/InMemoryDeckRepository.h"
#include "Library/LibraryFixtures.h"
#include "ReadOnlyDeckRepository.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

// A library that returns exactly what it is given, archived items included.
class LinkTargetLibrary final : public testing::ReadOnlyDeckRepository {
public:
    // Public and changeable, because the test fills them through its own shared pointer after the
    // directory has been built.
    QList<Folder> folders;
    QList<Deck> decks;

    QList<Folder> fetchFolders() const override { return folders; }
    // The parent is ignored, as is the folder in fetchDecksInFolder, so the outcome does not
    // depend on which of the list methods the directory calls.
    QList<Folder> fetchFoldersInParent(const std::optional<QUuid> &) const override { return folders; }
    QList<Deck> fetchDecks() const override { return decks; }
    QList<Deck> fetchDecksInFolder(const std::optional<QUuid> &) const override { return decks; }
    // Finds nothing even for a deck that is in the list, so the targets have to come from the list
    // methods.
    std::optional<Deck> fetchDeck(const QUuid &) const override { return std::nullopt; }
    QList<Deck> fetchRecentDecks(qsizetype) const override { return decks; }
};

// Keeps order and duplicates, so sorting and equal names show up in the comparison.
QStringList targetNames(const QList<StudyNoteLinkTarget> &targets)
{
    QStringList names;
    for (const StudyNoteLinkTarget &target : targets)
        names.append(target.name);
    return names;
}

TEST(StudyNoteLinkDirectoryTest, ActiveFoldersAndDecksSortedByNameAsAFileBrowserDoes)
{
    auto library = std::make_shared<LinkTargetLibrary>();
    const DeckBackedStudyNoteLinkDirectory directory(library);
    EXPECT_TRUE(directory.folderTargets().isEmpty());
    EXPECT_TRUE(directory.deckTargets().isEmpty());

    // Comparing character by character would put "a 10" before "a 2"; the expected order reads the
    // digits as numbers, 2 before 10.
    for (const char *name : {"b", "A", "a 10", "a 2"})
        library->folders.append(testing::folder(QString::fromLatin1(name)));
    Folder archivedFolder = testing::folder(QStringLiteral("Archived"));
    archivedFolder.archivedAt = testing::instant("2026-03-01T00:00:00Z");
    library->folders.append(archivedFolder);

    // Equal titles keep the repository's order; a deck named like a folder stays in its own list.
    const Deck firstTwin = testing::deck(QStringLiteral("Twin"));
    const Deck secondTwin = testing::deck(QStringLiteral("Twin"));
    Deck archivedDeck = testing::deck(QStringLiteral("Also archived"));
    archivedDeck.archivedAt = testing::instant("2026-03-01T00:00:00Z");
    // The second twin stands ahead of the first, so the ids checked below show that the sort
    // leaves equal names in list order.
    library->decks = {secondTwin, testing::deck(QStringLiteral("b")),       archivedDeck,
                      firstTwin,  testing::deck(QStringLiteral("Deck 10")), testing::deck(QStringLiteral("Deck 2"))};

    const QList<StudyNoteLinkTarget> folders = directory.folderTargets();
    EXPECT_EQ(targetNames(folders), (QStringList{"A", "a 2", "a 10", "b"}));
    // Index 1 because "A" was added second, after "b"; the target must carry that folder's own id.
    EXPECT_EQ(folders.front(), (StudyNoteLinkTarget{library->folders[1].id, QStringLiteral("A")}));

    const QList<StudyNoteLinkTarget> decks = directory.deckTargets();
    // Case is ignored: by character codes the lower-case "b" would come last, behind "Twin".
    EXPECT_EQ(targetNames(decks), (QStringList{"b", "Deck 2", "Deck 10", "Twin", "Twin"}));
    EXPECT_EQ(decks[3].id, secondTwin.id);
    EXPECT_EQ(decks[4].id, firstTwin.id);

    EXPECT_TRUE(EmptyStudyNoteLinkDirectory().folderTargets().isEmpty());
    EXPECT_TRUE(EmptyStudyNoteLinkDirectory().deckTargets().isEmpty());
}

TEST(StudyNoteLinkDirectoryTest, ReadsTheLibraryAgainOnEveryCall)
{
    auto repository = std::make_shared<InMemoryDeckRepository>();
    const DeckBackedStudyNoteLinkDirectory directory(repository);
    const Folder biology = testing::folder(QStringLiteral("Biology"));
    repository->createFolder(biology);
    repository->createDeck(testing::deck(QStringLiteral("Cells"), biology.id));
    EXPECT_EQ(targetNames(directory.folderTargets()), QStringList{"Biology"});
    EXPECT_EQ(targetNames(directory.deckTargets()), QStringList{"Cells"});

    // Only the folder is archived here; the deck itself gets no archive date.
    repository->archiveFolder(biology.id, testing::instant("2026-03-01T00:00:00Z"));
    EXPECT_TRUE(directory.folderTargets().isEmpty());
    EXPECT_TRUE(directory.deckTargets().isEmpty()); // the live library leaves out a deck in an archived folder
}

} // namespace
} // namespace tavrel
