#pragma once

// The library kept in the object store: every read and write is confined to the selected data scope,
// reads hide archived folders (and everything below them) and archived decks, and every write of
// synced content is saved once together with the content-outbox rows that stage it for sync and the
// scheduler-policy events it records, or rolled back whole with the error passed on.
//
// The application builds one live instance on the store's main context (main thread only) and, for
// work off the main thread, read-only instances on a fresh context with the scope pinned.

#include "Library/DeckRepository.h"
#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/SelectedScope.h"
#include "Repositories/StoreWriteCommit.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrel {

class StoredContentOutbox;
class SchedulerPolicyStaging;

namespace store {
class ModelContainer;
}

namespace persistence {
class PersistedDeck;
class PersistedFlashcard;
class PersistedFolder;
class PersistedNote;
} // namespace persistence

class LocalDeckRepository final : public DeckRepository {
public:
    using CommitFaultInjector = std::function<void(S3DomainCommitFaultPoint)>;
    using Clock = std::function<QDateTime()>;

    struct Collaborators {
        // Writes stage their outbox rows here; none: writes stage nothing and otherwise behave alike.
        StoredContentOutbox *outbox = nullptr;
        // Deck inserts and scheduler changes record their policy here; none: nothing is recorded.
        SchedulerPolicyStaging *policyStager = nullptr;
        CommitFaultInjector commitFaultInjector;
        // Called after every successful save.
        std::function<void()> onSyncWorthyCommit;
        // The instant of due counts and policy events; the system clock when none.
        Clock now;
    };

    // The outbox, when given, must work on the same context, so its rows are saved or rolled back
    // together with the repository's. The scope provider and collaborators outlive the repository.
    LocalDeckRepository(store::ModelContext context, const persistence::SelectedScope &scopeProvider,
                        Collaborators collaborators);
    LocalDeckRepository(store::ModelContext context, const persistence::SelectedScope &scopeProvider);
    ~LocalDeckRepository() override;

    // A repository for reads off the main thread: a fresh context of the container, the given scope
    // pinned, and no outbox, stager, fault point or callback. Use it on the thread that made it.
    [[nodiscard]] static std::unique_ptr<LocalDeckRepository> readOnly(store::ModelContainer &container,
                                                                       const QString &scope);

    using DeckRepository::folderLibrarySnapshot;

    [[nodiscard]] QList<Folder> fetchFolders() const override;
    [[nodiscard]] QList<Folder> folderSummaries() const override;
    [[nodiscard]] QList<Folder> fetchFoldersInParent(const std::optional<QUuid> &parentID) const override;
    [[nodiscard]] QList<Deck> fetchDecks() const override;
    [[nodiscard]] QList<Deck> fetchDecksInFolder(const std::optional<QUuid> &folderID) const override;
    [[nodiscard]] std::optional<Deck> fetchDeck(const QUuid &deckID) const override;
    [[nodiscard]] QList<Deck> fetchRecentDecks(qsizetype limit) const override;
    [[nodiscard]] QList<Deck> deckSummaries() const override;
    [[nodiscard]] QList<Deck> recentDeckSummaries(qsizetype limit) const override;
    [[nodiscard]] std::optional<Deck> deckSummary(const QUuid &deckID) const override;
    [[nodiscard]] std::optional<Deck> deckMetadata(const QUuid &deckID) const override;
    [[nodiscard]] QList<Deck> allDeckMetadata() const override;
    // One row through the unique scoped key: a deck's other cards are never read.
    [[nodiscard]] std::optional<Flashcard> deckCard(const QUuid &deckID, const QUuid &cardID) const override;
    [[nodiscard]] QList<CardSchedulingState> cardSchedulingStates(const QUuid &deckID) const override;
    // A number that moves with every stored write of the deck's cards, their states and their notes
    // in the selected scope, so what was read of the cards at one value holds while it stays; none
    // while this repository's context holds writes not saved yet, or when the store keeps none.
    [[nodiscard]] std::optional<std::int64_t> deckContentRevision(const QUuid &deckID) const;
    [[nodiscard]] QList<Flashcard> cards(const QList<QUuid> &cardIDs) const override;
    [[nodiscard]] FolderLibrarySnapshot folderLibrarySnapshot() const override;
    [[nodiscard]] FolderLibrarySnapshot folderLibrarySnapshot(bool includingCards) const override;

    void saveReviewState(const ReviewState &state, const QUuid &cardID, const QUuid &deckID) override;
    void updateSchedulerState(const SchedulerState &state, const ReviewState &legacyReviewState, const QUuid &cardID,
                              const QUuid &deckID) override;

    void createFolder(const Folder &folder) override;
    void updateFolder(const Folder &folder) override;
    void deleteFolder(const QUuid &folderID) override;
    void createDeck(const Deck &deck) override;
    void updateDeck(const Deck &deck) override;
    void deleteDeck(const QUuid &deckID) override;
    void createFlashcard(const Flashcard &card) override;
    void updateFlashcard(const Flashcard &card) override;
    void deleteFlashcard(const QUuid &cardID) override;
    [[nodiscard]] std::optional<SyncEditBaseline> editBaseline(const QUuid &cardID) const override;
    void updateCard(const Flashcard &card, const std::optional<SyncEditBaseline> &editedFrom) override;
    void createCards(const QList<Flashcard> &cards) override;
    void createDeckWithCards(const Deck &deck, const QList<Flashcard> &cards) override;
    // The page cache (KiB) a write of `cards` cards keeps until its commit: the default for a few,
    // more for an import, whose rows and index pages outgrow the default cache many times over.
    [[nodiscard]] static std::optional<int> batchPageCacheKiB(qsizetype cards);
    void createContent(const QList<Folder> &folders, const QList<Deck> &decks,
                       const QList<Flashcard> &cards) override;
    // The read of one deck's due states (?1 scope, ?2 instant, ?3 deck), as a deck's summary counts them.
    [[nodiscard]] static const std::string &oneDeckDueStatement();
    // What createContent stores, written in short saves of a few hundred cards as the steps come, so
    // that the store's write lock is never held for long and a learner's write made meanwhile waits
    // at most one short save. The import's top folders and decks carry the pending mark
    // (PendingImports.h) until one small last save clears it and records the decks' policies: until
    // then no read shows anything of the import and the push holds its outbox rows back. A failure or
    // cancel at any point (what `next` throws, a save that fails, the last save's fault point) removes
    // what the earlier saves wrote, a short save at a time, and passes the error on; what a failing
    // store keeps of it stays out of sight until the next open removes it.
    void createContentInSteps(const QList<Folder> &folders,
                              const std::function<std::optional<ContentStep>()> &next) override;
    // Removes the rows of an unpublished import of the scope under the given top folders and decks
    // (those still carrying the mark), a short save at a time and the marked rows last, so nothing
    // of it shows at any point; its outbox rows go before the rows that hold them back. Throws the
    // store's errors, what is left then stays out of sight.
    static void discardPendingImport(store::ModelContext &context, const QString &scope, const QSet<QUuid> &tops);
    // The same for every import left unpublished in any scope (one that a kill stopped): the open's
    // clean-up.
    static void discardUnfinishedImports(store::ModelContext &context);

    [[nodiscard]] QList<ArchivedItem> archivedItems() const override;
    void archiveFolder(const QUuid &folderID, const QDateTime &at) override;
    void archiveDeck(const QUuid &deckID, const QDateTime &at) override;
    void restoreFolder(const QUuid &folderID) override;
    void restoreDeck(const QUuid &deckID) override;
    PurgedContent purgeFolder(const QUuid &folderID) override;
    PurgedContent purgeDeck(const QUuid &deckID) override;

    // The hidden folder set of the selected scope: archived folders and those with an archived
    // ancestor at most 64 parent links up (a longer or cyclic chain counts as visible).
    [[nodiscard]] QSet<QUuid> hiddenFolderIDs() const;

private:
    class Writer;
    friend class Writer;

    [[nodiscard]] QString selectedScopeID() const { return m_scope.selectedScopeId(); }
    [[nodiscard]] QDateTime now() const;
    [[nodiscard]] static QSet<QUuid> hiddenAmong(const std::vector<persistence::PersistedFolder> &folders);
    [[nodiscard]] static bool isDeckActive(const persistence::PersistedDeck &row, const QSet<QUuid> &hidden);
    [[nodiscard]] static QSet<QUuid> subtreeIDs(const QUuid &rootID,
                                                const std::vector<persistence::PersistedFolder> &folders);
    [[nodiscard]] std::vector<persistence::PersistedDeck> activeDeckRows(const QSet<QUuid> &hidden) const;
    [[nodiscard]] persistence::PersistedDeck activeDeckRow(const QUuid &deckID) const;
    [[nodiscard]] QHash<QUuid, DeckStats> deckStats(const QList<QUuid> &deckIDs) const;
    [[nodiscard]] QList<Deck> deckValues(const std::vector<persistence::PersistedDeck> &rows) const;
    [[nodiscard]] QList<Folder> folderValues(const std::vector<persistence::PersistedFolder> &folders,
                                             const QSet<QUuid> &hidden, bool withDecks) const;
    [[nodiscard]] QList<Deck> summaries(const std::vector<persistence::PersistedDeck> &rows) const;
    [[nodiscard]] QList<CardSchedulingState> readSchedulingStates(const QString &scope, const QUuid &deckID) const;
    [[nodiscard]] std::optional<std::int64_t> schedulingRevision(const QString &scope, const QUuid &deckID) const;

    // Runs one write: the body answers whether it changed anything; a body that throws rolls the
    // context back and passes its error on; a change ends with the commit step. `editedFrom`, when
    // given, is the baseline of the card edit the write saves.
    template <typename Body>
    void write(Body &&body, const std::optional<SyncEditBaseline> *editedFrom = nullptr);
    // A card replaced whole, or inserted when its id is not stored yet; its deck must be stored.
    void writeCard(const Flashcard &card, const std::optional<SyncEditBaseline> *editedFrom);
    // The commit step: the beforeSave fault point, one save (rolled back and passed on when it
    // fails), the afterSave fault point whose failure is ignored, then the callback.
    void commit();

    // The scheduling views read last, most recent first, as sessions are built from the same few decks
    // again and again. An entry is keyed by scope, deck and the deck's revision, which triggers move
    // on every write of the deck's cards and of their review states, by any writer on any connection;
    // the revision is read before the view, so a view is never kept under a revision older than it.
    // A read finding another revision reads the view afresh and replaces the entry; the least recently
    // used entry is dropped beyond the bound. Nothing is kept or served while the context has unsaved
    // changes (a rollback would take the revision back with them) or when the revision cannot be read.
    struct CachedSchedulingView {
        QString scope;
        QUuid deckID;
        std::int64_t revision = 0;
        QList<CardSchedulingState> view;
    };
    static constexpr std::size_t schedulingViewCacheSize = 8;
    mutable std::vector<CachedSchedulingView> m_schedulingViews;

    mutable store::ModelContext m_context;
    std::unique_ptr<persistence::FixedSelectedScope> m_pinnedScope; // read-only instances only
    const persistence::SelectedScope &m_scope;
    Collaborators m_with;
};

} // namespace tavrel
