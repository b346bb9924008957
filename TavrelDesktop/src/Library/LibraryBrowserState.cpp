/*
 * Keeps the library browser's place as a list of routes, of which the last is the current page and
 * an empty list is the library root. Ids come in as text and are parsed first; one that does not
 * parse leaves the path alone. A new path is built as a copy and handed to `replacePath`, the one
 * place that stores it and announces it. The page texts, moves and deletes read or call the
 * folders view model, which may be absent, so they check for it and fall back to zero counts,
 * empty text or false.
 */
#include "Library/LibraryBrowserState.h"

#include "Foundation/SentenceText.h"
#include "ViewModels/Library/FoldersViewModel.h"
#include "ViewModels/Library/LibraryTreeRecords.h"

#include <QSet>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace tavrel {

LibraryBrowserState::LibraryBrowserState(QObject *parent) : QObject(parent) {}

QObject *LibraryBrowserState::foldersObject() const
{
    return m_folders;
}

void LibraryBrowserState::setFoldersObject(QObject *folders)
{
    // An object of another type casts to null, which detaches the current view model just as
    // setting null does.
    setFolders(qobject_cast<FoldersViewModel *>(folders));
}

void LibraryBrowserState::setFolders(FoldersViewModel *folders)
{
    // Setting the same view model again emits nothing. A different one leaves the path as it is,
    // since routes hold only ids.
    if (folders == m_folders)
        return;
    m_folders = folders;
    emit foldersChanged();
}

QVariantList LibraryBrowserState::path() const
{
    QVariantList list;
    for (const Route &route : m_path)
        list.append(QVariantMap{{QStringLiteral("kind"), route.kind == Route::Kind::folder ? QStringLiteral("folder")
                                                                                           : QStringLiteral("deck")},
                                {QStringLiteral("id"), libraryRecordID(route.id)}});
    return list;
}

QString LibraryBrowserState::pageKind() const
{
    if (m_path.isEmpty())
        return QStringLiteral("library");
    return m_path.last().kind == Route::Kind::folder ? QStringLiteral("folder") : QStringLiteral("deck");
}

QString LibraryBrowserState::pageItemId() const
{
    return m_path.isEmpty() ? QString() : libraryRecordID(m_path.last().id);
}

QString LibraryBrowserState::pageID() const
{
    if (m_path.isEmpty())
        return QStringLiteral("library");
    // A folder and a deck differ by prefix, and the uppercase form without braces gives one
    // spelling per id.
    return pageKind() + QLatin1Char('-') + m_path.last().id.toString(QUuid::WithoutBraces).toUpper();
}

void LibraryBrowserState::endSelection()
{
    if (m_folders)
        m_folders->endSelection();
}

// The direction and the path are both stored before the signal, because `pathChanged` notifies for
// both: a handler that reads `isNavigatingBack` while the page changes must see the direction of
// this very step. The signal goes out even when the new path equals the old one.
void LibraryBrowserState::replacePath(QList<Route> path, bool back)
{
    m_isNavigatingBack = back;
    m_path = std::move(path);
    emit pathChanged();
}

void LibraryBrowserState::openRoute(const Route &route)
{
    // The selection ends while the old page is still current, so handlers of `pathChanged` find
    // the selection mode already off.
    endSelection();
    QList<Route> path = m_path;
    path.append(route);
    replacePath(std::move(path), false);
}

void LibraryBrowserState::openFolder(const QString &folderId)
{
    if (const auto id = libraryRecordUUID(folderId))
        openRoute({Route::Kind::folder, *id});
}

void LibraryBrowserState::openDeck(const QString &deckId)
{
    if (const auto id = libraryRecordUUID(deckId))
        openRoute({Route::Kind::deck, *id});
}

void LibraryBrowserState::navigateBack()
{
    // Besides making the call harmless at the root, this keeps `removeLast` from running on an
    // empty list.
    if (m_path.isEmpty())
        return;
    endSelection();
    QList<Route> path = m_path;
    path.removeLast();
    replacePath(std::move(path), true);
}

QList<LibraryBrowserState::Route> LibraryBrowserState::routePathToFolder(const QUuid &folderID) const
{
    // From the folder up through its parents while they are in the snapshot, at most `maxRouteDepth`
    // of them: a folder that is not there opens the root, a deeper one only its innermost levels, and a
    // looping chain of parents ends at the limit too.
    QList<Route> path;
    if (!m_folders)
        return path;
    std::optional<QUuid> current = folderID;
    // Walking upward and prepending gives the order from the top down: for C inside B inside A the
    // path grows as [C], [B, C], [A, B, C]. A top-level folder has no parent id, which ends the
    // loop.
    while (current && path.size() < maxRouteDepth) {
        const auto folder = m_folders->folder(*current);
        if (!folder)
            break;
        path.prepend({Route::Kind::folder, *current});
        current = folder->parentFolderId;
    }
    return path;
}

bool LibraryBrowserState::showDeck(const QString &deckId)
{
    const auto id = libraryRecordUUID(deckId);
    if (!id)
        return false;
    // An unfiled deck, a deck that the snapshot does not hold, or no view model at all leaves this
    // empty, and the deck then sits directly above the root.
    QList<Route> path;
    if (m_folders) {
        if (const auto deck = m_folders->deck(*id); deck && deck->folderId)
            path = routePathToFolder(*deck->folderId);
    }
    // The deck's route comes on top of the folder limit, so a path made here holds at most 65
    // routes.
    path.append({Route::Kind::deck, *id});
    replacePath(std::move(path), false);
    // True says that the id could be parsed and the path was replaced, not that the deck was
    // found.
    return true;
}

bool LibraryBrowserState::showFolder(const QString &folderId)
{
    const auto id = libraryRecordUUID(folderId);
    if (!id)
        return false;
    replacePath(routePathToFolder(*id), false);
    return true;
}

bool LibraryBrowserState::isCurrentPage(const QString &id) const
{
    // An id that does not parse gives an empty optional, which never equals the filled one on the
    // right. Only ids are compared, not the kind of page.
    return !m_path.isEmpty() && libraryRecordUUID(id) == std::optional<QUuid>(m_path.last().id);
}

QString LibraryBrowserState::librarySubtitle() const
{
    if (!m_folders)
        return tr("0 folders · 0 decks");
    // Starts from the unfiled decks and adds each root folder's own count: 2 unfiled decks and
    // root folders with 3 and 0 decks make "2 folders · 5 decks".
    std::int64_t decks = m_folders->unfiledDecks().size();
    for (const Folder &folder : m_folders->rootFolders())
        decks += folder.deckCount();
    return countedNoun(m_folders->rootFolders().size(), QStringLiteral("folder")) + QStringLiteral(" · ") + countedNoun(decks, QStringLiteral("deck"));
}

QString LibraryBrowserState::selectionSubtitle() const
{
    const qsizetype count = m_folders ? m_folders->selectionCount() : 0;
    return count == 0 ? tr("Select folders or decks to move") : tr("%1 selected").arg(count);
}

QString LibraryBrowserState::folderSubtitle(const QString &folderId) const
{
    const auto id = libraryRecordUUID(folderId);
    // The id is dereferenced only after both checks, and a missing view model, a bad id and an
    // unknown folder all end in the same empty optional.
    const auto folder = m_folders && id ? m_folders->folder(*id) : std::nullopt;
    if (!folder)
        return {};
    QStringList parts;
    // Subfolders are named only when there are any, while decks and cards are given even at zero.
    if (const qsizetype children = m_folders->childFolders(*id).size(); children > 0)
        parts.append(countedNoun(children, QStringLiteral("folder")));
    parts.append(countedNoun(folder->deckCount(), QStringLiteral("deck")));
    parts.append(countedNoun(folder->cardCount(), QStringLiteral("card")));
    return parts.join(QStringLiteral(" · "));
}

double LibraryBrowserState::folderMastery(const QString &folderId) const
{
    const auto id = libraryRecordUUID(folderId);
    const auto folder = m_folders && id ? m_folders->folder(*id) : std::nullopt;
    return folder ? folder->progress() : 0.0;
}

// The upper bound is tested before multiplying, so even an infinite fraction becomes 100 and the
// cast to int stays in range. For example 0.125 gives 12.5 and shows "13%", and 0.996 already
// shows "100%".
QString LibraryBrowserState::masteryPercent(double fraction)
{
    // NaN falls to 0 like a negative fraction.
    const double percent = fraction >= 1.0 ? 100.0 : (fraction > 0.0 ? std::round(fraction * 100.0) : 0.0);
    return QString::number(static_cast<int>(percent)) + QLatin1Char('%');
}

bool LibraryBrowserState::moveFolder(const QString &folderId, const QString &targetFolderId)
{
    const auto id = libraryRecordUUID(folderId);
    if (!m_folders || !id)
        return false;
    // Only the moved folder's own id has to parse here; the target is passed on as an optional,
    // which is how "no folder" reaches the view model.
    return m_folders->moveFolder(*id, libraryRecordUUID(targetFolderId));
}

bool LibraryBrowserState::moveDeck(const QString &deckId, const QString &targetFolderId)
{
    const auto id = libraryRecordUUID(deckId);
    if (!m_folders || !id)
        return false;
    return m_folders->moveDeck(*id, libraryRecordUUID(targetFolderId));
}

bool LibraryBrowserState::confirmDelete(const QVariant &request)
{
    // Without this check a variant of another type would turn into a default-constructed request.
    if (!m_folders || !request.canConvert<LibraryDeleteRequest>())
        return false;
    // This is a copy of its own, so the id is still at hand after the view model has handled the
    // delete.
    const auto deleteRequest = request.value<LibraryDeleteRequest>();
    if (!m_folders->confirmDelete(deleteRequest))
        return false;
    if (isCurrentPage(deleteRequest.id()))
        navigateBack();
    return true;
}

} // namespace tavrel
