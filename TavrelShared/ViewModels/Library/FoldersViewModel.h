#pragma once

// The library tree behind the library browser and the deck page's card list: one snapshot of the
// active folders and decks read from the deck repository, lookup caches built from it, the one deck
// whose cards are open, the single edits with their error sentences, and the multi-selection with its
// bulk actions. Everything runs on the main thread; the off-main mode only reads elsewhere and applies
// the result here while its load token is still current.

#include "Library/DeckRepository.h"
#include "Library/LibraryEntities.h"
#include "Library/UseCases/ArchiveUseCases.h"
#include "Library/UseCases/DeckUseCases.h"
#include "Library/UseCases/FlashcardUseCases.h"
#include "Library/UseCases/FolderUseCases.h"
#include "ViewModels/Library/LibraryEditorSheet.h"
#include "ViewModels/Library/LibraryTreeRecords.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

class StudyNoteCardOriginStore;

class FoldersViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application container.")
    Q_PROPERTY(bool hasLoadedSnapshot READ hasLoadedSnapshot NOTIFY hasLoadedSnapshotChanged)
    Q_PROPERTY(bool hasLibraryContent READ hasLibraryContent NOTIFY snapshotChanged)
    // Empty while there is nothing to report; the screen clears it when its alert closes.
    Q_PROPERTY(QString errorMessage READ errorMessageText WRITE setErrorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(bool isSelecting READ isSelecting NOTIFY isSelectingChanged)
    Q_PROPERTY(int selectionCount READ selectionCountInt NOTIFY selectionChanged)
    // The tree as the pages and the move menu read it: LibraryFolderRecord and LibraryDeckRecord values.
    Q_PROPERTY(QVariantList rootFolderItems READ rootFolderItems NOTIFY snapshotChanged)
    Q_PROPERTY(QVariantList unfiledDeckItems READ unfiledDeckItems NOTIFY snapshotChanged)
    Q_PROPERTY(tavrel::LibrarySelectionRecord selection READ selection NOTIFY selectionChanged)

public:
    // Reads the tree elsewhere (a fresh store context pinned to the selected data scope); nothing when
    // the read was dropped (cancelled, or the selected scope changed meanwhile).
    using SnapshotReader = std::function<QCoro::Task<std::optional<FolderLibrarySnapshot>>()>;

    // The library work of the view model, all over one deck repository.
    struct UseCases {
        LoadFoldersUseCase loadFolders;
        CreateFolderUseCase createFolder;
        UpdateFolderUseCase updateFolder;
        MoveFolderUseCase moveFolder;
        ArchiveFolderUseCase archiveFolder;
        CreateDeckUseCase createDeck;
        UpdateDeckUseCase updateDeck;
        MoveDeckUseCase moveDeck;
        ArchiveDeckUseCase archiveDeck;
        std::optional<UpdateFlashcardUseCase> updateFlashcard; // absent: tagging does nothing
        std::optional<DeleteFlashcardUseCase> deleteFlashcard; // absent: deleting cards does nothing
        std::function<std::optional<Deck>(const QUuid &)> loadDeck;

        // Every use case over the repository, the archive ones stamped by `now`, card deletion also
        // forgetting the cards' note origins.
        [[nodiscard]] static UseCases over(const std::shared_ptr<DeckRepository> &repository, NowProvider now,
                                           std::shared_ptr<StudyNoteCardOriginStore> noteOrigins = nullptr);
    };

    // Without a reader the snapshot is read at once; with one it starts empty and the first
    // loadIfNeeded() or refresh() reads it.
    FoldersViewModel(UseCases useCases, bool includesCards, SnapshotReader loadFoldersOffMain = {},
                     QObject *parent = nullptr);

    // State
    [[nodiscard]] const FolderLibrarySnapshot &snapshot() const { return m_snapshot; }
    [[nodiscard]] bool hasLoadedSnapshot() const { return m_hasLoadedSnapshot; }
    [[nodiscard]] const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    void setErrorMessage(std::optional<QString> message);
    [[nodiscard]] bool isSelecting() const { return m_isSelecting; }
    [[nodiscard]] const QSet<QUuid> &selectedFolderIds() const { return m_selectedFolderIds; }
    [[nodiscard]] const QSet<QUuid> &selectedDeckIds() const { return m_selectedDeckIds; }
    [[nodiscard]] const QSet<QUuid> &selectedCardIds() const { return m_selectedCardIds; }
    [[nodiscard]] bool includesCards() const { return m_includesCards; }
    [[nodiscard]] const std::optional<QUuid> &appearanceLoadID() const { return m_appearanceLoadID; }
    [[nodiscard]] const std::optional<Deck> &cachedDeckWithCards() const { return m_cachedDeckWithCards; }

    // Queries over the snapshot; none sorts anything.
    [[nodiscard]] const QList<Folder> &folders() const { return m_snapshot.folders; }
    [[nodiscard]] const QList<Deck> &unfiledDecks() const { return m_snapshot.unfiledDecks; }
    // The folders without a parent, or whose parent is not in the snapshot.
    [[nodiscard]] const QList<Folder> &rootFolders() const { return m_rootFolders; }
    [[nodiscard]] bool hasLibraryContent() const { return !m_rootFolders.isEmpty() || !m_snapshot.unfiledDecks.isEmpty(); }
    [[nodiscard]] QList<Folder> childFolders(const QUuid &folderID) const { return m_childFoldersByParentID.value(folderID); }
    [[nodiscard]] std::optional<Folder> folder(const QUuid &id) const;
    [[nodiscard]] std::optional<Deck> deck(const QUuid &id) const;
    [[nodiscard]] std::optional<Flashcard> cachedCard(const QUuid &id) const;
    // The deck with its cards; only one deck is held at a time, read once until another is asked for.
    std::optional<Deck> deckWithCards(const QUuid &id);
    [[nodiscard]] QList<Flashcard> allCards() const;
    [[nodiscard]] bool hasCardData() const { return m_includesCards || m_cachedDeckWithCards.has_value(); }

    // Loading
    Q_INVOKABLE void reload();
    // The first load, once, shared by every caller that comes while it runs.
    QCoro::Task<void> loadIfNeeded();
    QCoro::Task<void> refresh();
    QCoro::Task<void> reloadOffMain();

    // Single edits: true when stored (the tree is then re-read), false with errorMessage set.
    bool createFolder(const QString &name, const std::optional<QUuid> &parentFolderId, const QString &symbolName,
                      DeckAccent accent);
    bool updateFolder(const QUuid &id, const QString &name, const QString &symbolName, DeckAccent accent);
    bool moveFolder(const QUuid &id, const std::optional<QUuid> &toParent);
    bool archiveFolder(const QUuid &id);
    bool createDeck(const QString &title, const std::optional<QUuid> &folderId, const QString &symbolName,
                    DeckAccent accent);
    bool updateDeck(const QUuid &id, const QString &title, const QString &symbolName, DeckAccent accent);
    bool moveDeck(const QUuid &id, const std::optional<QUuid> &toFolder);
    bool archiveDeck(const QUuid &id);
    void deleteCard(const QUuid &id);

    // Selection
    Q_INVOKABLE void beginSelection();
    Q_INVOKABLE void endSelection();
    void toggleFolderSelection(const QUuid &id);
    void toggleDeckSelection(const QUuid &id);
    void toggleCardSelection(const QUuid &id);
    [[nodiscard]] bool isFolderSelected(const QUuid &id) const { return m_selectedFolderIds.contains(id); }
    [[nodiscard]] bool isDeckSelected(const QUuid &id) const { return m_selectedDeckIds.contains(id); }
    [[nodiscard]] bool isCardSelected(const QUuid &id) const { return m_selectedCardIds.contains(id); }
    [[nodiscard]] qsizetype selectionCount() const
    {
        return m_selectedFolderIds.size() + m_selectedDeckIds.size() + m_selectedCardIds.size();
    }
    [[nodiscard]] bool hasSelection() const { return selectionCount() > 0; }

    // Bulk actions: item by item, failures counted, one reload, then the selection ends.
    Q_INVOKABLE void tagCards(const QString &name);
    Q_INVOKABLE void deleteSelectedCards();
    // Every selected deck, then every selected folder, deepest first, each straight into the target.
    void moveSelection(const std::optional<QUuid> &target);
    Q_INVOKABLE void archiveSelection();

    // The tree for QML; ids are LibraryTreeRecords texts, and a text that names nothing reads as
    // nothing (an invalid value, an empty list).
    [[nodiscard]] QVariantList rootFolderItems() const;
    [[nodiscard]] QVariantList unfiledDeckItems() const;
    Q_INVOKABLE QVariantList childFolderItems(const QString &folderId) const;
    // The decks directly in the folder.
    Q_INVOKABLE QVariantList deckItems(const QString &folderId) const;
    Q_INVOKABLE QVariant folderItem(const QString &id) const;
    Q_INVOKABLE QVariant deckItem(const QString &id) const;
    // The open deck's cards (LibraryCardRecord values), read as deckWithCards reads them.
    Q_INVOKABLE QVariantList cardItems(const QString &deckId);
    [[nodiscard]] LibrarySelectionRecord selection() const;
    Q_INVOKABLE void toggleFolderSelectionWithID(const QString &id);
    Q_INVOKABLE void toggleDeckSelectionWithID(const QString &id);
    Q_INVOKABLE void toggleCardSelectionWithID(const QString &id);
    // An empty text moves to the top level (unfiled).
    Q_INVOKABLE void moveSelectionTo(const QString &folderId);

    // The editor sheets: a new folder or deck in the given folder (an empty text: the top level), or
    // one item restyled (none when it is not in the snapshot). Their save runs the matching edit.
    Q_INVOKABLE tavrel::LibraryEditorSheet *makeNewFolderSheet(const QString &parentFolderId);
    Q_INVOKABLE tavrel::LibraryEditorSheet *makeFolderEditSheet(const QString &folderId);
    Q_INVOKABLE tavrel::LibraryEditorSheet *makeNewDeckSheet(const QString &folderId);
    Q_INVOKABLE tavrel::LibraryEditorSheet *makeDeckEditSheet(const QString &deckId);

    // The delete confirmation of one folder or deck (an invalid value when it is not in the snapshot).
    Q_INVOKABLE QVariant folderDeleteRequest(const QString &folderId) const;
    Q_INVOKABLE QVariant deckDeleteRequest(const QString &deckId) const;
    // Moves the requested item to the archive. True only when it went there: the page showing it is
    // left only then, while a failed delete stays on its page with the error text.
    Q_INVOKABLE bool confirmDelete(const tavrel::LibraryDeleteRequest &request);

    // Ancestors above the folder in the snapshot; a cyclic parent chain counts each folder once.
    [[nodiscard]] int folderDepth(const QUuid &id) const;
    // Whether the folder or one of its first 63 ancestors is selected; a walk that comes back to
    // `itself` (a cyclic chain) ends there with false.
    [[nodiscard]] bool isUnderSelectedFolder(const std::optional<QUuid> &start,
                                             const std::optional<QUuid> &itself = std::nullopt) const;

signals:
    void snapshotChanged();
    void hasLoadedSnapshotChanged();
    void errorMessageChanged();
    void isSelectingChanged();
    void selectionChanged();
    // The open deck was read again or dropped after a reload; snapshotChanged alone misses card edits
    // that leave the tree's counts equal, and comes before the open deck is read again.
    void cachedDeckChanged();

private:
    void applySnapshot(FolderLibrarySnapshot snapshot);
    void rebuildCaches(const FolderLibrarySnapshot &snapshot);
    void markLoaded();
    // Runs a single edit: reload and clear the text on success, the edit's text on failure.
    bool performEdit(const std::function<void()> &edit);
    // The closing steps of every bulk action.
    void finishBulkAction(int failures, const QString &countedSentence);
    void setSelecting(bool selecting);
    void toggle(QSet<QUuid> &set, const QUuid &id);

    [[nodiscard]] QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    void setErrorMessageText(const QString &text);
    [[nodiscard]] int selectionCountInt() const { return static_cast<int>(selectionCount()); }

    UseCases m_useCases;
    bool m_includesCards;
    SnapshotReader m_loadFoldersOffMain;

    FolderLibrarySnapshot m_snapshot;
    bool m_hasLoadedSnapshot = false;
    std::optional<QString> m_errorMessage;
    bool m_isSelecting = false;
    QSet<QUuid> m_selectedFolderIds;
    QSet<QUuid> m_selectedDeckIds;
    QSet<QUuid> m_selectedCardIds;

    bool m_isInitialLoadRunning = false;
    std::optional<QUuid> m_appearanceLoadID;
    std::optional<Deck> m_cachedDeckWithCards;

    QHash<QUuid, Folder> m_foldersByID;
    QHash<QUuid, QList<Folder>> m_childFoldersByParentID;
    QHash<QUuid, Deck> m_decksByID;
    QHash<QUuid, Flashcard> m_cardsByID;
    QList<Folder> m_rootFolders;

signals:
    // Internal: the shared first load has finished.
    void initialLoadFinished();
};

} // namespace tavrel
