#pragma once

// Where sync stands, as every screen shows it (`CloudSyncStatus`: a phase and the counters behind it),
// and the two inputs the sync controller rebuilds it from: the local sync store's counters
// (`SyncPersistenceStatus`) and the engine's progress events (`SyncProgressEvent`). Which phase follows
// from which counters is the controller's rule and the words for each phase are the presenter's; these
// are plain values, equal when of the same case with equal payloads or fields.

#include "Sync/Protocol/SyncErrors.h"

#include <QDateTime>

#include <cstdint>
#include <optional>
#include <variant>

namespace tavrel {

// The stage of a running cycle.
class SyncStage {
public:
    enum class Case { bootstrapping, preparingMedia, pushing, applyingIncoming, pulling, recoveringExpiredCursor };

    // Snapshot items committed so far, of the total when the backend told it.
    [[nodiscard]] static SyncStage bootstrapping(std::int64_t completed, std::optional<std::int64_t> total)
    {
        return SyncStage(Case::bootstrapping, completed, total);
    }
    [[nodiscard]] static SyncStage preparingMedia() { return SyncStage(Case::preparingMedia); }
    [[nodiscard]] static SyncStage pushing() { return SyncStage(Case::pushing); }
    [[nodiscard]] static SyncStage applyingIncoming() { return SyncStage(Case::applyingIncoming); }
    [[nodiscard]] static SyncStage pulling() { return SyncStage(Case::pulling); }
    // Restoring the local copy after the backend refused the stored feed cursor.
    [[nodiscard]] static SyncStage recoveringExpiredCursor() { return SyncStage(Case::recoveringExpiredCursor); }

    [[nodiscard]] Case stageCase() const noexcept { return m_case; }
    // bootstrapping only; 0 and none for the others.
    [[nodiscard]] std::int64_t completed() const noexcept { return m_completed; }
    [[nodiscard]] const std::optional<std::int64_t> &total() const noexcept { return m_total; }

    // bootstrapping with a total above 0: completed / total kept within 0 and 1; nothing otherwise.
    [[nodiscard]] std::optional<double> progressFraction() const;

    friend bool operator==(const SyncStage &, const SyncStage &) = default;

private:
    explicit SyncStage(Case stageCase, std::int64_t completed = 0, std::optional<std::int64_t> total = std::nullopt)
        : m_case(stageCase), m_completed(completed), m_total(total)
    {
    }

    Case m_case;
    std::int64_t m_completed;
    std::optional<std::int64_t> m_total;
};

// Why sync waits; it resumes by itself, or after sign-in.
class SyncPauseReason {
public:
    enum class Case { cooldown, offline, authenticationRequired };

    // After a failed cycle or a rate limit, until that instant.
    [[nodiscard]] static SyncPauseReason cooldown(QDateTime until) { return SyncPauseReason(Case::cooldown, std::move(until)); }
    [[nodiscard]] static SyncPauseReason offline() { return SyncPauseReason(Case::offline); }
    [[nodiscard]] static SyncPauseReason authenticationRequired() { return SyncPauseReason(Case::authenticationRequired); }

    [[nodiscard]] Case pauseCase() const noexcept { return m_case; }
    // cooldown only; invalid for the others.
    [[nodiscard]] const QDateTime &until() const noexcept { return m_until; }

    friend bool operator==(const SyncPauseReason &, const SyncPauseReason &) = default;

private:
    explicit SyncPauseReason(Case pauseCase, QDateTime until = {}) : m_case(pauseCase), m_until(std::move(until)) {}

    Case m_case;
    QDateTime m_until;
};

// What sync needs before it can go on; usable as a key of QSet and std::set.
enum class SyncActionReason {
    protocolUpgradeRequired, // incoming changes need a newer version of the application
    scopeSelectionRequired,  // the user decides what happens to the library already on this device
    conflicts,
    localDataRepairRequired, // an incoming change could not be applied here
    rejectedItems,
};

class CloudSyncPhase {
public:
    enum class Case { syncing, paused, actionRequired, off, idle, upToDate };

    [[nodiscard]] static CloudSyncPhase syncing(SyncStage stage) { return CloudSyncPhase(std::move(stage)); }
    [[nodiscard]] static CloudSyncPhase paused(SyncPauseReason reason) { return CloudSyncPhase(std::move(reason)); }
    [[nodiscard]] static CloudSyncPhase actionRequired(SyncActionReason reason) { return CloudSyncPhase(reason); }
    // No signed-in account: everything works on this device alone.
    [[nodiscard]] static CloudSyncPhase off() { return CloudSyncPhase(Off{}); }
    // Signed in, no cycle running; changes may wait for the next one.
    [[nodiscard]] static CloudSyncPhase idle() { return CloudSyncPhase(Idle{}); }
    // The last cycle finished and nothing waits.
    [[nodiscard]] static CloudSyncPhase upToDate() { return CloudSyncPhase(UpToDate{}); }

    [[nodiscard]] Case phaseCase() const noexcept { return static_cast<Case>(m_value.index()); }
    // The payload of its case; nullptr or nothing for the others.
    [[nodiscard]] const SyncStage *stage() const { return std::get_if<SyncStage>(&m_value); }
    [[nodiscard]] const SyncPauseReason *pauseReason() const { return std::get_if<SyncPauseReason>(&m_value); }
    [[nodiscard]] std::optional<SyncActionReason> actionReason() const
    {
        const auto *reason = std::get_if<SyncActionReason>(&m_value);
        return reason ? std::optional(*reason) : std::nullopt;
    }

    [[nodiscard]] bool isSyncing() const noexcept { return phaseCase() == Case::syncing; }
    [[nodiscard]] bool requiresAction() const noexcept { return phaseCase() == Case::actionRequired; }

    friend bool operator==(const CloudSyncPhase &, const CloudSyncPhase &) = default;

private:
    struct Off {
        friend bool operator==(const Off &, const Off &) = default;
    };
    struct Idle {
        friend bool operator==(const Idle &, const Idle &) = default;
    };
    struct UpToDate {
        friend bool operator==(const UpToDate &, const UpToDate &) = default;
    };
    // In the order of Case.
    using Value = std::variant<SyncStage, SyncPauseReason, SyncActionReason, Off, Idle, UpToDate>;

    explicit CloudSyncPhase(Value value) : m_value(std::move(value)) {}

    Value m_value;
};

// The status every screen shows; the controller's first is `off()`.
struct CloudSyncStatus {
    CloudSyncPhase phase = CloudSyncPhase::off();
    // Local changes and learning events the backend has not accepted yet.
    std::int64_t outgoingPending = 0;
    // Journalled incoming changes not applied yet.
    std::int64_t incomingPending = 0;
    // Incoming changes this version cannot apply.
    std::int64_t blockedIncoming = 0;
    std::int64_t conflicts = 0;
    std::int64_t rejectedItems = 0;
    std::int64_t incomingApplyFailures = 0;
    std::optional<QDateTime> lastSuccessfulSyncAt;

    // Phase off, every counter 0, no last sync.
    [[nodiscard]] static CloudSyncStatus off() { return {}; }
    [[nodiscard]] std::int64_t pendingChangeCount() const noexcept { return outgoingPending + incomingPending; }

    friend bool operator==(const CloudSyncStatus &, const CloudSyncStatus &) = default;
};

// What the local sync store reports for the selected data scope.
struct SyncPersistenceStatus {
    std::int64_t outgoingPending = 0;
    std::int64_t incomingPending = 0;
    std::int64_t blockedIncoming = 0;
    std::int64_t conflicts = 0;
    std::int64_t rejectedItems = 0;
    std::int64_t incomingApplyFailures = 0;
    // The library snapshot of this scope has been downloaded completely.
    bool isBootstrapped = false;
    // No cycle starts before it (the cooldown).
    std::optional<QDateTime> nextAllowedAt;
    // End of the last successful cycle; the status's lastSuccessfulSyncAt.
    std::optional<QDateTime> lastSyncedAt;

    friend bool operator==(const SyncPersistenceStatus &, const SyncPersistenceStatus &) = default;
};

// What the engine reports while a cycle runs.
class SyncProgressEvent {
public:
    enum class Case {
        preparingMedia,
        pushBatchCompleted,
        bootstrapPageCommitted,
        incomingBatchApplied,
        cycleFinished,
        cycleStarted,
        pushStarted,
        pullStarted,
        cursorRecoveryStarted,
    };

    [[nodiscard]] static SyncProgressEvent preparingMedia(std::int64_t prepared)
    {
        return SyncProgressEvent(Case::preparingMedia, prepared);
    }
    // The items in the batch the backend answered.
    [[nodiscard]] static SyncProgressEvent pushBatchCompleted(std::int64_t count)
    {
        return SyncProgressEvent(Case::pushBatchCompleted, count);
    }
    [[nodiscard]] static SyncProgressEvent bootstrapPageCommitted(std::int64_t completed,
                                                                  std::optional<std::int64_t> total)
    {
        SyncProgressEvent event(Case::bootstrapPageCommitted, completed);
        event.m_total = total;
        return event;
    }
    [[nodiscard]] static SyncProgressEvent incomingBatchApplied(std::int64_t count)
    {
        return SyncProgressEvent(Case::incomingBatchApplied, count);
    }
    [[nodiscard]] static SyncProgressEvent cycleFinished(SyncOutcome outcome)
    {
        SyncProgressEvent event(Case::cycleFinished);
        event.m_outcome = std::move(outcome);
        return event;
    }
    [[nodiscard]] static SyncProgressEvent cycleStarted() { return SyncProgressEvent(Case::cycleStarted); }
    [[nodiscard]] static SyncProgressEvent pushStarted() { return SyncProgressEvent(Case::pushStarted); }
    [[nodiscard]] static SyncProgressEvent pullStarted() { return SyncProgressEvent(Case::pullStarted); }
    [[nodiscard]] static SyncProgressEvent cursorRecoveryStarted() { return SyncProgressEvent(Case::cursorRecoveryStarted); }

    [[nodiscard]] Case eventCase() const noexcept { return m_case; }
    // prepared, count or completed of the cases that carry one; 0 for the others.
    [[nodiscard]] std::int64_t count() const noexcept { return m_count; }
    // bootstrapPageCommitted's total.
    [[nodiscard]] const std::optional<std::int64_t> &total() const noexcept { return m_total; }
    // cycleFinished's outcome.
    [[nodiscard]] const std::optional<SyncOutcome> &outcome() const noexcept { return m_outcome; }

    // The stage the event shows, or nothing (cycleStarted, cycleFinished). The counts of
    // preparingMedia, pushBatchCompleted and incomingBatchApplied do not reach the stage.
    [[nodiscard]] std::optional<SyncStage> stage() const;

    friend bool operator==(const SyncProgressEvent &, const SyncProgressEvent &) = default;

private:
    explicit SyncProgressEvent(Case eventCase, std::int64_t count = 0) : m_case(eventCase), m_count(count) {}

    Case m_case;
    std::int64_t m_count;
    std::optional<std::int64_t> m_total;
    std::optional<SyncOutcome> m_outcome;
};

} // namespace tavrel
