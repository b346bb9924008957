/*
 * Keeps the library tree in memory and routes reads, edits and bulk actions around it. A
 * successful edit and a finished bulk action re-read the tree instead of patching it, so after
 * construction the snapshot and its lookup tables change only through applySnapshot(). The tree is
 * read either at once by reload() or awaited by reloadOffMain(), and both use m_appearanceLoadID
 * to decide whether a late result still counts. The functions for QML near the end turn text ids
 * into UUIDs and wrap folders, decks and cards in record values.
 */
#include "ViewModels/Library/FoldersViewModel.h"

#include "CardContent/CardTag.h"
#include "Foundation/DomainValidationError.h"
#include "Foundation/PublishedValue.h"
#include "Notes/StudyNoteCardOriginStore.h"
#include "ViewModels/LatestRead.h"
#include "ViewModels/Library/LibraryEditorSheet.h"
#include "ViewModels/Library/LibraryEditTexts.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QQmlEngine>

#include <algorithm>
#include <utility>

namespace tavrel {

namespace {

// How many folder ids the covered-folder walk of the archive action examines at most.
constexpr int foldersCoveredWalkLimit = 64;

} // namespace

FoldersViewModel::UseCases FoldersViewModel::UseCases::over(const std::shared_ptr<DeckRepository> &repository,
                                                            NowProvider now,
                                                            std::shared_ptr<StudyNoteCardOriginStore> noteOrigins)
{
    // The values are matched to the fields of UseCases by position, so a field added or moved
    // there needs the same change here. The last entry, the deck reader, captures its own shared
    // pointer and so keeps the repository alive as long as the struct or a copy of it exists.
    return UseCases{
        LoadFoldersUseCase(repository),
        CreateFolderUseCase(repository),
        UpdateFolderUseCase(repository),
        MoveFolderUseCase(repository),
        ArchiveFolderUseCase(repository, now),
        CreateDeckUseCase(repository),
        UpdateDeckUseCase(repository),
        MoveDeckUseCase(repository),
        ArchiveDeckUseCase(repository, now),
        UpdateFlashcardUseCase(repository),
        DeleteFlashcardUseCase(repository, std::move(noteOrigins)),
        [repository](const QUuid &id) { return repository->fetchDeck(id); },
    };
}

FoldersViewModel::FoldersViewModel(UseCases useCases, bool includesCards, SnapshotReader loadFoldersOffMain,
                                   QObject *parent)
    : QObject(parent)
    , m_useCases(std::move(useCases))
    , m_includesCards(includesCards)
    , m_loadFoldersOffMain(std::move(loadFoldersOffMain))
{
    // Only the mode without a reader touches the repository here. With a reader the snapshot stays
    // empty and m_hasLoadedSnapshot false, which is what lets loadIfNeeded() start the first read.
    if (!m_loadFoldersOffMain) {
        m_snapshot = m_useCases.loadFolders.execute(m_includesCards);
        // Set directly, without a signal, because no listener can be connected yet.
        m_hasLoadedSnapshot = true;
    }
    rebuildCaches(m_snapshot);
}

void FoldersViewModel::setErrorMessage(std::optional<QString> message)
{
    publishValue(this, m_errorMessage, std::move(message), &FoldersViewModel::errorMessageChanged);
}

void FoldersViewModel::setErrorMessageText(const QString &text)
{
    setErrorMessage(messageFromText(text));
}

std::optional<Folder> FoldersViewModel::folder(const QUuid &id) const
{
    const auto found = m_foldersByID.constFind(id);
    if (found == m_foldersByID.cend())
        return std::nullopt;
    // Returns a copy, so a caller may keep it across a reload that replaces the table.
    return *found;
}

std::optional<Deck> FoldersViewModel::deck(const QUuid &id) const
{
    const auto found = m_decksByID.constFind(id);
    if (found == m_decksByID.cend())
        return std::nullopt;
    return *found;
}

std::optional<Flashcard> FoldersViewModel::cachedCard(const QUuid &id) const
{
    const auto found = m_cardsByID.constFind(id);
    if (found != m_cardsByID.cend())
        return *found;
    // The table holds just the cards that came with the snapshot. A card of the open deck may be
    // missing there, so that deck is searched as well.
    if (m_cachedDeckWithCards) {
        for (const Flashcard &card : m_cachedDeckWithCards->cards) {
            if (card.id == id)
                return card;
        }
    }
    return std::nullopt;
}

std::optional<Deck> FoldersViewModel::deckWithCards(const QUuid &id)
{
    // Answers from memory while the same deck is asked for. Edits do not make this copy stale,
    // because reload() reads it again and reloadOffMain() drops it.
    if (m_cachedDeckWithCards && m_cachedDeckWithCards->id == id)
        return m_cachedDeckWithCards;
    // Replaces the deck held before. When nothing is found the cache becomes empty, so the next
    // call for that id reads again.
    m_cachedDeckWithCards = m_useCases.loadDeck(id);
    return m_cachedDeckWithCards;
}

QList<Flashcard> FoldersViewModel::allCards() const
{
    // Without cards in the snapshot, the open deck is the only source, and the list is empty when
    // no deck is open. Bulk tagging is therefore limited to that deck's cards in this mode.
    if (!m_includesCards)
        return m_cachedDeckWithCards ? m_cachedDeckWithCards->cards : QList<Flashcard>();
    QList<Flashcard> cards;
    for (const Folder &folder : m_snapshot.folders) {
        for (const Deck &deck : folder.decks)
            cards.append(deck.cards);
    }
    for (const Deck &deck : m_snapshot.unfiledDecks)
        cards.append(deck.cards);
    return cards;
}

// MARK: Loading

void FoldersViewModel::rebuildCaches(const FolderLibrarySnapshot &snapshot)
{
    QHash<QUuid, Folder> foldersByID;
    QHash<QUuid, QList<Folder>> childFoldersByParentID;
    QHash<QUuid, Deck> decksByID;
    QHash<QUuid, Flashcard> cardsByID;
    QList<Folder> rootFolders;
    foldersByID.reserve(snapshot.folders.size());

    const auto addDeck = [&](const Deck &deck) {
        decksByID.insert(deck.id, deck);
        for (const Flashcard &card : deck.cards)
            cardsByID.insert(card.id, card);
    };
    for (const Folder &folder : snapshot.folders) {
        foldersByID.insert(folder.id, folder);
        // A key appears here only once a child is appended, so contains() on this table answers
        // whether a folder has sub-folders.
        if (folder.parentFolderId)
            childFoldersByParentID[*folder.parentFolderId].append(folder);
        for (const Deck &deck : folder.decks)
            addDeck(deck);
    }
    // A folder whose parent is not in the snapshot (archived, or not synced yet) shows at the top
    // level, so that no page or move menu loses it.
    for (const Folder &folder : snapshot.folders) {
        // This needs a second pass because a child may come before its parent in the list. With B
        // (parent A) listed before A, a test in the first loop would not find A yet and would
        // wrongly put B at the top level.
        if (!folder.parentFolderId || !foldersByID.contains(*folder.parentFolderId))
            rootFolders.append(folder);
    }
    for (const Deck &deck : snapshot.unfiledDecks)
        addDeck(deck);

    // The tables are built aside and moved in together at the end, so an exception during the
    // build leaves the old set complete.
    m_foldersByID = std::move(foldersByID);
    m_childFoldersByParentID = std::move(childFoldersByParentID);
    m_decksByID = std::move(decksByID);
    m_cardsByID = std::move(cardsByID);
    m_rootFolders = std::move(rootFolders);
}

void FoldersViewModel::applySnapshot(FolderLibrarySnapshot snapshot)
{
    // An equal snapshot keeps the tables and sends no signal, which spares the pages a needless
    // rebuild of their lists.
    if (!(snapshot == m_snapshot)) {
        // Must run before the move on the next line, which empties the argument, and before the
        // signal, whose listeners read the new tables.
        rebuildCaches(snapshot);
        m_snapshot = std::move(snapshot);
        emit snapshotChanged();
    }
    // Runs for an unchanged tree too: the first read of an empty library equals the initial
    // snapshot but still counts as loaded.
    markLoaded();
}

void FoldersViewModel::markLoaded()
{
    publishValue(this, m_hasLoadedSnapshot, true, &FoldersViewModel::hasLoadedSnapshotChanged);
}

void FoldersViewModel::reload()
{
    // Takes the token away from an off-main read still under way, so that its older result cannot
    // overwrite the tree read here.
    m_appearanceLoadID.reset();
    applySnapshot(m_useCases.loadFolders.execute(m_includesCards));
    if (m_cachedDeckWithCards) {
        // The id is taken from the old copy before the assignment replaces it. If the deck is gone
        // the cache ends up empty, and the signal is sent all the same so that the page notices.
        m_cachedDeckWithCards = m_useCases.loadDeck(m_cachedDeckWithCards->id);
        emit cachedDeckChanged();
    }
}

QCoro::Task<void> FoldersViewModel::loadIfNeeded()
{
    if (m_hasLoadedSnapshot)
        co_return;
    // A second caller waits for the running load instead of starting its own. The signal says that
    // the load ended, not that it brought a tree: after a dropped read m_hasLoadedSnapshot is
    // still false and a later call tries again.
    if (m_isInitialLoadRunning) {
        co_await qCoro(this, &FoldersViewModel::initialLoadFinished);
        co_return;
    }
    // The view model can be destroyed while the read is awaited. QPointer then turns null, and the
    // check after the await keeps the code from touching members that no longer exist.
    QPointer<FoldersViewModel> self(this);
    m_isInitialLoadRunning = true;
    co_await reloadOffMain();
    if (!self)
        co_return;
    // Cleared before the signal, so that a waiter resumed by it can start a new load if this one
    // brought nothing.
    m_isInitialLoadRunning = false;
    emit initialLoadFinished();
}

QCoro::Task<void> FoldersViewModel::refresh()
{
    // Going through loadIfNeeded() makes an early refresh join a first load that is already
    // running.
    if (!m_hasLoadedSnapshot)
        co_await loadIfNeeded();
    else
        co_await reloadOffMain();
}

QCoro::Task<void> FoldersViewModel::reloadOffMain()
{
    // Without a reader the task does the whole read at once on the calling thread.
    if (!m_loadFoldersOffMain) {
        reload();
        co_return;
    }
    // Two layers of optional: the outer one comes from the check that this is still the latest
    // load, the inner one from the reader, which gives nothing for a dropped read. If either is
    // empty, the function returns before it touches any member.
    std::optional<std::optional<FolderLibrarySnapshot>> result =
        co_await readWhileLatest(this, &FoldersViewModel::m_appearanceLoadID, m_loadFoldersOffMain);
    if (!result || !*result)
        co_return;
    applySnapshot(std::move(**result));
    if (m_cachedDeckWithCards) {
        // Dropped, not read again as in reload(), to avoid a repository read on the main thread
        // here; the next deckWithCards() call fetches it.
        m_cachedDeckWithCards.reset();
        emit cachedDeckChanged();
    }
}

// MARK: Single edits

bool FoldersViewModel::performEdit(const std::function<void()> &edit)
{
    try {
        edit();
    } catch (...) {
        // current_exception() is valid only inside the handler, so the text has to be made here.
        // The tree is not re-read after a failure, and the snapshot stays as it was.
        setErrorMessage(libraryEditMessage(std::current_exception()));
        return false;
    }
    // Outside the try block, so that only an exception from the edit itself is turned into an
    // error text.
    reload();
    setErrorMessage(std::nullopt);
    return true;
}

bool FoldersViewModel::createFolder(const QString &name, const std::optional<QUuid> &parentFolderId,
                                    const QString &symbolName, DeckAccent accent)
{
    return performEdit([&] { (void)m_useCases.createFolder.execute(name, symbolName, accent, parentFolderId); });
}

bool FoldersViewModel::updateFolder(const QUuid &id, const QString &name, const QString &symbolName, DeckAccent accent)
{
    return performEdit([&] { (void)m_useCases.updateFolder.execute(id, name, symbolName, accent); });
}

bool FoldersViewModel::moveFolder(const QUuid &id, const std::optional<QUuid> &toParent)
{
    return performEdit([&] { (void)m_useCases.moveFolder.execute(id, toParent); });
}

bool FoldersViewModel::archiveFolder(const QUuid &id)
{
    return performEdit([&] { m_useCases.archiveFolder.execute(id); });
}

bool FoldersViewModel::createDeck(const QString &title, const std::optional<QUuid> &folderId,
                                  const QString &symbolName, DeckAccent accent)
{
    return performEdit([&] { (void)m_useCases.createDeck.execute(title, QString(), folderId, symbolName, accent); });
}

bool FoldersViewModel::updateDeck(const QUuid &id, const QString &title, const QString &symbolName, DeckAccent accent)
{
    return performEdit([&] {
        // Starts from the deck in the snapshot, so the fields not edited here are passed on with
        // their present values.
        std::optional<Deck> changed = deck(id);
        // Thrown inside the edit on purpose: performEdit() catches it and reports it like any
        // failure of the use case.
        if (!changed)
            throw DomainValidationError(DomainValidationError::Case::deckNotFound);
        changed->title = title;
        changed->symbolName = symbolName;
        changed->accent = accent;
        m_useCases.updateDeck.execute(*changed);
    });
}

bool FoldersViewModel::moveDeck(const QUuid &id, const std::optional<QUuid> &toFolder)
{
    return performEdit([&] { (void)m_useCases.moveDeck.execute(id, toFolder); });
}

bool FoldersViewModel::archiveDeck(const QUuid &id)
{
    return performEdit([&] { m_useCases.archiveDeck.execute(id); });
}

void FoldersViewModel::deleteCard(const QUuid &id)
{
    // Without the use case nothing runs, not even the reload. Otherwise the result is ignored,
    // since a failure already shows through the error message.
    if (!m_useCases.deleteFlashcard)
        return;
    (void)performEdit([&] { (*m_useCases.deleteFlashcard).execute(id); });
}

// MARK: Selection

void FoldersViewModel::setSelecting(bool selecting)
{
    publishValue(this, m_isSelecting, selecting, &FoldersViewModel::isSelectingChanged);
}

void FoldersViewModel::beginSelection()
{
    setSelecting(true);
}

void FoldersViewModel::endSelection()
{
    // Leaves selection mode even when nothing is selected; the early return below only avoids a
    // needless selectionChanged.
    setSelecting(false);
    if (!hasSelection())
        return;
    // All three sets are emptied before the single signal, so listeners do not see a half-cleared
    // selection.
    m_selectedFolderIds.clear();
    m_selectedDeckIds.clear();
    m_selectedCardIds.clear();
    emit selectionChanged();
}

void FoldersViewModel::toggle(QSet<QUuid> &set, const QUuid &id)
{
    // remove() returns false when the id was not in the set, and then it is added.
    if (!set.remove(id))
        set.insert(id);
    emit selectionChanged();
}

void FoldersViewModel::toggleFolderSelection(const QUuid &id)
{
    toggle(m_selectedFolderIds, id);
}

void FoldersViewModel::toggleDeckSelection(const QUuid &id)
{
    toggle(m_selectedDeckIds, id);
}

void FoldersViewModel::toggleCardSelection(const QUuid &id)
{
    toggle(m_selectedCardIds, id);
}

// MARK: Bulk actions

void FoldersViewModel::finishBulkAction(int failures, const QString &countedSentence)
{
    // The order matters: the tree is read first, then the message of this action replaces any
    // older one, and the selection is cleared last, when the callers' loops over it are done.
    reload();
    // The callers build the sentence even for zero failures; in that case it is dropped and an
    // earlier error is cleared.
    setErrorMessage(failures > 0 ? std::optional<QString>(countedSentence) : std::nullopt);
    endSelection();
}

void FoldersViewModel::tagCards(const QString &name)
{
    if (!m_useCases.updateFlashcard)
        return;
    // Made once, outside the loop, so that all the cards get the same tag with the same id.
    const CardTag tag = CardTag::make(QUuid::createUuid(), name);
    // A name that gives no valid tag ends the action before anything is written, and the selection
    // stays for another try.
    if (!tag.isValid())
        return;
    int failures = 0;
    // Each card is a copy, so a failed update leaves the cached card without the new tag.
    for (Flashcard card : allCards()) {
        if (!m_selectedCardIds.contains(card.id))
            continue;
        card.addTag(tag);
        try {
            (*m_useCases.updateFlashcard).execute(card);
        } catch (...) {
            ++failures;
        }
    }
    finishBulkAction(failures, countedNoun(failures, QStringLiteral("card")) + QStringLiteral(" couldn't be tagged."));
}

void FoldersViewModel::deleteSelectedCards()
{
    if (!m_useCases.deleteFlashcard)
        return;
    int failures = 0;
    // as_const keeps the loop from detaching the shared set. The set itself is not changed until
    // finishBulkAction().
    for (const QUuid &id : std::as_const(m_selectedCardIds)) {
        try {
            (*m_useCases.deleteFlashcard).execute(id);
        } catch (...) {
            ++failures;
        }
    }
    finishBulkAction(failures, countedNoun(failures, QStringLiteral("card")) + QStringLiteral(" could not be deleted."));
}

void FoldersViewModel::moveSelection(const std::optional<QUuid> &target)
{
    // Every selected item goes straight into the target, also one inside another selected folder:
    // the user picked each of them for that place.
    int failures = 0;
    // Each item has its own try block, so one refused move does not stop the rest. Decks and
    // folders share one failure count.
    for (const QUuid &id : std::as_const(m_selectedDeckIds)) {
        try {
            (void)m_useCases.moveDeck.execute(id, target);
        } catch (...) {
            ++failures;
        }
    }
    // Deeper folders first, so that a folder still sits where its sub-folder's move expects it; the
    // depths are those of the tree before the first move.
    QList<std::pair<int, QUuid>> byDepth;
    // The depths are collected before any folder moves and come from the cached tree, which is not
    // read again until the end.
    byDepth.reserve(m_selectedFolderIds.size());
    for (const QUuid &id : std::as_const(m_selectedFolderIds))
        byDepth.append({folderDepth(id), id});
    // Sorts by falling depth: folders at depths 0, 2 and 1 are moved in the order 2, 1, 0.
    std::stable_sort(byDepth.begin(), byDepth.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &[depth, id] : std::as_const(byDepth)) {
        try {
            (void)m_useCases.moveFolder.execute(id, target);
        } catch (...) {
            ++failures;
        }
    }
    finishBulkAction(failures, countedNoun(failures, QStringLiteral("item")) + QStringLiteral(" couldn't be moved there."));
}

void FoldersViewModel::archiveSelection()
{
    int failures = 0;
    for (const QUuid &id : std::as_const(m_selectedDeckIds)) {
        // The cached tree still shows the state before the action, so the test does not depend on
        // what was archived earlier in the loop. A deck no longer in the snapshot has no known
        // folder and is archived on its own.
        const std::optional<Deck> selected = deck(id);
        // Example: folder A holds folder B, which holds deck D, and A and D are selected. The walk
        // for D starts at B, which is not selected, goes on to A, which is, and D is skipped.
        if (isUnderSelectedFolder(selected ? selected->folderId : std::nullopt))
            continue; // goes to the archive with its selected folder
        try {
            m_useCases.archiveDeck.execute(id);
        } catch (...) {
            ++failures;
        }
    }
    for (const QUuid &id : std::as_const(m_selectedFolderIds)) {
        const std::optional<Folder> selected = folder(id);
        // Starts at the parent, because the folder itself is selected and would otherwise count as
        // its own cover. Its own id goes along to stop a parent chain that leads back to it.
        if (isUnderSelectedFolder(selected ? selected->parentFolderId : std::nullopt, id))
            continue;
        try {
            m_useCases.archiveFolder.execute(id);
        } catch (...) {
            ++failures;
        }
    }
    finishBulkAction(failures, countedNoun(failures, QStringLiteral("item")) + QStringLiteral(" could not be deleted."));
}

int FoldersViewModel::folderDepth(const QUuid &id) const
{
    // A parent chain that loops (a damaged or half-synced tree) ends once a folder comes round again,
    // as the other parent walks end on their bound, instead of walking forever.
    // A parent missing from the snapshot is not counted: its child shows at the top level.
    QSet<QUuid> visited{id};
    // Example: with B inside A and C inside B, C gets 2 and A gets 0. If A and B are each other's
    // parent, the walk from A counts B, finds A already visited and returns 1. An unknown id gives
    // 0.
    int depth = 0;
    auto current = m_foldersByID.constFind(id);
    while (current != m_foldersByID.cend() && current->parentFolderId && !visited.contains(*current->parentFolderId)) {
        current = m_foldersByID.constFind(*current->parentFolderId);
        if (current == m_foldersByID.cend())
            break;
        visited.insert(current->id);
        ++depth;
    }
    return depth;
}

bool FoldersViewModel::isUnderSelectedFolder(const std::optional<QUuid> &start, const std::optional<QUuid> &itself) const
{
    std::optional<QUuid> current = start;
    // The bound ends loops that do not pass through `itself`. For a deck in A, where A and B are
    // each other's parent and neither is selected, the walk goes A, B, A, B until 64 ids are
    // examined and returns false.
    for (int examined = 0; current && examined < foldersCoveredWalkLimit; ++examined) {
        // A damaged tree whose parent chain comes back to the folder itself: it covers nothing.
        if (current == itself)
            return false;
        if (m_selectedFolderIds.contains(*current))
            return true;
        const auto found = m_foldersByID.constFind(*current);
        // A parent outside the snapshot ends the chain, as nothing above it is known.
        if (found == m_foldersByID.cend())
            return false;
        current = found->parentFolderId;
    }
    return false;
}

// MARK: QML

namespace {

QVariantList folderRecordValues(const QList<Folder> &folders, const QHash<QUuid, QList<Folder>> &childrenByParent)
{
    QVariantList values;
    values.reserve(folders.size());
    // The second value tells the page whether the folder has sub-folders, without sending the
    // children along.
    for (const Folder &folder : folders)
        values.append(QVariant::fromValue(LibraryFolderRecord{folder, childrenByParent.contains(folder.id)}));
    return values;
}

QVariantList deckRecordValues(const QList<Deck> &decks)
{
    QVariantList values;
    values.reserve(decks.size());
    for (const Deck &deck : decks)
        values.append(QVariant::fromValue(LibraryDeckRecord{deck}));
    return values;
}

// A sheet handed to QML belongs to the QML engine, which deletes it with its last reference.
LibraryEditorSheet *sheetOwnedByQml(std::unique_ptr<LibraryEditorSheet> sheet)
{
    // States the ownership outright, before the raw pointer leaves this function.
    QQmlEngine::setObjectOwnership(sheet.get(), QQmlEngine::JavaScriptOwnership);
    // Gives up the unique_ptr's claim; otherwise it would delete the sheet on return and QML would
    // get a dangling pointer.
    return sheet.release();
}

} // namespace

QVariantList FoldersViewModel::rootFolderItems() const
{
    return folderRecordValues(m_rootFolders, m_childFoldersByParentID);
}

QVariantList FoldersViewModel::unfiledDeckItems() const
{
    return deckRecordValues(m_snapshot.unfiledDecks);
}

QVariantList FoldersViewModel::childFolderItems(const QString &folderId) const
{
    const std::optional<QUuid> id = libraryRecordUUID(folderId);
    // The folder's decks are not part of this list; deckItems() gives those.
    return id ? folderRecordValues(childFolders(*id), m_childFoldersByParentID) : QVariantList();
}

QVariantList FoldersViewModel::deckItems(const QString &folderId) const
{
    const std::optional<QUuid> id = libraryRecordUUID(folderId);
    const std::optional<Folder> found = id ? folder(*id) : std::nullopt;
    return found ? deckRecordValues(found->decks) : QVariantList();
}

QVariant FoldersViewModel::folderItem(const QString &id) const
{
    const std::optional<QUuid> uuid = libraryRecordUUID(id);
    const std::optional<Folder> found = uuid ? folder(*uuid) : std::nullopt;
    if (!found)
        return {};
    return QVariant::fromValue(LibraryFolderRecord{*found, m_childFoldersByParentID.contains(found->id)});
}

QVariant FoldersViewModel::deckItem(const QString &id) const
{
    const std::optional<QUuid> uuid = libraryRecordUUID(id);
    const std::optional<Deck> found = uuid ? deck(*uuid) : std::nullopt;
    return found ? QVariant::fromValue(LibraryDeckRecord{*found}) : QVariant();
}

QVariantList FoldersViewModel::cardItems(const QString &deckId)
{
    const std::optional<QUuid> id = libraryRecordUUID(deckId);
    // Not const, unlike the other item lists: opening a deck here may read the repository and
    // replace the deck held in the cache.
    const std::optional<Deck> opened = id ? deckWithCards(*id) : std::nullopt;
    QVariantList values;
    if (!opened)
        return values;
    values.reserve(opened->cards.size());
    for (const Flashcard &card : opened->cards)
        values.append(QVariant::fromValue(LibraryCardRecord{card}));
    return values;
}

LibrarySelectionRecord FoldersViewModel::selection() const
{
    return LibrarySelectionRecord{m_selectedFolderIds, m_selectedDeckIds, m_selectedCardIds};
}

void FoldersViewModel::toggleFolderSelectionWithID(const QString &id)
{
    // A text that gives no UUID is ignored, and no signal is sent.
    if (const std::optional<QUuid> uuid = libraryRecordUUID(id))
        toggleFolderSelection(*uuid);
}

void FoldersViewModel::toggleDeckSelectionWithID(const QString &id)
{
    if (const std::optional<QUuid> uuid = libraryRecordUUID(id))
        toggleDeckSelection(*uuid);
}

void FoldersViewModel::toggleCardSelectionWithID(const QString &id)
{
    if (const std::optional<QUuid> uuid = libraryRecordUUID(id))
        toggleCardSelection(*uuid);
}

void FoldersViewModel::moveSelectionTo(const QString &folderId)
{
    // No UUID stands for the top level here, so an empty text takes the items out of their
    // folders.
    moveSelection(libraryRecordUUID(folderId));
}

LibraryEditorSheet *FoldersViewModel::makeNewFolderSheet(const QString &parentFolderId)
{
    const std::optional<QUuid> parent = libraryRecordUUID(parentFolderId);
    // The sheet belongs to QML and may outlive this object. The guarded pointer then makes the
    // save return false instead of calling into a destroyed view model.
    const QPointer<FoldersViewModel> self(this);
    return sheetOwnedByQml(LibraryEditorSheet::creating(
        LibraryEditorSheet::ItemKind::folder, parent,
        [self, parent](const QString &name, const QString &symbolName, DeckAccent accent) {
            return self && self->createFolder(name, parent, symbolName, accent);
        }));
}

LibraryEditorSheet *FoldersViewModel::makeFolderEditSheet(const QString &folderId)
{
    const std::optional<QUuid> id = libraryRecordUUID(folderId);
    const std::optional<Folder> found = id ? folder(*id) : std::nullopt;
    // The page gets a null sheet when the folder is not in the snapshot and has to check for it.
    if (!found)
        return nullptr;
    const QPointer<FoldersViewModel> self(this);
    return sheetOwnedByQml(LibraryEditorSheet::editing(
        *found, [self, id = found->id](const QString &name, const QString &symbolName, DeckAccent accent) {
            return self && self->updateFolder(id, name, symbolName, accent);
        }));
}

LibraryEditorSheet *FoldersViewModel::makeNewDeckSheet(const QString &folderId)
{
    // The place is fixed when the sheet is made; moving to another page meanwhile does not change
    // where the deck goes.
    const std::optional<QUuid> place = libraryRecordUUID(folderId);
    const QPointer<FoldersViewModel> self(this);
    return sheetOwnedByQml(LibraryEditorSheet::creating(
        LibraryEditorSheet::ItemKind::deck, place,
        [self, place](const QString &title, const QString &symbolName, DeckAccent accent) {
            return self && self->createDeck(title, place, symbolName, accent);
        }));
}

LibraryEditorSheet *FoldersViewModel::makeDeckEditSheet(const QString &deckId)
{
    const std::optional<QUuid> id = libraryRecordUUID(deckId);
    const std::optional<Deck> found = id ? deck(*id) : std::nullopt;
    if (!found)
        return nullptr;
    const QPointer<FoldersViewModel> self(this);
    return sheetOwnedByQml(LibraryEditorSheet::editing(
        *found, [self, id = found->id](const QString &title, const QString &symbolName, DeckAccent accent) {
            return self && self->updateDeck(id, title, symbolName, accent);
        }));
}

QVariant FoldersViewModel::folderDeleteRequest(const QString &folderId) const
{
    const std::optional<QUuid> id = libraryRecordUUID(folderId);
    const std::optional<Folder> found = id ? folder(*id) : std::nullopt;
    // The request carries its own copy of the folder, so the confirmation can still show it if the
    // tree is reloaded while the question is open.
    return found ? QVariant::fromValue(LibraryDeleteRequest::forFolder(*found)) : QVariant();
}

QVariant FoldersViewModel::deckDeleteRequest(const QString &deckId) const
{
    const std::optional<QUuid> id = libraryRecordUUID(deckId);
    const std::optional<Deck> found = id ? deck(*id) : std::nullopt;
    return found ? QVariant::fromValue(LibraryDeleteRequest::forDeck(*found)) : QVariant();
}

bool FoldersViewModel::confirmDelete(const LibraryDeleteRequest &request)
{
    // The item is either a folder or a deck, and get_if() returns null for the kind it does not
    // hold. Only the id is used, so the archive step does not depend on the copied contents. A
    // request with neither kind changes nothing and returns false.
    if (const Folder *target = std::get_if<Folder>(&request.item))
        return archiveFolder(target->id);
    if (const Deck *target = std::get_if<Deck>(&request.item))
        return archiveDeck(target->id);
    return false;
}

} // namespace tavrel
