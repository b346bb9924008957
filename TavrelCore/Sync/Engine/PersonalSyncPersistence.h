#pragma once

// The sync engine's view of the local sync bookkeeping of the selected data scope: the outboxes, the
// incoming journal, the bootstrap progress, the cooldown and the status. The stored implementation
// lives in the application layer; the local-only twin below stands in while sync is off. Every
// requirement is called on the main thread. Those that return a task or may throw are the ones the
// engine catches failures of; the others never fail.

#include "LibraryLocation/ScopeValues.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <cstdint>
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

class PersonalSyncPersistence {
public:
    virtual ~PersonalSyncPersistence() = default;

    // 0: the epoch of the scope selected at the moment of the call.
    [[nodiscard]] virtual PersonalSyncScopeEpoch scopeEpoch() const = 0;
    // 1: the scope waits for the user's decision about data already on this device.
    [[nodiscard]] virtual bool awaitsOwnershipDecision() const = 0;
    // 2: pending content mutations, oldest first, at most `limit`; answered items are no longer offered.
    [[nodiscard]] virtual std::vector<SyncContentMutationV2> nextContentBatch(std::int64_t limit) = 0;
    // 3: makes the media of up to `limit` items ready; answers how many. May fail.
    [[nodiscard]] virtual QCoro::Task<std::int64_t> prepareMedia(std::int64_t limit) = 0;
    // 4: pending learning events in push order, at most `limit`.
    [[nodiscard]] virtual std::vector<LearningEventEnvelope> nextLearningBatch(std::int64_t limit) = 0;
    // 5 to 8: repairs and requeues at fixed points of a cycle. Each may throw.
    virtual void reconcileContentOutbox() = 0;
    virtual void reconcileLearningOutbox() = 0;
    virtual void requeueParkedContent() = 0;
    virtual void checkLearningClocks() = 0;
    // 9, 10: the server's (or the engine's own) results for pushed items. May throw.
    virtual void applyContentResults(const std::vector<SyncResultV2DTO> &results) = 0;
    virtual void applyLearningResults(const std::vector<SyncResultV2DTO> &results) = 0;
    // 11: the scope's snapshot is complete and a cursor is stored.
    [[nodiscard]] virtual bool isBootstrapped() const = 0;
    // 12: the change-feed cursor; none when absent or empty.
    [[nodiscard]] virtual std::optional<QString> cursor() const = 0;
    // 13: journals one snapshot page; may throw SyncError incomingJournalFull.
    virtual void commitBootstrapPage(const SyncBootstrapPageV2 &page) = 0;
    // 14: journals one pull page and stores its next cursor. May throw.
    virtual void commitDeltaPage(const std::vector<RawSyncEnvelope> &changes, const QString &nextCursor) = 0;
    // 15: forgets the bootstrap progress and the cursor, so the next bootstrap starts over.
    virtual void discardBootstrapProgress() = 0;
    // 16: prepares a fresh bootstrap after the server rewound its feed, re-staging local content.
    virtual void beginRewoundBootstrap(std::int64_t restoreEpoch) = 0;
    // 17: whether 16 re-staged local content since the last call; clears the mark.
    [[nodiscard]] virtual bool takeReStagedFlag() = 0;
    // 18: where an interrupted snapshot download goes on.
    [[nodiscard]] virtual std::optional<SyncBootstrapResumePoint> bootstrapResumePoint() const = 0;
    // 19: moves parked incoming changes back to pending; answers how many. May throw.
    virtual std::int64_t requeueParkedIncoming() = 0;
    // 20: prepares the images of the oldest journalled change waiting for them; true while it wants
    // to be called again. May fail with IncomingMediaDeferred.
    [[nodiscard]] virtual QCoro::Task<bool> prepareIncomingMedia(bool serverAnswered) = 0;
    // 21: applies the next journalled change; false when none is pending. May throw.
    [[nodiscard]] virtual bool applyNextIncoming() = 0;
    // 22 to 26: the counters and the sync dates of the selected scope. 22 throws the store's error
    // when the counters cannot be read: the engine then ends the cycle localApplicationFailed and the
    // controller keeps the counters it showed last.
    [[nodiscard]] virtual SyncPersistenceStatus status() const = 0;
    [[nodiscard]] virtual std::optional<QDateTime> lastSyncedAt() const = 0;
    virtual void setLastSyncedAt(const QDateTime &date) = 0;
    virtual void setNextAllowedAt(const std::optional<QDateTime> &date) = 0;
    [[nodiscard]] virtual std::optional<QDateTime> nextAllowedAt() const = 0;

    // Requirement 20 as if no request had been answered yet.
    [[nodiscard]] QCoro::Task<bool> prepareIncomingMedia() { return prepareIncomingMedia(false); }
};

// The persistence while sync is off: its own epoch, made once, nothing to send, nothing to apply,
// bootstrapped, and every write ignored.
class LocalOnlyPersonalSyncPersistence final : public PersonalSyncPersistence {
public:
    LocalOnlyPersonalSyncPersistence() : m_epoch(PersonalSyncScopeEpoch::fresh()) {}

    [[nodiscard]] PersonalSyncScopeEpoch scopeEpoch() const override { return m_epoch; }
    [[nodiscard]] bool awaitsOwnershipDecision() const override { return false; }
    [[nodiscard]] std::vector<SyncContentMutationV2> nextContentBatch(std::int64_t limit) override;
    [[nodiscard]] QCoro::Task<std::int64_t> prepareMedia(std::int64_t limit) override;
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
    [[nodiscard]] QCoro::Task<bool> prepareIncomingMedia(bool serverAnswered) override;
    [[nodiscard]] bool applyNextIncoming() override { return false; }
    [[nodiscard]] SyncPersistenceStatus status() const override;
    [[nodiscard]] std::optional<QDateTime> lastSyncedAt() const override { return std::nullopt; }
    void setLastSyncedAt(const QDateTime &) override {}
    void setNextAllowedAt(const std::optional<QDateTime> &) override {}
    [[nodiscard]] std::optional<QDateTime> nextAllowedAt() const override { return std::nullopt; }

    using PersonalSyncPersistence::prepareIncomingMedia;

private:
    PersonalSyncScopeEpoch m_epoch;
};

} // namespace tavrel
