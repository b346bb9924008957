/*
 * Moves folders and decks into the archive, back out of it, or out of the library for good. The
 * two archiving calls look the id up first and throw before anything is written; restoring and
 * purging go straight to the repository, choosing the deck or folder call by the item's kind.
 */
#include "Library/UseCases/ArchiveUseCases.h"

#include "Foundation/DomainValidationError.h"
#include "Library/DeckRepository.h"
#include "Library/UseCases/LibraryChecks.h"

namespace tavrel {

void ArchiveFolderUseCase::execute(const QUuid &id) const
{
    if (!libraryChecks::findFolder(deckRepository->folderSummaries(), id))
        throw DomainValidationError(DomainValidationError::Case::folderNotFound);
    // The clock is read after the check, so a refused request never calls it.
    deckRepository->archiveFolder(id, now());
}

void ArchiveDeckUseCase::execute(const QUuid &id) const
{
    if (!deckRepository->deckSummary(id))
        throw DomainValidationError(DomainValidationError::Case::deckNotFound);
    deckRepository->archiveDeck(id, now());
}

QList<ArchivedItem> LoadArchiveUseCase::execute() const
{
    return deckRepository->archivedItems();
}

void RestoreArchivedItemUseCase::execute(const ArchivedItem &item) const
{
    if (item.kind == ArchivedItem::Kind::deck)
        deckRepository->restoreDeck(item.id);
    else
        deckRepository->restoreFolder(item.id);
}

PurgedContent PurgeArchivedItemUseCase::execute(const ArchivedItem &item) const
{
    if (item.kind == ArchivedItem::Kind::deck)
        return deckRepository->purgeDeck(item.id);
    return deckRepository->purgeFolder(item.id);
}

void EmptyArchiveUseCase::execute() const
{
    const PurgeArchivedItemUseCase purge(deckRepository);
    // The list is asked for once, before the first purge. The ids each purge reports are dropped
    // here.
    for (const ArchivedItem &item : deckRepository->archivedItems())
        purge.execute(item);
}

} // namespace tavrel
