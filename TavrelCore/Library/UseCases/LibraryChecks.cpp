/*
 * Checks folders and decks for the use cases by returning quietly or throwing, and writes nothing.
 * Functions that take a folder list work on the caller's reading, so several checks in one
 * operation judge the same state; those that take a repository read it themselves. Names are
 * compared by their normalizedLibraryName keys, not by their raw text.
 */
#include "Library/UseCases/LibraryChecks.h"

#include "Foundation/DomainValidationError.h"
#include "Foundation/LibraryText.h"
#include "Library/DeckRepository.h"

#include <QHash>

namespace tavrel::libraryChecks {

using Case = DomainValidationError::Case;

std::optional<Folder> findFolder(const QList<Folder> &folders, const QUuid &folderID)
{
    for (const Folder &folder : folders) {
        if (folder.id == folderID)
            return folder;
    }
    return std::nullopt;
}

void requireFolder(const DeckRepository &repository, const std::optional<QUuid> &folderID)
{
    if (folderID && !findFolder(repository.folderSummaries(), *folderID))
        throw DomainValidationError(Case::folderNotFound);
}

// The deck's folderId picks the siblings, so it must already name the folder the deck is meant to
// be in. Skipping its own id lets a deck keep its title.
void requireUniqueDeckTitle(const DeckRepository &repository, const Deck &deck)
{
    const QString key = normalizedLibraryName(deck.title);
    for (const Deck &sibling : repository.fetchDecksInFolder(deck.folderId)) {
        if (sibling.id != deck.id && normalizedLibraryName(sibling.title) == key)
            throw DomainValidationError(Case::duplicateDeckTitle);
    }
}

void requireUniqueFolderName(const QList<Folder> &folders, const Folder &folder)
{
    const QString key = normalizedLibraryName(folder.name);
    for (const Folder &sibling : folders) {
        // Two absent parents are equal, so top-level folders count as siblings of one another.
        if (sibling.id == folder.id || sibling.parentFolderId != folder.parentFolderId)
            continue;
        if (normalizedLibraryName(sibling.name) == key)
            throw DomainValidationError(Case::duplicateFolderName);
    }
}

void requireNotOwnAncestor(const QList<Folder> &folders, const QUuid &folderID, const QUuid &parentID)
{
    QHash<QUuid, std::optional<QUuid>> parents;
    parents.reserve(folders.size());
    for (const Folder &folder : folders)
        parents.insert(folder.id, folder.parentFolderId);
    std::optional<QUuid> current = parentID;
    // With C under B under A, moving A below C visits C, B and then A, and throws. Three folders
    // allow four visits, enough to reach the top of any chain without a cycle.
    for (qsizetype steps = 0; current && steps <= folders.size(); ++steps) {
        if (*current == folderID)
            throw DomainValidationError(Case::invalidFolderMove);
        const auto it = parents.constFind(*current);
        if (it == parents.cend())
            return; // above the top, or a folder out of sight
        current = *it;
    }
}

} // namespace tavrel::libraryChecks
