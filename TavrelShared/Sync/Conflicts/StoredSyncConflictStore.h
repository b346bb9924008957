#pragma once

// The conflict store over the object store: the conflicts and rejected items of the selected data
// scope for the conflicts sheet, one conflict with both sides, and the resolution of a conflict as one
// unit of work on the shared main context. Reading never changes the context (conflict rows are read
// as completed copies); a resolution suspends only while the cloud side's images are prepared, lets
// its steps change the library and the sync bookkeeping without saving, and then saves once or rolls
// back. Main thread only.

#include "ObjectStore/ModelContext.h"
#include "ObjectStore/Predicate.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/SelectedScope.h"
#include "Sync/Conflicts/SyncConflictRepository.h"
#include "Sync/Conflicts/SyncConflictVocabulary.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "Sync/Protocol/SyncConflictSnapshots.h"

#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <span>
#include <vector>

namespace tavrel {

struct CardContentDocument;
struct StudyNoteBlock;
class StoredIncomingJournal;

// The named points of a resolution at which the optional fault hook is asked; the hook throws to
// make the resolution fail there.
enum class SyncConflictResolutionFaultPoint { afterMediaPrepared, beforeResolutionCommit, afterResolutionCommit };

template <>
inline std::span<const SyncConflictResolutionFaultPoint> allCases<SyncConflictResolutionFaultPoint>()
{
    static constexpr std::array values{SyncConflictResolutionFaultPoint::afterMediaPrepared,
                                       SyncConflictResolutionFaultPoint::beforeResolutionCommit,
                                       SyncConflictResolutionFaultPoint::afterResolutionCommit};
    return values;
}

[[nodiscard]] inline std::size_t qHash(SyncConflictResolutionFaultPoint point, std::size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(point), seed);
}

class StoredSyncConflictStore final : public SyncConflictRepository {
public:
    using Clock = std::function<QDateTime()>;
    using LocalMutationSignal = std::function<void()>;
    using FaultInjector = std::function<void(SyncConflictResolutionFaultPoint)>;
    using ConflictRow = persistence::PersistedSyncConflict;

    // The messages of refused learning events, by their terminal code (any other code: the general one).
    [[nodiscard]] static QString refusedLearningEventMessage(const QString &code);

    // `journal` is the sync persistence the engine uses, over the same context and scope provider; it
    // outlives the store. The store stages through an outbox of its own over that context.
    StoredSyncConflictStore(store::ModelContext context, persistence::SyncScopeSelection &scopeProvider,
                            StoredIncomingJournal &journal, LocalMutationSignal localMutationSignal,
                            FaultInjector faultInjector, Clock now, QSet<ConflictResolution> enabledResolutions);
    ~StoredSyncConflictStore() override;
    StoredSyncConflictStore(const StoredSyncConflictStore &) = delete;
    StoredSyncConflictStore &operator=(const StoredSyncConflictStore &) = delete;

    // Oldest first; a card conflict covered by its note's deletion is listed only behind that note.
    [[nodiscard]] QList<SyncConflictSummary> conflictSummaries() const override;
    // Stored issues and refused learning events, oldest first; at equal instants stored issues first.
    [[nodiscard]] QList<SyncIssueSummary> issueSummaries() const override;
    // Also for a covered card conflict; none for an id of another scope.
    [[nodiscard]] std::optional<SyncConflictDetail> conflictDetail(const QUuid &conflictID) const override;
    QCoro::Task<void> resolve(QUuid conflictID, ConflictResolution resolution) override;

    // Throws OperationCancelled unless the selected scope, its epoch and its waiting flag are those
    // of `snapshot`.
    void verifyScope(const SyncScopeSnapshot &snapshot) const;

    [[nodiscard]] const QSet<ConflictResolution> &enabledResolutions() const { return m_enabledResolutions; }

    // Scoped lookups of the selected scope; an invalid view (or nothing) when absent or the fetch fails.
    [[nodiscard]] persistence::PersistedFlashcard flashcardRow(const QUuid &cardID) const;
    [[nodiscard]] persistence::PersistedDeck deckRow(const QUuid &deckID) const;
    [[nodiscard]] persistence::PersistedNote noteRow(const QUuid &noteID) const;
    [[nodiscard]] std::vector<persistence::PersistedStudyNoteBlock> studyNoteBlockRows(const QUuid &noteID) const;
    [[nodiscard]] persistence::PersistedSyncState syncStateRow() const;

    // The card rows of a note, and the card of an id, within a scope.
    [[nodiscard]] static store::Predicate cardsOfNotePredicate(const QString &scope, const QUuid &noteID);
    [[nodiscard]] static store::Predicate cardByIDPredicate(const QString &scope, const QUuid &cardID);

private:
    [[nodiscard]] QString selectedScope() const;
    [[nodiscard]] SyncScopeSnapshot scopeSnapshot() const;
    // Both stored sides of a row as read, decoded once per stored document (see m_readSides).
    struct ReadSides {
        std::optional<QByteArray> localData;
        std::optional<QByteArray> remoteData;
        std::optional<SyncLocalMutationSnapshot> local;
        std::optional<SyncRemoteSnapshot> remote;
    };
    // The columns of a conflict row that the sheet shows, read without loading the row as a record.
    struct ListedConflict {
        QUuid conflictID;
        QString kind;
        QUuid entityID;
        std::int64_t serverRevision = 0;
        QString message;
        // Microseconds since the epoch; an absent instant sorts first.
        std::int64_t createdAt = 0;
        QDateTime updatedAt;
        QString originRaw;
        QString resolutionStateRaw;
        std::optional<QByteArray> localData;
        std::optional<QByteArray> remoteData;
    };
    [[nodiscard]] static ListedConflict listedConflict(const ConflictRow &row);
    // Sides decoded over the thread pool while the rows are still being read, by conflict id, in
    // batches; each batch is waited for before this is gone, on every way out.
    struct EarlySides {
        std::vector<QFuture<std::vector<std::pair<QUuid, ReadSides>>>> batches;
        EarlySides() = default;
        EarlySides(const EarlySides &) = delete;
        EarlySides &operator=(const EarlySides &) = delete;
        ~EarlySides();
        // Waits for every batch and moves its sides into `held`, replacing what it held for their ids.
        void takeInto(QHash<QUuid, ReadSides> &held);
    };
    // The scope's rows oldest first, or the row of an id: as stored when both sides are there (only
    // read, never changed), else the sync persistence's completed copy. A failed read gives none. The
    // sides of rows whose bytes are not the ones held start decoding into `early` as they are read.
    [[nodiscard]] std::vector<ListedConflict> readListedConflicts(EarlySides &early) const;
    [[nodiscard]] ConflictRow readConflictRow(const QUuid &conflictID) const;
    [[nodiscard]] const ReadSides &readSides(const QString &scope, const ListedConflict &row) const;
    // The sides of many rows at once, in their order: over the thread pool when there are enough of
    // them to pay for it (each is a pure decoding of its own copy of the bytes).
    [[nodiscard]] static std::vector<ReadSides> decodeSides(std::vector<ReadSides> stored);
    [[nodiscard]] SyncConflictSummary summary(const ListedConflict &row, const ReadSides &sides) const;
    // The note conflict that covers a card conflict (both cloud sides deletions), else an invalid view.
    [[nodiscard]] ConflictRow coveringNoteConflict(const ConflictRow &row) const;
    // The card conflicts a note conflict's deletion covers, oldest first; none for any other row.
    [[nodiscard]] std::vector<ConflictRow> coveredCardConflicts(const ConflictRow &row) const;

    // The resolve transaction: one sequence per resolution, the fault points and the one save.
    QCoro::Task<void> resolveGroup(ConflictRow primary, std::vector<ConflictRow> covered, ConflictResolution resolution,
                                   SyncScopeSnapshot snapshot);
    void resolveKeepingLocal(const ConflictRow &primary, const std::vector<ConflictRow> &covered);
    QCoro::Task<void> resolveTakingServer(ConflictRow primary, std::vector<ConflictRow> covered,
                                          SyncScopeSnapshot snapshot);
    QCoro::Task<void> resolveSavingCopy(ConflictRow primary, std::vector<ConflictRow> covered,
                                        SyncScopeSnapshot snapshot);
    // The cloud side's images on this device; the only suspension of a resolution.
    QCoro::Task<void> prepareMedia(SyncRemoteSnapshot remote, SyncScopeSnapshot snapshot);
    // verifyScope (when a snapshot is given), beforeResolutionCommit, the save, afterResolutionCommit;
    // any failure there rolls back and is thrown.
    void commit(const std::optional<SyncScopeSnapshot> &snapshot);
    // After the suspension: the group's rows as stored now. A primary row settled or replaced
    // meanwhile (a new recording gets a new id) is notFound: its cloud side is no longer the one asked
    // for, and dropping the entity's pending change then could lose a newer edit.
    void reloadGroup(ConflictRow &primary, std::vector<ConflictRow> &covered) const;
    void faultPoint(SyncConflictResolutionFaultPoint point) const;
    // Runs `body`; on any failure rolls the context back and throws that failure on.
    void rollingBack(const std::function<void()> &body);

    // The resolution steps; none saves (StoredSyncConflictResolution.cpp).
    void restageLocalChange(const ConflictRow &row);
    [[nodiscard]] std::int64_t nextDirtyGeneration();
    [[nodiscard]] bool discardLocalChange(const ConflictRow &row, const SyncRemoteSnapshot &remote);
    void resolveCoveredConflicts(const std::vector<ConflictRow> &rows);
    // `cloudDeletes`: the cloud's version is a deletion, so a copied deck takes what the original still holds.
    void saveLocalCopy(const SyncLocalMutationSnapshot &local, const QString &kind, bool cloudDeletes);

    // Keeping both: this device's side as a new item, or a recovery copy (StoredSyncConflictCopies.cpp).
    void copyFolder(const SyncLocalMutationSnapshot &local);
    [[nodiscard]] QUuid copyDeck(const SyncLocalMutationSnapshot &local);
    void moveDeckCardsToCopy(const QUuid &deckID, const QUuid &copyID);
    void copyNote(const SyncLocalMutationSnapshot &local);
    void copyCard(const SyncLocalMutationSnapshot &local);
    void copyStudyNote(const SyncLocalMutationSnapshot &local);
    void copyStudyNoteBlock(const SyncLocalMutationSnapshot &local);
    void copyCalendarItem(const SyncLocalMutationSnapshot &local, const QString &kind);
    void keepRecoveryCopy(const SyncLocalMutationSnapshot &local, const QString &kind);
    void copyCardRow(const persistence::PersistedFlashcard &source, const QUuid &noteID,
                     const CardContentDocument &document, const QUuid &deckID);
    void insertCopiedStudyNoteBlock(const StudyNoteBlock &block, const QUuid &noteID, const QString &orderKey);

    store::ModelContext m_context;
    persistence::SyncScopeSelection &m_scopeProvider;
    StoredIncomingJournal &m_journal;
    StoredContentOutbox m_outbox;
    LocalMutationSignal m_localMutationSignal;
    FaultInjector m_faultInjector;
    Clock m_now;
    QSet<ConflictResolution> m_enabledResolutions;
    // The decoded sides of the conflicts last read, by conflict id, for the scope they were read in:
    // the sheet asks for every detail right after the list, and decoding the stored documents is
    // most of a read. An entry serves only while the stored bytes are the ones it was decoded from.
    mutable QHash<QUuid, ReadSides> m_readSides;
    mutable QString m_readSidesScope;
    // The summaries of the rows the last list read, by conflict id, with the store's change stamp
    // taken before that read: while the stamp still holds they and the sides held for them are what
    // a fetch would find, so the details the sheet asks for right after the list need no fetch each.
    mutable QList<SyncConflictSummary> m_listedSummaries;
    mutable QHash<QUuid, qsizetype> m_listedIndex;
    mutable store::StoreChangeStamp m_listedStamp;
    mutable QString m_listedScope;

    // resolution steps and copies
    // A stored side of a conflict; none for an empty column or one that does not read.
    [[nodiscard]] static std::optional<SyncLocalMutationSnapshot> storedLocalSide(const ConflictRow &row);
    [[nodiscard]] static std::optional<SyncRemoteSnapshot> storedRemoteSide(const ConflictRow &row);
    [[nodiscard]] static std::optional<SyncLocalMutationSnapshot>
    storedLocalSide(const std::optional<QByteArray> &data);
    [[nodiscard]] static std::optional<SyncRemoteSnapshot> storedRemoteSide(const std::optional<QByteArray> &data);
    // A payload as the sync coder writes it into a row; none for no payload or one without a JSON form.
    [[nodiscard]] static std::optional<QByteArray> storedPayloadData(const std::optional<JSONValue> &payload);
    // The tests call the steps one at a time, as the transaction does.
    friend struct StoredSyncConflictStepsAccess;
};

} // namespace tavrel
