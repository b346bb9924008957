/*
 * Matches a typed query against the names in a folder view model's snapshot and hands QML the hits
 * as plain maps. A new query or folder source, or a snapshotChanged signal, ends in recompute,
 * which runs the free search function and swaps the cached list when the outcome differs. Opening
 * a hit goes the other way: the index is looked up in that cached list, the query is cleared and a
 * signal carries the identifier out.
 */
#include "Home/HomeLibrarySearch.h"

#include "Foundation/Uuid.h"
#include "Library/DeckRepository.h"
#include "ViewModels/Library/FoldersViewModel.h"

#include <algorithm>

namespace tavrel {

namespace {

LibrarySearchResult homeSearchFolderHit(const Folder &folder)
{
    return {folder.id, folder.name, folder.symbolName, folder.accent, QStringLiteral("Folder"),
            {LibrarySearchResult::TargetKind::folder, folder.id}};
}

LibrarySearchResult homeSearchDeckHit(const Deck &deck)
{
    return {deck.id, deck.title, deck.symbolName, deck.accent, QStringLiteral("Deck"),
            {LibrarySearchResult::TargetKind::deck, deck.id}};
}

// Hits with equal names keep the order the snapshot gave them, because the sort is stable, so the
// list does not shuffle between recomputations.
void homeSearchSortByName(QList<LibrarySearchResult> &hits)
{
    std::stable_sort(hits.begin(), hits.end(), [](const LibrarySearchResult &a, const LibrarySearchResult &b) {
        return librarySearchNameLess(a.name, b.name);
    });
}

} // namespace

bool librarySearchNameLess(const QString &a, const QString &b)
{
    // UTF-16 units order surrogate pairs below U+E000...U+FFFF; scalar values do not.
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    // Composition makes both spellings of an accented letter equal: "e" followed by U+0301 becomes
    // the single U+00E9 before the comparison.
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.cbegin(), left.cend(), right.cbegin(), right.cend());
}

QList<LibrarySearchResult> librarySearchResults(const FolderLibrarySnapshot &snapshot, const QString &query)
{
    const QString needle = query.trimmed();
    if (needle.isEmpty())
        return {};
    const auto matches = [&needle](const QString &name) { return name.contains(needle, Qt::CaseInsensitive); };

    QList<LibrarySearchResult> folders;
    QList<LibrarySearchResult> decks;
    for (const Folder &folder : snapshot.folders) {
        if (matches(folder.name))
            folders.append(homeSearchFolderHit(folder));
        // Decks are tested whether or not their folder matched, so a deck can be found through its
        // own title alone.
        for (const Deck &deck : folder.decks)
            if (matches(deck.title))
                decks.append(homeSearchDeckHit(deck));
    }
    for (const Deck &deck : snapshot.unfiledDecks)
        if (matches(deck.title))
            decks.append(homeSearchDeckHit(deck));

    homeSearchSortByName(folders);
    homeSearchSortByName(decks);
    QList<LibrarySearchResult> results = folders.first(std::min(folders.size(), librarySearchResultLimit));
    // Decks get the places that folders leave free. With 6 matching folders and 5 matching decks,
    // room is 2 and two decks are shown; with 8 or more folders, room is 0 and no deck appears.
    const qsizetype room = librarySearchResultLimit - results.size();
    results.append(decks.first(std::min(decks.size(), room)));
    return results;
}

HomeLibrarySearch::HomeLibrarySearch(QObject *parent)
    : QObject(parent)
{
}

QObject *HomeLibrarySearch::foldersObject() const
{
    return m_folders.data();
}

void HomeLibrarySearch::setFoldersObject(QObject *folders)
{
    // An object of another type casts to null, which detaches the search and empties its results.
    setFolders(qobject_cast<FoldersViewModel *>(folders));
}

void HomeLibrarySearch::setFolders(FoldersViewModel *folders)
{
    if (m_folders == folders)
        return;
    // The old view model's signals must be cut first, or its later snapshots would still trigger
    // recompute here.
    if (m_folders)
        disconnect(m_folders, nullptr, this, nullptr);
    m_folders = folders;
    if (m_folders)
        connect(m_folders, &FoldersViewModel::snapshotChanged, this, &HomeLibrarySearch::recompute);
    emit foldersChanged();
    recompute();
}

void HomeLibrarySearch::setQuery(const QString &query)
{
    if (m_query == query)
        return;
    m_query = query;
    // Sent before the results are renewed, so a handler of queryChanged that reads the results
    // still sees the previous list.
    emit queryChanged();
    recompute();
}

QVariantList HomeLibrarySearch::resultItems() const
{
    QVariantList items;
    items.reserve(m_results.size());
    for (const LibrarySearchResult &result : m_results)
        items.append(QVariantMap{
            {QStringLiteral("id"), uuidLowerText(result.id)},
            {QStringLiteral("name"), result.name},
            {QStringLiteral("symbolName"), result.symbolName},
            {QStringLiteral("accent"), rawValue(result.accent)},
            {QStringLiteral("kindLabel"), result.kindLabel},
            {QStringLiteral("targetKind"), result.target.kind == LibrarySearchResult::TargetKind::folder
                                               ? QStringLiteral("folder")
                                               : QStringLiteral("deck")}});
    return items;
}

QString HomeLibrarySearch::emptyMessage() const
{
    return tr("Nothing matches \u201C%1\u201D.").arg(trimmedQuery());
}

void HomeLibrarySearch::openResult(int index)
{
    if (index < 0 || index >= m_results.size())
        return;
    // Taken by value because emptying the query recomputes at once and replaces m_results; a
    // reference into the list would dangle by the time the signal is emitted.
    const LibrarySearchResult::Target target = m_results.at(index).target;
    setQuery(QString());
    if (target.kind == LibrarySearchResult::TargetKind::folder)
        emit folderOpened(uuidLowerText(target.id));
    else
        emit deckOpened(uuidLowerText(target.id));
}

void HomeLibrarySearch::submit()
{
    openResult(0);
}

void HomeLibrarySearch::recompute()
{
    QList<LibrarySearchResult> next =
        m_folders ? librarySearchResults(m_folders->snapshot(), m_query) : QList<LibrarySearchResult>{};
    // An unchanged list sends no signal. Going from "bio" to "bio " changes the query but not the
    // trimmed needle, so QML keeps its rows.
    if (next == m_results)
        return;
    m_results = std::move(next);
    emit resultsChanged();
}

} // namespace tavrel
