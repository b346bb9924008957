#pragma once

// The outgoing side of the stored sync bookkeeping: ordered content batches with their holds, the
// per-item push answers, the repair and requeue passes of the content outbox, the image uploads
// (StoredOutgoingMediaPreparation) and the learning outbox (StoredOutgoingLearning). One instance per
// opened library, on the main thread, over the main context. Every requirement that writes saves
// once or rolls back before it returns, so the shared context is never left dirty.

#include "Sync/Engine/PersonalSyncPersistence.h"
#include "Sync/Outbox/StoredOutgoingLearning.h"
#include "Sync/Outbox/StoredOutgoingMediaPreparation.h"
#include "Sync/Scope/StoredSyncScope.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavrel {

class IncomingChangeApplier;
class InstallationIdentity;
class MediaStore;
class MediaSyncClient;
struct SyncContentMutationV2;
struct SyncResultV2DTO;

class StoredOutgoingSync final : public StoredSyncScope, public OutgoingSyncPersistence {
public:
    // What the container hands over besides the scope. The identity, the media store and the applier
    // outlive this object.
    struct Collaborators {
        // Without one (a container that never sends) there is no learning event to send or repair.
        const InstallationIdentity *identityProvider = nullptr;
        std::shared_ptr<MediaSyncClient> mediaClient{};
        MediaStore *mediaStore = nullptr;
        // Brings back a parked card whose note another device deleted (the incoming journal).
        IncomingChangeApplier *incomingApplier = nullptr;
    };

    struct InFlightEntity {
        QString kind;
        QUuid entityID;
        friend bool operator==(const InFlightEntity &, const InFlightEntity &) = default;
    };

    StoredOutgoingSync(StoredSyncScope scope, Collaborators collaborators);
    ~StoredOutgoingSync() override;
    StoredOutgoingSync(const StoredOutgoingSync &) = delete;
    StoredOutgoingSync &operator=(const StoredOutgoingSync &) = delete;

    // Never fails; see StoredOutgoingSyncBatches.cpp for the order and the holds.
    [[nodiscard]] std::vector<SyncContentMutationV2> nextContentBatch(std::int64_t limit) override;
    // The same batch in three kinds of step: the rows read, their mutations encoded a bounded share at
    // a time, and the hand-outs written and saved at once. Nothing is written before that last step,
    // so the context holds no change across a turn; a row staged again or answered meanwhile is left
    // for the next batch.
    [[nodiscard]] QCoro::Task<std::vector<SyncContentMutationV2>> nextContentBatchInSteps(std::int64_t limit) override;
    // The images of waiting rows uploaded; see StoredOutgoingMediaPreparation.
    [[nodiscard]] QCoro::Task<std::int64_t> prepareMedia(std::int64_t limit, CancellationToken cancellation) override;
    using OutgoingSyncPersistence::prepareMedia;
    // The learning outbox, see StoredOutgoingLearning.
    [[nodiscard]] std::vector<LearningEventEnvelope> nextLearningBatch(std::int64_t limit) override;
    // The repairs, each with a form answering how many rows it re-staged or requeued.
    void reconcileContentOutbox() override { (void)reconcileContentRows(); }
    std::int64_t reconcileContentRows();
    void reconcileLearningOutbox() override;
    void requeueParkedContent() override { (void)requeueParkedContentRows(); }
    std::int64_t requeueParkedContentRows();
    void checkLearningClocks() override;
    // One save for the whole answer; throws the hook's or the save's error after rolling back.
    void applyContentResults(const std::vector<SyncResultV2DTO> &results) override;
    // A share of the results at a time, each applied as applyContentResults applies a whole answer
    // (one save), with a turn between them; the shares after one that fails, or after the selection
    // moved on, are not applied.
    [[nodiscard]] QCoro::Task<void> applyContentResultsInSteps(std::vector<SyncResultV2DTO> results) override;
    void applyLearningResults(const std::vector<SyncResultV2DTO> &results) override;

    [[nodiscard]] const QHash<QUuid, InFlightEntity> &inFlightContentEntities() const { return m_inFlight; }

private:
    class HoldLookups;
    class BatchResults;
    struct PlannedHandOut;
    // The mutation handed out under an id, as its bytes were recorded: the base revision it was sent
    // with, read back without decoding the bytes again while the row still holds them.
    struct SentMutation {
        QByteArray data;
        std::optional<std::int64_t> baseRevision;
    };

    // Batches.
    [[nodiscard]] std::vector<Row> collectBatchCandidates(std::int64_t limit, HoldLookups &lookups);
    [[nodiscard]] std::vector<QUuid> pendingParentDeletes(const QString &scope);
    void prefetchHoldLookups(const std::vector<Row> &page, HoldLookups &lookups);
    [[nodiscard]] bool isHeld(const Row &row, HoldLookups &lookups);
    [[nodiscard]] bool isHeldByParentDelete(const Row &row, HoldLookups &lookups);
    [[nodiscard]] Row cachedOutboxRow(const QString &kind, const QUuid &entityID, HoldLookups &lookups);
    [[nodiscard]] std::optional<QUuid> noteOfCard(const QUuid &cardID, HoldLookups &lookups);
    [[nodiscard]] std::vector<Row> orderByDependencies(const std::vector<Row> &candidates, HoldLookups &lookups);
    [[nodiscard]] std::vector<std::pair<QString, QUuid>> dependencies(const Row &row, HoldLookups *lookups);
    // The batch's rows in push order, each with what its hand-out needs; writes nothing.
    [[nodiscard]] std::vector<PlannedHandOut> planContentBatch(std::int64_t limit);
    // Encodes the fresh mutations of plans [from, to): no store access, no write.
    static void encodeHandOuts(std::vector<PlannedHandOut> &plans, std::size_t from, std::size_t to);
    // Writes the hand-outs of the rows still as planned and saves; answers their mutations.
    [[nodiscard]] std::vector<SyncContentMutationV2> recordHandOuts(std::vector<PlannedHandOut> &plans,
                                                                    const QString &scope);
    [[nodiscard]] std::optional<std::int64_t> sentBaseRevisionOf(const Row &row, const QUuid &mutationID) const;

    // Results.
    [[nodiscard]] Row rowForPushedMutationID(const QUuid &mutationID) const;
    [[nodiscard]] Row rowForMutationID(const QUuid &mutationID) const;
    void prefetchResults(const std::vector<SyncResultV2DTO> &results, BatchResults &batch);
    void applyPushedRowResult(const SyncResultV2DTO &result, Row &row, BatchResults &batch);
    [[nodiscard]] bool applyResultByEntity(const SyncResultV2DTO &result, Row &row, const QString &kind,
                                           const QUuid &entityID, BatchResults &batch);
    [[nodiscard]] bool adoptEquivalentServerVersion(Row &row, const SyncResultV2DTO &result, BatchResults &batch);
    void recordPushConflict(const SyncResultV2DTO &result, const Row &row, const QString &kind, const QUuid &entityID,
                            BatchResults &batch);
    void recordKnownRevision(const QString &kind, const QUuid &entityID, std::int64_t revision,
                             std::optional<std::int64_t> lineage, BatchResults &batch);
    void clearConflictOf(const QString &kind, const QUuid &entityID, BatchResults &batch);
    // Inserts the known revisions the answer has added so far; their keys are read from the store again.
    void insertNewKnownRevisions(BatchResults &batch);
    // Those and the deletes of the rows the answer has settled so far.
    void writeBatchChanges(BatchResults &batch);
    // A "media_not_ready" answer: the row waits for its images again, its payload naming the local
    // attachments in place of the server's assets, which are forgotten so they are uploaded again.
    void returnToMediaPreparation(Row &row);
    void requeueWaitingChildren(const QSet<QString> &acceptedKeys);
    void requeueRow(Row &row);
    void pruneRestagedKeys(const QSet<QString> &answeredKeys);
    [[nodiscard]] bool waitsForParent(const Row &row) const;
    [[nodiscard]] bool dependenciesReachedServer(const Row &row);

    // Repairs.
    [[nodiscard]] std::int64_t settleOrphanedCardUpserts();
    // The parked card comes back from its pending version as a conflict with the cloud's deletion;
    // saves. A failed apply is rolled back and answers false; a failed save throws.
    [[nodiscard]] bool recreateOrphanedCard(Row &row, const JSONValue &payload, std::int64_t revision);

    IncomingChangeApplier *m_incomingApplier;
    std::optional<StoredOutgoingLearning> m_learning;
    StoredOutgoingMediaPreparation m_media;
    QHash<QUuid, InFlightEntity> m_inFlight;
    QHash<QUuid, SentMutation> m_sent;
};

} // namespace tavrel
