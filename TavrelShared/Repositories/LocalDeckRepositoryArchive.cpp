/*
 * Lists what is archived in the selected scope and restores or permanently removes it. Listing
 * reads the folder and deck rows once and works out nesting in memory, so contents of an archived
 * folder are counted under it, not listed apart. Changes run as callbacks passed to write, which
 * return false when the row they need is not found. Restoring folders and decks shares one
 * template, with RowKind supplying what differs between them. Purging a folder gathers its whole
 * subtree first, then stages the removals, deletes the rows and reports the ids removed.
 */
#include "Repositories/LocalDeckRepositoryWriter.h"

#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/PendingImports.h"

#include <algorithm>

namespace tavrel {

using namespace persistence;

QList<ArchivedItem> LocalDeckRepository::archivedItems() const
{
    const QString scope = selectedScopeID();
    const auto folders = deckRepoRows<PersistedFolder>(m_context, deckRepoScope(scope), deckRepoByOrder());
    const auto decks = deckRepoRows<PersistedDeck>(m_context, deckRepoScope(scope), deckRepoByOrder());
    QHash<QUuid, std::optional<QUuid>> parents;
    QSet<QUuid> archived;
    for (const auto &row : folders) {
        // If an id occurs twice, the first row in order decides its parent.
        if (!parents.contains(row.id()))
            parents.insert(row.id(), row.parentId());
        // Pending import marks go in this set too, so an archived folder beneath an unpublished
        // import is not listed either.
        if (row.archivedAt())
            archived.insert(row.id());
    }
    // A failed count reads as 0, so one bad read does not lose the whole list.
    const auto cardCount = [&](const QUuid &deckID) -> std::int64_t {
        try {
            return m_context.count(QStringLiteral("PersistedFlashcard"),
                                   deckRepoScope(scope) && deckRepoEquals("deckId", deckID));
        } catch (const store::ObjectStoreError &) {
            return 0;
        }
    };
    QList<ArchivedItem> items;
    for (const auto &row : folders) {
        // An import's top folder is out of sight until it is published, not archived.
        if (!row.archivedAt() || isPendingImportMark(row.archivedAt()))
            continue;
        // Only the topmost archived folder of a branch is listed. With A archived, B inside A and
        // C archived inside B, the walk from C goes B, then A, finds A in the set and skips C.
        bool underArchived = false;
        std::optional<QUuid> current = row.parentId();
        // The bound ends the walk if parent links form a loop. A parent that is not stored ends it
        // too, because value() then gives an empty optional.
        for (int step = 0; step < deckRepoAncestorBound && current; ++step) {
            if (archived.contains(*current)) {
                underArchived = true;
                break;
            }
            current = parents.value(*current);
        }
        if (underArchived)
            continue;
        // The subtree is built from every folder row, so decks count here whether or not they or
        // their subfolders carry an archive mark of their own.
        const QSet<QUuid> subtree = subtreeIDs(row.id(), folders);
        std::int64_t deckCount = 0;
        std::int64_t cards = 0;
        for (const auto &deck : decks) {
            if (deck.folderId() && subtree.contains(*deck.folderId())) {
                ++deckCount;
                cards += cardCount(deck.id());
            }
        }
        items.append(ArchivedItem{row.id(), ArchivedItem::Kind::folder, row.name(), row.symbolName(),
                                  readDeckAccent(row.accentRaw()), *row.archivedAt(), deckCount, cards});
    }
    // Decks inside a hidden folder are left out below, since the totals of the listed folder above
    // them already include them.
    const QSet<QUuid> hidden = hiddenAmong(folders);
    for (const auto &deck : decks) {
        if (!deck.archivedAt() || isPendingImportMark(deck.archivedAt())
            || (deck.folderId() && hidden.contains(*deck.folderId())))
            continue;
        items.append(ArchivedItem{deck.id(), ArchivedItem::Kind::deck, deck.title(), deck.symbolName(),
                                  readDeckAccent(deck.accentRaw()), *deck.archivedAt(), 1, cardCount(deck.id())});
    }
    // Newest archived first. The sort is stable, so at equal times folders stay ahead of decks and
    // each kind keeps its stored order.
    std::stable_sort(items.begin(), items.end(),
                     [](const ArchivedItem &a, const ArchivedItem &b) { return a.archivedAt > b.archivedAt; });
    return items;
}

// Makes passes over the rows until one adds nothing, so rows may come in any order. If C (in B)
// precedes B (in root), the first pass adds B, the second C, and the third ends the loop. Ids
// already held are skipped, so looped parent links still terminate. The root is in the result even
// when no row has its id.
QSet<QUuid> LocalDeckRepository::subtreeIDs(const QUuid &rootID, const std::vector<PersistedFolder> &folders)
{
    QSet<QUuid> subtree{rootID};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto &row : folders) {
            const auto parent = row.parentId();
            if (parent && subtree.contains(*parent) && !subtree.contains(row.id())) {
                subtree.insert(row.id());
                grew = true;
            }
        }
    }
    return subtree;
}

void LocalDeckRepository::archiveFolder(const QUuid &folderID, const QDateTime &at)
{
    write([&](Writer &w) { return w.archive<PersistedFolder>(folderID, at); });
}

void LocalDeckRepository::archiveDeck(const QUuid &deckID, const QDateTime &at)
{
    write([&](Writer &w) { return w.archive<PersistedDeck>(deckID, at); });
}

// A restored folder or deck returns under its parent (a folder's parent folder, a deck's folder) while
// that is stored and not archived, else to the top level; it takes a name apart from the visible
// rows beside it there and goes after the last of them (a folder after the scope's last folder).
template <typename Row>
bool LocalDeckRepository::Writer::restore(const QUuid &id)
{
    using Kind = RowKind<Row>;
    Row row = Kind::row(*this, id);
    if (!row)
        return false;
    // Detaching must come before the sibling query and the order lookup, as both work from the
    // parent the row ends up with.
    if (const auto parentID = Kind::parent(row)) {
        const auto parent = folderRow(*parentID);
        if (!parent || parent.archivedAt())
            Kind::detach(row);
    }
    QList<QString> siblings;
    for (const auto &sibling : deckRepoRows<Row>(
             context, deckRepoScope(scope) && deckRepoOptionalId(Kind::parentProperty, Kind::parent(row)))) {
        // Archived siblings do not reserve their names, and the row itself is excluded so it
        // cannot clash with its own name.
        if (!sibling.archivedAt() && sibling.id() != id)
            siblings.append(Kind::name(sibling));
    }
    Kind::rename(row, uniqueRestoredName(Kind::name(row), siblings));
    row.setArchivedAt(std::nullopt);
    row.setOrder(Kind::nextOrder(*this, row));
    // Staged last, when parent, name, archive mark and order all have their final values.
    Kind::stage(*this, row);
    return true;
}

void LocalDeckRepository::restoreFolder(const QUuid &folderID)
{
    write([&](Writer &w) { return w.restore<PersistedFolder>(folderID); });
}

void LocalDeckRepository::restoreDeck(const QUuid &deckID)
{
    write([&](Writer &w) { return w.restore<PersistedDeck>(deckID); });
}

PurgedContent LocalDeckRepository::purgeFolder(const QUuid &folderID)
{
    PurgedContent purged;
    write([&](Writer &w) {
        const auto folders = deckRepoRows<PersistedFolder>(w.context, deckRepoScope(w.scope), deckRepoByOrder());
        const bool exists = std::any_of(folders.cbegin(), folders.cend(),
                                        [&](const PersistedFolder &row) { return row.id() == folderID; });
        // Leaves before anything is staged, so the caller gets an empty result for an unknown
        // folder.
        if (!exists)
            return false;
        const QSet<QUuid> subtree = subtreeIDs(folderID, folders);
        std::vector<PersistedFolder> collected;
        for (const auto &row : folders) {
            if (subtree.contains(row.id()))
                collected.push_back(row);
        }
        QHash<QUuid, std::optional<QUuid>> parents;
        for (const auto &row : folders) {
            if (!parents.contains(row.id()))
                parents.insert(row.id(), row.parentId());
        }
        // Counts the steps up to the top level, capped so that looped links end. For C in B in A,
        // with A at the top, C has depth 2, B 1 and A 0.
        const auto depth = [&](const QUuid &id) {
            int count = 0;
            for (std::optional<QUuid> current = parents.value(id); current; current = parents.value(*current)) {
                if (count == deckRepoAncestorBound)
                    break;
                ++count;
            }
            return count;
        };
        // Parents come before their children here, and the removals are staged in this order.
        std::stable_sort(collected.begin(), collected.end(), [&](const PersistedFolder &a, const PersistedFolder &b) {
            return depth(a.id()) < depth(b.id());
        });
        std::vector<PersistedDeck> decks;
        for (const auto &deck : deckRepoRows<PersistedDeck>(w.context, deckRepoScope(w.scope), deckRepoByOrder())) {
            if (deck.folderId() && subtree.contains(*deck.folderId()))
                decks.push_back(deck);
        }
        std::vector<StoredContentOutbox::EntityKey> keys;
        for (const auto &row : collected)
            keys.emplace_back(SyncKind::folder, row.id());
        for (const auto &deck : decks)
            keys.emplace_back(SyncKind::deck, deck.id());
        w.withPrefetched(keys, [&] {
            // The purged folder is staged without a parent, while each folder below it names its
            // own.
            for (const auto &row : collected)
                w.stage(SyncKind::folder, row.id(), SyncOp::remove,
                        row.id() == folderID ? std::nullopt : row.parentId());
            for (const auto &deck : decks)
                w.deleteDeckCascade(deck, deck.folderId());
        });
        // Folder rows go only after every removal is staged and the decks inside are deleted.
        for (const auto &row : collected)
            w.context.remove(row.record());
        // Reported deepest first; folders of equal depth keep their order.
        std::vector<PersistedFolder> deepestFirst = collected;
        std::stable_sort(deepestFirst.begin(), deepestFirst.end(),
                         [&](const PersistedFolder &a, const PersistedFolder &b) { return depth(a.id()) > depth(b.id()); });
        for (const auto &row : deepestFirst)
            purged.folderIDs.append(row.id());
        for (const auto &deck : decks)
            purged.deckIDs.append(deck.id());
        return true;
    });
    return purged;
}

PurgedContent LocalDeckRepository::purgeDeck(const QUuid &deckID)
{
    PurgedContent purged;
    write([&](Writer &w) {
        const auto row = w.deckRow(deckID);
        // A deck that is not found leaves the result empty.
        if (!row)
            return false;
        w.deleteDeckCascade(row, std::nullopt);
        purged.deckIDs.append(deckID);
        return true;
    });
    return purged;
}

} // namespace tavrel
