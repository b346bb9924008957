#pragma once

// Turns requests to sync into sync cycles: local edits wait for 0.75 s of quiet, every other request
// starts a cycle at once when the run permission allows it, two cycles never run at the same time,
// requests during a cycle fold into at most one trailing cycle, and a cooldown comes back by itself
// as a periodic refresh when it ends. The policy knows nothing of the engine, the store or the clock:
// each is handed to it as a function. Main thread only; its tasks run on the Qt event loop.

#include "Foundation/AsyncWaits.h"
#include "Foundation/Cancellation.h"
#include "Sync/Engine/SyncTriggerVocabulary.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

class SyncTriggerPolicy : public std::enable_shared_from_this<SyncTriggerPolicy> {
public:
    static constexpr double defaultDebounceInterval = 0.75;

    struct Dependencies {
        std::function<SyncRunPermission()> permission;
        // One sync cycle; it is not told its source. It answers every failure as an outcome.
        std::function<QCoro::Task<SyncOutcome>()> runCycle;
        double debounceInterval = defaultDebounceInterval;
        std::function<QDateTime()> now;
        // Waits that many seconds; fails when the token is cancelled before or during the wait.
        std::function<QCoro::Task<void>(double seconds, CancellationToken cancellation)> sleep;
        std::function<void(const SyncTriggerEvent &)> observer;
    };

    // Shared ownership: the debounce and chain tasks keep the policy while they run, the resume task
    // only watches it. Letting the policy go cancels nothing.
    [[nodiscard]] static std::shared_ptr<SyncTriggerPolicy> make(Dependencies dependencies);

    SyncTriggerPolicy(const SyncTriggerPolicy &) = delete;
    SyncTriggerPolicy &operator=(const SyncTriggerPolicy &) = delete;

    // Decides, reports triggerObserved and answers the decision, without waiting for any cycle.
    SyncTriggerDecision handle(const SyncTriggerSource &source);
    // Decides and reports as handle does, then answers: a skipped request its permission's outcome;
    // a started or coalesced one the outcome of the last cycle of the running chain (synced when none
    // runs); a debounced one synced at once.
    [[nodiscard]] QCoro::Task<SyncOutcome> handleAndWait(SyncTriggerSource source);
    [[nodiscard]] QCoro::Task<SyncOutcome> syncNow() { return handleAndWait(SyncTriggerSource::manual()); }

    [[nodiscard]] bool isCycleRunning() const { return m_chain != nullptr; }
    [[nodiscard]] bool isDebouncing() const { return m_debounceDeadline.has_value(); }
    void cancelPending();

private:
    using ChainOutcome = SharedOutcome<SyncOutcome>;

    explicit SyncTriggerPolicy(Dependencies dependencies);

    SyncTriggerDecision decide(const SyncTriggerSource &source);
    void scheduleDebounce();
    void cancelDebounce();
    SyncTriggerDecision startChain(const SyncTriggerSource &source);
    void scheduleResume(const QDateTime &instant);
    void cancelResume();
    void queue(const SyncTriggerSource &source);
    void report(const SyncTriggerEvent &event) const;

    static QCoro::Task<void> debounceLoop(std::shared_ptr<SyncTriggerPolicy> self, std::int64_t generation,
                                          CancellationToken cancellation);
    static QCoro::Task<void> runChain(std::shared_ptr<SyncTriggerPolicy> self, SyncTriggerSource source,
                                      std::shared_ptr<ChainOutcome> chain);
    static QCoro::Task<void> resumeAfterCooldown(std::weak_ptr<SyncTriggerPolicy> policy, QDateTime instant,
                                                 CancellationToken cancellation);

    Dependencies m_deps;
    std::optional<QDateTime> m_debounceDeadline;
    std::optional<CancellationToken> m_debounceTask;
    std::int64_t m_debounceGeneration = 0;
    // Present exactly while a chain runs; every caller waiting for the chain waits on it.
    std::shared_ptr<ChainOutcome> m_chain;
    std::optional<SyncTriggerSource> m_queued;
    std::optional<QDateTime> m_resumeDeadline;
    std::optional<CancellationToken> m_resumeTask;
};

} // namespace tavrel
