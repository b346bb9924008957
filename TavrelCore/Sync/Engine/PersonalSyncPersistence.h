#pragma once

// The sync engine's three views of the local sync bookkeeping of the selected data scope, one per
// stage of a cycle: the status and sync dates (with the scope's epoch and ownership flag), the
// outgoing side (outboxes, media uploads, the push answers) and the incoming side (journal, snapshot
// download, apply loop). The stored implementations live in the application layer; the local-only
// twin below stands in while sync is off. Every requirement is called on the main thread. Those
// that return a task or may throw are the ones the engine catches failures of; the others never fail.

#include "Foundation/Cancellation.h"
#include "LibraryLocation/ScopeValues.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tavrel {

struct LearningEventEnvelope;
struct RawSyncEnvelope;
struct SyncBootstrapPageV2;
struct SyncBootstrapResumePoint;
struct SyncContentMutationV2;
struct SyncPersistenceStatus;
struct SyncResultV2DTO;

// The scope a cycle runs for, its counters and its sync dates.
class SyncStatusPersistence {
public:
    virtual ~SyncStatusPersistence() = default;

    // The epoch of the scope selected at the moment of the call.
    [[nodiscard]] virtual PersonalSyncScopeEpoch scopeEpoch() const = 0;
    // The scope waits for the user's decision about data already on this device.
    [[nodiscard]] virtual bool awaitsOwnershipDecision() const = 0;
    // The counters of the selected scope. Throws the store's error when they cannot be read: the
    // engine then ends the cycle localApplicationFailed and the controller keeps the counters it
    // showed last.
    [[nodiscard]] virtual SyncPersistenceStatus status() const = 0;
    [[nodiscard]] virtual std::optional<QDateTime> lastSyncedAt() const = 0;
    virtual void setLastSyncedAt(const QDateTime &date) = 0;
    virtual void setNextAllowedAt(const std::optional<QDateTime> &date) = 0;
    [[nodiscard]] virtual std::optional<QDateTime> nextAllowedAt() const = 0;
};

// What is pushed: content and learning batches, their images, the answers, the repairs.
class OutgoingSyncPersistence {
public:
    virtual ~OutgoingSyncPersistence() = default;

    // Pending content mutations, oldest first, at most `limit`; answered items are no longer offered.
    [[nodiscard]] virtual std::vector<SyncContentMutationV2> nextContentBatch(std::int64_t limit) = 0;
    // The same batch worked out in steps that each hold the thread briefly, the event loop taking a
    // turn between them, so that a push never stalls the window; what the push stage asks. A
    // persistence whose batches are cheap answers nextContentBatch in one step, the default.
    [[nodiscard]] virtual QCoro::Task<std::vector<SyncContentMutationV2>> nextContentBatchInSteps(std::int64_t limit);
    // Makes the media of up to `limit` items ready; answers how many. May fail. Once `cancellation`
    // is set no further upload starts and one under way is aborted: the call fails with
    // OperationCancelled and the item it was on stays as it was before the call.
    [[nodiscard]] virtual QCoro::Task<std::int64_t> prepareMedia(std::int64_t limit, CancellationToken cancellation) = 0;
    [[nodiscard]] QCoro::Task<std::int64_t> prepareMedia(std::int64_t limit)
    {
        return prepareMedia(limit, CancellationToken());
    }
    // Pending learning events in push order, at most `limit`.
    [[nodiscard]] virtual std::vector<LearningEventEnvelope> nextLearningBatch(std::int64_t limit) = 0;
    // Repairs and requeues at fixed points of a cycle. Each may throw.
    virtual void reconcileContentOutbox() = 0;
    virtual void reconcileLearningOutbox() = 0;
    virtual void requeueParkedContent() = 0;
    virtual void checkLearningClocks() = 0;
    // The server's (or the engine's own) results for pushed items. May throw.
    virtual void applyContentResults(const std::vector<SyncResultV2DTO> &results) = 0;
    virtual void applyLearningResults(const std::vector<SyncResultV2DTO> &results) = 0;
    // The answer to one content request applied in steps with a turn of the event loop between
    // them, what the push stage asks: each step applies and saves a share of the results, so a
    // failure keeps the shares before it and leaves the rest to be sent again under the same ids.
    // Steps stop once the selection moved on. By default one step, applyContentResults. May throw.
    [[nodiscard]] virtual QCoro::Task<void> applyContentResultsInSteps(std::vector<SyncResultV2DTO> results);
};

// What arrives: the snapshot download, the change-feed pages and the apply loop.
class IncomingSyncPersistence {
public:
    virtual ~IncomingSyncPersistence() = default;

    // The scope's snapshot is complete and a cursor is stored.
    [[nodiscard]] virtual bool isBootstrapped() const = 0;
    // The change-feed cursor; none when absent or empty.
    [[nodiscard]] virtual std::optional<QString> cursor() const = 0;
    // Journals one snapshot page; may throw SyncError incomingJournalFull.
    virtual void commitBootstrapPage(const SyncBootstrapPageV2 &page) = 0;
    // Journals one pull page and stores its next cursor. May throw.
    virtual void commitDeltaPage(const std::vector<RawSyncEnvelope> &changes, const QString &nextCursor) = 0;
    // The same page with the work that reads no store (each change keyed and encoded as the journal
    // keeps it) done off the main thread first, the event loop running meanwhile, then journalled in
    // one save as commitDeltaPage journals it: what the pull stage asks. Once `cancellation` is set
    // or the selected scope changed meanwhile, nothing is written and the call fails with
    // OperationCancelled. By default commitDeltaPage at once. May throw as commitDeltaPage does.
    [[nodiscard]] virtual QCoro::Task<void> commitDeltaPageInSteps(std::vector<RawSyncEnvelope> changes, QString nextCursor,
                                                                   CancellationToken cancellation);
    // Forgets the bootstrap progress and the cursor, so the next bootstrap starts over.
    virtual void discardBootstrapProgress() = 0;
    // Prepares a fresh bootstrap after the server rewound its feed, re-staging local content.
    virtual void beginRewoundBootstrap(std::int64_t restoreEpoch) = 0;
    // Whether beginRewoundBootstrap re-staged local content since the last call; clears the mark.
    [[nodiscard]] virtual bool takeReStagedFlag() = 0;
    // Where an interrupted snapshot download goes on.
    [[nodiscard]] virtual std::optional<SyncBootstrapResumePoint> bootstrapResumePoint() const = 0;
    // Moves parked incoming changes back to pending; answers how many. May throw.
    virtual std::int64_t requeueParkedIncoming() = 0;
    // Prepares the images of the oldest journalled change waiting for them; true while it wants to
    // be called again. May fail with IncomingMediaDeferred. Cancelled as prepareMedia is: the change
    // keeps waiting for its images, and what was downloaded before stays for the next call.
    [[nodiscard]] virtual QCoro::Task<bool> prepareIncomingMedia(bool serverAnswered, CancellationToken cancellation) = 0;
    // Applies the next journalled change; false when none is pending. May throw.
    [[nodiscard]] virtual bool applyNextIncoming() = 0;
    // One step of the apply stage on the main thread: settles the next journalled changes, each as
    // applyNextIncoming would, as many as fit a short step, and answers how many it consumed (0 when
    // none applies now). May throw as applyNextIncoming does. By default one change a step.
    [[nodiscard]] virtual std::int64_t applyIncomingStep() { return applyNextIncoming() ? 1 : 0; }

    // prepareIncomingMedia that nobody cancels; the second as if no request had been answered yet.
    [[nodiscard]] QCoro::Task<bool> prepareIncomingMedia(bool serverAnswered)
    {
        return prepareIncomingMedia(serverAnswered, CancellationToken());
    }
    [[nodiscard]] QCoro::Task<bool> prepareIncomingMedia() { return prepareIncomingMedia(false); }
};

// The three views the engine is built over. An object serving all three can be handed over whole.
struct PersonalSyncStages {
    std::shared_ptr<SyncStatusPersistence> status;
    std::shared_ptr<OutgoingSyncPersistence> outgoing;
    std::shared_ptr<IncomingSyncPersistence> incoming;

    PersonalSyncStages(std::shared_ptr<SyncStatusPersistence> statusStore, std::shared_ptr<OutgoingSyncPersistence> outgoingSide,
                       std::shared_ptr<IncomingSyncPersistence> incomingSide)
        : status(std::move(statusStore)), outgoing(std::move(outgoingSide)), incoming(std::move(incomingSide))
    {
    }
    template <typename All>
        requires std::derived_from<All, SyncStatusPersistence> && std::derived_from<All, OutgoingSyncPersistence>
                 && std::derived_from<All, IncomingSyncPersistence>
    PersonalSyncStages(const std::shared_ptr<All> &all) // NOLINT(google-explicit-constructor): one object, three views
        : status(all), outgoing(all), incoming(all)
    {
    }
};

// The persistence while sync is off: its own epoch, made once, nothing to send, nothing to apply,
// bootstrapped, and every write ignored.
class LocalOnlyPersonalSyncPersistence final : public SyncStatusPersistence,
                                               public OutgoingSyncPersistence,
                                               public IncomingSyncPersistence {
public:
    LocalOnlyPersonalSyncPersistence() : m_epoch(PersonalSyncScopeEpoch::fresh()) {}

    [[nodiscard]] PersonalSyncScopeEpoch scopeEpoch() const override { return m_epoch; }
    [[nodiscard]] bool awaitsOwnershipDecision() const override { return false; }
    [[nodiscard]] SyncPersistenceStatus status() const override;
    [[nodiscard]] std::optional<QDateTime> lastSyncedAt() const override { return std::nullopt; }
    void setLastSyncedAt(const QDateTime &) override {}
    void setNextAllowedAt(const std::optional<QDateTime> &) override {}
    [[nodiscard]] std::optional<QDateTime> nextAllowedAt() const override { return std::nullopt; }

    [[nodiscard]] std::vector<SyncContentMutationV2> nextContentBatch(std::int64_t limit) override;
    [[nodiscard]] QCoro::Task<std::int64_t> prepareMedia(std::int64_t limit, CancellationToken cancellation) override;
    [[nodiscard]] std::vector<LearningEventEnvelope> nextLearningBatch(std::int64_t limit) override;
    void reconcileContentOutbox() override {}
    void reconcileLearningOutbox() override {}
    void requeueParkedContent() override {}
    void checkLearningClocks() override {}
    void applyContentResults(const std::vector<SyncResultV2DTO> &) override {}
    void applyLearningResults(const std::vector<SyncResultV2DTO> &) override {}

    [[nodiscard]] bool isBootstrapped() const override { return true; }
    [[nodiscard]] std::optional<QString> cursor() const override { return std::nullopt; }
    void commitBootstrapPage(const SyncBootstrapPageV2 &) override {}
    void commitDeltaPage(const std::vector<RawSyncEnvelope> &, const QString &) override {}
    void discardBootstrapProgress() override {}
    void beginRewoundBootstrap(std::int64_t) override {}
    [[nodiscard]] bool takeReStagedFlag() override { return false; }
    [[nodiscard]] std::optional<SyncBootstrapResumePoint> bootstrapResumePoint() const override;
    std::int64_t requeueParkedIncoming() override { return 0; }
    [[nodiscard]] QCoro::Task<bool> prepareIncomingMedia(bool serverAnswered, CancellationToken cancellation) override;
    [[nodiscard]] bool applyNextIncoming() override { return false; }

    using IncomingSyncPersistence::prepareIncomingMedia;
    using OutgoingSyncPersistence::prepareMedia;

private:
    PersonalSyncScopeEpoch m_epoch;
};

} // namespace tavrel
