#pragma once

// The checks the library use cases share. Each raises its DomainValidationError
// case before anything is written; the reads see active content only, so an
// archived folder or deck is neither a duplicate nor an existing parent.

#include "Library/LibraryEntities.h"

#include <QList>
#include <QUuid>

#include <optional>

namespace tavrel {

class DeckRepository;

namespace libraryChecks {

// folderNotFound unless the id is absent or names an active folder.
void requireFolder(const DeckRepository &repository, const std::optional<QUuid> &folderID);
// duplicateDeckTitle when another active deck of the deck's folder has the same name key.
void requireUniqueDeckTitle(const DeckRepository &repository, const Deck &deck);
// duplicateFolderName when another active folder on the same parent has the same name key.
void requireUniqueFolderName(const QList<Folder> &folders, const Folder &folder);
// invalidFolderMove when the parent is the folder itself or lies below it. The
// walk follows stored parent links and ends after as many steps as there are
// folders, so a cycle elsewhere in stored data cannot hold it.
void requireNotOwnAncestor(const QList<Folder> &folders, const QUuid &folderID, const QUuid &parentID);
// The folder with that id, if active.
[[nodiscard]] std::optional<Folder> findFolder(const QList<Folder> &folders, const QUuid &folderID);

} // namespace libraryChecks
} // namespace tavrel
