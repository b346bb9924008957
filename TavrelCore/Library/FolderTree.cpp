/*
 * Answers questions about a folder's place in the tree by following parent ids through a hash
 * table. It stores pointers into the list given to the constructor, so that list must outlive the
 * tree and stay unchanged meanwhile. The archive and containment questions all rest on
 * ancestors(), which ends on cycles and missing parents.
 */
#include "Library/FolderTree.h"

#include <QSet>

namespace tavrel {

FolderTree::FolderTree(const QList<Folder> &folders)
{
    m_folders.reserve(folders.size());
    m_positions.reserve(folders.size());
    for (qsizetype i = 0; i < folders.size(); ++i) {
        m_folders.insert(folders[i].id, &folders[i]);
        m_positions.insert(folders[i].id, i);
    }
}

const Folder *FolderTree::folder(const QUuid &folderID) const
{
    return m_folders.value(folderID, nullptr);
}

QList<QUuid> FolderTree::ancestors(const QUuid &folderID) const
{
    QList<QUuid> chain;
    // The start counts as seen, so it is never its own ancestor: with A under B and B under A,
    // ancestors of A is just B.
    QSet<QUuid> seen{folderID};
    const Folder *current = folder(folderID);
    while (current && current->parentFolderId) {
        const QUuid parentID = *current->parentFolderId;
        if (seen.contains(parentID))
            break; // a cycle: everything above has been seen already
        seen.insert(parentID);
        current = folder(parentID);
        if (!current)
            break; // the parent is gone; the walk ends here
        chain.append(parentID);
    }
    return chain;
}

bool FolderTree::isActive(const QUuid &folderID) const
{
    const Folder *start = folder(folderID);
    if (!start || start->isArchived())
        return false;
    return !hasArchivedAncestor(folderID);
}

bool FolderTree::hasArchivedAncestor(const QUuid &folderID) const
{
    for (const QUuid &ancestorID : ancestors(folderID)) {
        // No null check is needed, since ancestors() lists only ids that folder() has found.
        if (folder(ancestorID)->isArchived())
            return true;
    }
    return false;
}

bool FolderTree::isArchiveRoot(const QUuid &folderID) const
{
    const Folder *start = folder(folderID);
    if (!start || !start->isArchived())
        return false;
    for (const QUuid &ancestorID : ancestors(folderID)) {
        if (!folder(ancestorID)->isArchived())
            continue;
        // If the folder is also above its ancestor, both lie on one cycle, and only the earlier in
        // the list stays a root.
        const bool sameCycle = ancestors(ancestorID).contains(folderID);
        if (!sameCycle || m_positions.value(ancestorID) < m_positions.value(folderID))
            return false;
    }
    return true;
}

bool FolderTree::isWithin(const QUuid &folderID, const QUuid &ancestorID) const
{
    return folderID == ancestorID || ancestors(folderID).contains(ancestorID);
}

} // namespace tavrel
