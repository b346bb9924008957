#pragma once

// The archive: folders and decks go active -> archived -> active again
// (restore) or gone (purge, empty archive).

#include "Library/LibraryRecords.h"

#include <QDateTime>
#include <QList>
#include <QUuid>

#include <functional>
#include <memory>

namespace tavrel {

class DeckRepository;

using NowProvider = std::function<QDateTime()>;

[[nodiscard]] inline NowProvider systemNow()
{
    return [] { return QDateTime::currentDateTimeUtc(); };
}

struct ArchiveFolderUseCase {
    std::shared_ptr<DeckRepository> deckRepository;
    NowProvider now;

    explicit ArchiveFolderUseCase(std::shared_ptr<DeckRepository> deckRepository, NowProvider now = systemNow())
        : deckRepository(std::move(deckRepository)), now(std::move(now))
    {
    }

    // folderNotFound for an unknown or already archived folder.
    void execute(const QUuid &id) const;
};

struct ArchiveDeckUseCase {
    std::shared_ptr<DeckRepository> deckRepository;
    NowProvider now;

    explicit ArchiveDeckUseCase(std::shared_ptr<DeckRepository> deckRepository, NowProvider now = systemNow())
        : deckRepository(std::move(deckRepository)), now(std::move(now))
    {
    }

    // deckNotFound for an unknown deck or one already out of sight.
    void execute(const QUuid &id) const;
};

struct LoadArchiveUseCase {
    std::shared_ptr<DeckRepository> deckRepository;

    explicit LoadArchiveUseCase(std::shared_ptr<DeckRepository> deckRepository)
        : deckRepository(std::move(deckRepository))
    {
    }

    [[nodiscard]] QList<ArchivedItem> execute() const;
};

struct RestoreArchivedItemUseCase {
    std::shared_ptr<DeckRepository> deckRepository;

    explicit RestoreArchivedItemUseCase(std::shared_ptr<DeckRepository> deckRepository)
        : deckRepository(std::move(deckRepository))
    {
    }

    void execute(const ArchivedItem &item) const;
};

struct PurgeArchivedItemUseCase {
    std::shared_ptr<DeckRepository> deckRepository;

    explicit PurgeArchivedItemUseCase(std::shared_ptr<DeckRepository> deckRepository)
        : deckRepository(std::move(deckRepository))
    {
    }

    PurgedContent execute(const ArchivedItem &item) const;
};

// Purges every archived item in archive order. Not all-or-nothing: the first
// failing purge stops the loop and is passed on; the items before it stay purged.
struct EmptyArchiveUseCase {
    std::shared_ptr<DeckRepository> deckRepository;

    explicit EmptyArchiveUseCase(std::shared_ptr<DeckRepository> deckRepository)
        : deckRepository(std::move(deckRepository))
    {
    }

    void execute() const;
};

} // namespace tavrel
