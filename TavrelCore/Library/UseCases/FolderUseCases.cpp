/*
 * Each change to a folder reads the current folder list, tests the wanted folder against it and
 * writes only when the tests have passed. The tests for existence, sibling names and cycles come
 * from libraryChecks and report by throwing DomainValidationError, so a refused change never
 * reaches the write. Renaming runs through the update use case, which starts from the stored
 * folder and replaces just the given fields. No list is kept between calls.
 */
#include "Library/UseCases/FolderUseCases.h"

#include "Foundation/DomainValidationError.h"
#include "Foundation/LibraryText.h"
#include "Library/UseCases/LibraryChecks.h"

namespace tavrel {

using Case = DomainValidationError::Case;

namespace {

// Hands back a copy of the list's entry, so callers can edit it while the list still shows the
// stored state for later tests.
Folder requireFolder(const QList<Folder> &folders, const QUuid &id)
{
    std::optional<Folder> folder = libraryChecks::findFolder(folders, id);
    if (!folder)
        throw DomainValidationError(Case::folderNotFound);
    return std::move(*folder);
}

// Prepares the folder to save but does not write it; the caller must. Starting from the stored
// folder keeps its parent and its other fields.
Folder renamed(const DeckRepository &repository, const QUuid &id, const QString &name,
               const std::optional<std::pair<QString, DeckAccent>> &appearance)
{
    const QList<Folder> folders = repository.folderSummaries();
    Folder folder = requireFolder(folders, id);
    folder.name = trimmedLibraryText(name);
    // Symbol and accent come as one pair, so either both are replaced or both stay as stored.
    if (appearance) {
        folder.symbolName = appearance->first;
        folder.accent = appearance->second;
    }
    folder.validate();
    libraryChecks::requireUniqueFolderName(folders, folder);
    return folder;
}

} // namespace

FolderLibrarySnapshot LoadFoldersUseCase::execute(bool includingCards) const
{
    return deckRepository->folderLibrarySnapshot(includingCards);
}

Folder CreateFolderUseCase::execute(const QString &name, const QString &symbolName, DeckAccent accent,
                                    const std::optional<QUuid> &parentFolderId) const
{
    Folder folder;
    folder.id = QUuid::createUuid();
    folder.parentFolderId = parentFolderId;
    folder.name = name;
    folder.symbolName = symbolName;
    folder.accent = accent;
    execute(folder);
    // The other overload trimmed only its own copy. The trim is repeated so the returned folder
    // carries the name as it was saved.
    folder.name = trimmedLibraryText(folder.name);
    return folder;
}

void CreateFolderUseCase::execute(const Folder &folder) const
{
    Folder checked = folder;
    // Trimming comes first so that validation and the duplicate test judge the same text that gets
    // stored.
    checked.name = trimmedLibraryText(checked.name);
    checked.validate();
    const QList<Folder> folders = deckRepository->folderSummaries();
    // A folder without a parent belongs to the top level and needs no lookup.
    if (checked.parentFolderId && !libraryChecks::findFolder(folders, *checked.parentFolderId))
        throw DomainValidationError(Case::folderNotFound);
    libraryChecks::requireUniqueFolderName(folders, checked);
    deckRepository->createFolder(checked);
}

void UpdateFolderUseCase::execute(const Folder &folder) const
{
    Folder checked = folder;
    checked.name = trimmedLibraryText(checked.name);
    checked.validate();
    const QList<Folder> folders = deckRepository->folderSummaries();
    if (checked.parentFolderId) {
        // Only a changed parent is tested, so a folder caught in a cycle that
        // stored data already holds can still be renamed.
        const std::optional<Folder> stored = libraryChecks::findFolder(folders, checked.id);
        // With B stored under A, saving A with parent B runs the walk and throws, while saving B
        // with its parent A unchanged skips it. A folder missing from the list has no stored
        // parent to compare with, so it is tested too.
        if (!stored || stored->parentFolderId != checked.parentFolderId)
            libraryChecks::requireNotOwnAncestor(folders, checked.id, *checked.parentFolderId);
    }
    libraryChecks::requireUniqueFolderName(folders, checked);
    deckRepository->updateFolder(checked);
}

Folder UpdateFolderUseCase::execute(const QUuid &id, const QString &name) const
{
    Folder folder = renamed(*deckRepository, id, name, std::nullopt);
    deckRepository->updateFolder(folder);
    return folder;
}

Folder UpdateFolderUseCase::execute(const QUuid &id, const QString &name, const QString &symbolName,
                                    DeckAccent accent) const
{
    Folder folder = renamed(*deckRepository, id, name, std::pair{symbolName, accent});
    deckRepository->updateFolder(folder);
    return folder;
}

Folder RenameFolderUseCase::execute(const QUuid &id, const QString &name) const
{
    return UpdateFolderUseCase{deckRepository}.execute(id, name);
}

Folder MoveFolderUseCase::execute(const QUuid &id, const std::optional<QUuid> &toParent) const
{
    const QList<Folder> folders = deckRepository->folderSummaries();
    Folder folder = requireFolder(folders, id);
    if (toParent) {
        // Tested separately because the ancestor walk below accepts a parent it cannot find in the
        // list.
        if (!libraryChecks::findFolder(folders, *toParent))
            throw DomainValidationError(Case::folderNotFound);
        libraryChecks::requireNotOwnAncestor(folders, id, *toParent);
    }
    // Two absent parents compare equal, so a top-level folder moved to the top level also ends
    // here. The tests above have run by then, so a parent missing from the list raises
    // folderNotFound even when it is the stored one.
    if (folder.parentFolderId == toParent)
        return folder;
    folder.parentFolderId = toParent;
    folder.name = trimmedLibraryText(folder.name);
    folder.validate();
    // The new parent is already set, so the name is compared with the folders at the destination,
    // not with those being left.
    libraryChecks::requireUniqueFolderName(folders, folder);
    deckRepository->updateFolder(folder);
    return folder;
}

void DeleteFolderUseCase::execute(const QUuid &id) const
{
    // The returned folder is not needed; the call is made for its folderNotFound. Without it an
    // unknown id would go on to the emptiness test.
    requireFolder(deckRepository->folderSummaries(), id);
    if (!deckRepository->fetchDecksInFolder(id).isEmpty() || !deckRepository->fetchFoldersInParent(id).isEmpty())
        throw DomainValidationError(Case::folderNotEmpty);
    deckRepository->deleteFolder(id);
}

} // namespace tavrel
