/*
 * Turns one library page into list rows in two steps. `refreshTiles` reads the folders and decks
 * of the page from the view model into two lists of finished tile records, and `groupedRows` cuts
 * each list into runs of at most `m_columns`, folders first. A row stores only its section and a
 * range of positions, so it is meaningful only with the lists it was cut from; whenever the tiles
 * or the column count change, the rows are made again inside a model reset.
 */
#include "Library/LibraryTileRows.h"

#include "Foundation/SentenceText.h"
#include "Library/LibraryBrowserState.h"
#include "Library/LibraryEntities.h"
#include "ViewModels/Library/FoldersViewModel.h"
#include "ViewModels/Library/LibraryTreeRecords.h"

#include <algorithm>
#include <utility>

namespace tavrel {

LibraryTileRecord LibraryTileRecord::ofFolder(const Folder &folder)
{
    LibraryTileRecord tile;
    tile.id = libraryRecordID(folder.id);
    tile.isFolder = true;
    tile.title = folder.name;
    tile.countLine =
        countedNoun(folder.deckCount(), QStringLiteral("deck")) + QStringLiteral(" · ") + countedNoun(folder.cardCount(), QStringLiteral("card"));
    tile.symbolName = folder.symbolName;
    tile.accent = rawValue(folder.accent);
    tile.mastery = folder.progress();
    // The text is made from the stored fraction, so the two cannot disagree.
    tile.masteryText = LibraryBrowserState::masteryPercent(tile.mastery);
    return tile;
}

LibraryTileRecord LibraryTileRecord::ofDeck(const Deck &deck)
{
    // One reading of the figures: without stored ones each would count the deck's cards again.
    const DeckStats stats = deck.stats();
    LibraryTileRecord tile;
    tile.id = libraryRecordID(deck.id);
    tile.isFolder = false;
    tile.title = deck.title;
    tile.countLine = LibraryTileRows::tr("%1 due · %2").arg(stats.dueCount).arg(countedNoun(stats.cardCount, QStringLiteral("card")));
    tile.symbolName = deck.symbolName;
    tile.accent = rawValue(deck.accent);
    // An empty deck would divide zero by zero, so it counts as 0. Otherwise 5 mastered of 40 cards
    // give 0.125, shown as "13%".
    tile.mastery = stats.cardCount < 1 ? 0.0 : double(stats.masteredCount) / double(stats.cardCount);
    tile.masteryText = LibraryBrowserState::masteryPercent(tile.mastery);
    return tile;
}

LibraryTileRows::LibraryTileRows(QObject *parent) : QAbstractListModel(parent) {}

QObject *LibraryTileRows::foldersObject() const
{
    return m_folders;
}

void LibraryTileRows::setFoldersObject(QObject *folders)
{
    setFolders(qobject_cast<FoldersViewModel *>(folders));
}

void LibraryTileRows::setFolders(FoldersViewModel *folders)
{
    if (folders == m_folders)
        return;
    // Otherwise snapshots of the previous view model would go on refreshing this page. On the
    // first call the handle is empty and disconnecting it does nothing.
    disconnect(m_snapshotConnection);
    m_folders = folders;
    if (m_folders)
        m_snapshotConnection =
            connect(m_folders, &FoldersViewModel::snapshotChanged, this, &LibraryTileRows::refreshTiles);
    emit foldersChanged();
    // The new view model may already hold a snapshot, so the tiles are read now and not at its
    // next signal. With no view model this empties the page.
    refreshTiles();
}

void LibraryTileRows::setFolderId(const QString &folderId)
{
    if (folderId == m_folderId)
        return;
    m_folderId = folderId;
    emit folderIdChanged();
    refreshTiles();
}

void LibraryTileRows::setColumns(int columns)
{
    // The count is the step of the loop in `groupedRows`, which would never end at zero. Clamping
    // before the comparison also means that 0 or -2 on a one-column list changes nothing and emits
    // nothing.
    columns = std::max(1, columns);
    if (columns == m_columns)
        return;
    m_columns = columns;
    emit columnsChanged();
    // The tiles stay the same, so only the rows are cut again and `tilesChanged` is not emitted.
    regroupRows();
}

void LibraryTileRows::refreshTiles()
{
    // The new tiles are collected apart from the stored ones so that the two can be compared
    // before anything is replaced.
    QList<LibraryTileRecord> folderTiles;
    QList<LibraryTileRecord> deckTiles;
    const auto addFolders = [&folderTiles](const QList<Folder> &folders) {
        folderTiles.reserve(folders.size());
        for (const Folder &folder : folders)
            folderTiles.append(LibraryTileRecord::ofFolder(folder));
    };
    const auto addDecks = [&deckTiles](const QList<Deck> &decks) {
        deckTiles.reserve(decks.size());
        for (const Deck &deck : decks)
            deckTiles.append(LibraryTileRecord::ofDeck(deck));
    };
    if (m_folders && m_folderId.isEmpty()) {
        addFolders(m_folders->rootFolders());
        addDecks(m_folders->unfiledDecks());
    } else if (m_folders) {
        const std::optional<QUuid> id = libraryRecordUUID(m_folderId);
        const std::optional<Folder> folder = id ? m_folders->folder(*id) : std::nullopt;
        // When the folder is not found both lists stay empty, so a page whose folder has left the
        // snapshot loses its rows.
        if (folder) {
            addFolders(m_folders->childFolders(folder->id));
            addDecks(folder->decks);
        }
    }
    // A snapshot that leaves this page as it was (an edit elsewhere) keeps its rows and their tiles.
    if (folderTiles == m_folderTiles && deckTiles == m_deckTiles)
        return;
    m_folderTiles = std::move(folderTiles);
    m_deckTiles = std::move(deckTiles);
    beginResetModel();
    // `groupedRows` reads the member lists, so the new tiles must be stored before this call.
    m_rows = groupedRows();
    endResetModel();
    // Sent after the reset, so a handler that reads the tile counts finds rows that match them.
    emit tilesChanged();
}

void LibraryTileRows::regroupRows()
{
    QList<Row> rows = groupedRows();
    // Rows carry no identity of their own: a new grouping is a new list.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

QList<LibraryTileRows::Row> LibraryTileRows::groupedRows() const
{
    QList<Row> rows;
    const auto addSection = [this, &rows](bool isFolderSection, qsizetype tiles) {
        // Seven tiles in three columns give rows starting at 0, 3 and 6 with 3, 3 and 1 tiles; the
        // last is marked because 6 + 3 reaches 7. Six tiles end with the row at 3, with no empty
        // row after it. A section without tiles adds no row at all, and so no heading.
        for (qsizetype first = 0; first < tiles; first += m_columns)
            rows.append({isFolderSection, first, std::min<qsizetype>(m_columns, tiles - first), first + m_columns >= tiles});
    };
    addSection(true, m_folderTiles.size());
    addSection(false, m_deckTiles.size());
    return rows;
}

int LibraryTileRows::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children, so a valid parent reports none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant LibraryTileRows::data(const QModelIndex &index, int role) const
{
    // Rejects a row past the end or an index of another model before `at` is reached.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case sectionRole:
        return row.isFolderSection ? QStringLiteral("folders") : QStringLiteral("decks");
    case isFolderSectionRole:
        return row.isFolderSection;
    case tilesRole: {
        // `first` counts within the row's own section, so the list must be chosen by the section
        // first.
        const QList<LibraryTileRecord> &tiles = row.isFolderSection ? m_folderTiles : m_deckTiles;
        QVariantList values;
        values.reserve(row.count);
        for (qsizetype i = row.first; i < row.first + row.count; ++i)
            values.append(QVariant::fromValue(tiles.at(i)));
        return values;
    }
    case isLastRowRole:
        return row.isLast;
    default:
        return {};
    }
}

QHash<int, QByteArray> LibraryTileRows::roleNames() const
{
    // Delegates bind to these names, so a change here must be made in the QML that uses them too.
    return {{sectionRole, "section"},
            {isFolderSectionRole, "isFolderSection"},
            {tilesRole, "tiles"},
            {isLastRowRole, "isLastRow"}};
}

} // namespace tavrel
