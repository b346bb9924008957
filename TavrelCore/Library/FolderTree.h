#pragma once

// Walks up the folder tree. Parents can form a cycle (sync or import may bring
// one in), so every walk remembers where it has been and stops on a repeat.

#include "Library/LibraryEntities.h"

#include <QHash>
#include <QList>
#include <QUuid>

#include <optional>

namespace tavrel {

class FolderTree {
public:
    explicit FolderTree(const QList<Folder> &folders);

    [[nodiscard]] bool contains(const QUuid &folderID) const { return m_folders.contains(folderID); }
    [[nodiscard]] const Folder *folder(const QUuid &folderID) const;

    // The folders above the given one, nearest first; stops at a missing
    // parent or at the first folder met twice.
    [[nodiscard]] QList<QUuid> ancestors(const QUuid &folderID) const;

    // Neither the folder nor any folder above it is archived. An unknown id is not active.
    [[nodiscard]] bool isActive(const QUuid &folderID) const;
    // Some folder strictly above it is archived.
    [[nodiscard]] bool hasArchivedAncestor(const QUuid &folderID) const;
    // An archived folder that no other archived folder contains: its archive row
    // stands for the whole subtree. Of archived folders on one parent cycle (each
    // above the other) the first in stored order is the root, so the cycle still
    // has exactly one row.
    [[nodiscard]] bool isArchiveRoot(const QUuid &folderID) const;
    // The folder is ancestorID itself or lies below it.
    [[nodiscard]] bool isWithin(const QUuid &folderID, const QUuid &ancestorID) const;

private:
    QHash<QUuid, const Folder *> m_folders;
    QHash<QUuid, qsizetype> m_positions;
};

} // namespace tavrel
