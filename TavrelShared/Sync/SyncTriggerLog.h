#pragma once

// An in-memory record of what the sync triggers did (each trigger with its decision, each cycle
// start and end) with running counters, and one debug line per trigger and per finished cycle in the
// "sync.trigger" log, so that the timing of sync can be followed without a debugger. Nothing is kept
// across launches. Main thread only.

#include "Sync/Engine/SyncTriggerVocabulary.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <variant>

Q_DECLARE_LOGGING_CATEGORY(syncTriggerLog)

namespace tavrel {

struct SyncTriggerLogEntry {
    struct Trigger {
        SyncTriggerDecision decision;
        friend bool operator==(const Trigger &, const Trigger &) = default;
    };
    struct CycleStarted {
        bool trailing = false;
        friend bool operator==(const CycleStarted &, const CycleStarted &) = default;
    };
    struct CycleFinished {
        SyncOutcome outcome;
        bool trailing = false;
        double duration = 0;
        friend bool operator==(const CycleFinished &, const CycleFinished &) = default;
    };
    using Kind = std::variant<Trigger, CycleStarted, CycleFinished>;

    QDateTime at;
    SyncTriggerSource source;
    Kind kind;

    friend bool operator==(const SyncTriggerLogEntry &, const SyncTriggerLogEntry &) = default;
};

struct SyncTriggerLogSummary {
    std::int64_t triggers = 0;
    std::int64_t cycles = 0;
    std::int64_t trailingCycles = 0;
    std::int64_t coalescedTriggers = 0;
    std::int64_t debouncedTriggers = 0;
    std::int64_t skippedSignedOut = 0;
    std::int64_t skippedScopeSelection = 0;
    std::int64_t skippedCooldown = 0;
    double totalCycleDuration = 0; // seconds, over finished cycles

    [[nodiscard]] std::int64_t skippedTriggers() const
    {
        return skippedSignedOut + skippedScopeSelection + skippedCooldown;
    }
    // The share of triggers folded into a running cycle; 0 before the first trigger.
    [[nodiscard]] double coalescedShare() const
    {
        return triggers == 0 ? 0.0 : static_cast<double>(coalescedTriggers) / static_cast<double>(triggers);
    }

    friend bool operator==(const SyncTriggerLogSummary &, const SyncTriggerLogSummary &) = default;
};

class SyncTriggerLog {
public:
    static constexpr std::size_t maxEntries = 200;

    explicit SyncTriggerLog(std::function<QDateTime()> now);

    void record(const SyncTriggerEvent &event);
    void reset();

    // Oldest first; at most maxEntries, while the counters keep counting.
    [[nodiscard]] const std::deque<SyncTriggerLogEntry> &entries() const { return m_entries; }
    [[nodiscard]] const SyncTriggerLogSummary &summary() const { return m_summary; }

    // The texts of the log lines: "localMutation → debounced" and
    // "cycle localMutation trailing=false took=0.5s → synced".
    [[nodiscard]] static QString triggerLineText(const SyncTriggerSource &source, const SyncTriggerDecision &decision);
    [[nodiscard]] static QString cycleLineText(const SyncTriggerSource &source, const SyncOutcome &outcome,
                                               bool trailing, double duration);
    // The shortest decimal text that reads back to the same double, always with a fractional part.
    [[nodiscard]] static QString durationText(double seconds);

private:
    void append(SyncTriggerSource source, SyncTriggerLogEntry::Kind kind);

    std::function<QDateTime()> m_now;
    std::deque<SyncTriggerLogEntry> m_entries;
    SyncTriggerLogSummary m_summary;
};

} // namespace tavrel
