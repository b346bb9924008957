#pragma once

// Loading, creating, changing, moving and deleting folders. Names are trimmed
// before any test; a folder can never become its own ancestor.

#include "Library/DeckRepository.h"
#include "Library/LibraryEntities.h"

#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace tavrel {

struct LoadFoldersUseCase {
    std::shared_ptr<DeckRepository> deckRepository;

    explicit LoadFoldersUseCase(std::shared_ptr<DeckRepository> deckRepository)
        : deckRepository(std::move(deckRepository))
    {
    }

    [[nodiscard]] FolderLibrarySnapshot execute(bool includingCards) const;
};

struct CreateFolderUseCase {
    std::shared_ptr<DeckRepository> deckRepository;

    explicit CreateFolderUseCase(std::shared_ptr<DeckRepository> deckRepository)
        : deckRepository(std::move(deckRepository))
    {
    }

    // A new folder with a fresh id and no decks.
    Folder execute(const QString &name, const QString &symbolName, DeckAccent accent,
                   const std::optional<QUuid> &parentFolderId) const;
    void execute(const Folder &folder) const;
};

struct UpdateFolderUseCase {
    std::shared_ptr<DeckRepository> deckRepository;

    explicit UpdateFolderUseCase(std::shared_ptr<DeckRepository> deckRepository)
        : deckRepository(std::move(deckRepository))
    {
    }

    // Writes the folder as given. The parent need not exist, but a new parent
    // that is the folder itself or lies below it raises invalidFolderMove.
    void execute(const Folder &folder) const;
    // The stored folder with a new name (and symbol and accent); returns it as saved.
    Folder execute(const QUuid &id, const QString &name) const;
    Folder execute(const QUuid &id, const QString &name, const QString &symbolName, DeckAccent accent) const;
};

struct RenameFolderUseCase {
    std::shared_ptr<DeckRepository> deckRepository;

    explicit RenameFolderUseCase(std::shared_ptr<DeckRepository> deckRepository)
        : deckRepository(std::move(deckRepository))
    {
    }

    Folder execute(const QUuid &id, const QString &name) const;
};

struct MoveFolderUseCase {
    std::shared_ptr<DeckRepository> deckRepository;

    explicit MoveFolderUseCase(std::shared_ptr<DeckRepository> deckRepository)
        : deckRepository(std::move(deckRepository))
    {
    }

    // Moves the folder under the parent (absent: the top level). Moving it to
    // where it already is returns it unchanged without writing.
    Folder execute(const QUuid &id, const std::optional<QUuid> &toParent) const;
};

// Deletes an empty folder: folderNotFound, folderNotEmpty when it holds an
// active deck or sub-folder.
struct DeleteFolderUseCase {
    std::shared_ptr<DeckRepository> deckRepository;

    explicit DeleteFolderUseCase(std::shared_ptr<DeckRepository> deckRepository)
        : deckRepository(std::move(deckRepository))
    {
    }

    void execute(const QUuid &id) const;
};

// The same operation under the name the empty-folder action uses.
using DeleteEmptyFolderUseCase = DeleteFolderUseCase;

} // namespace tavrel
