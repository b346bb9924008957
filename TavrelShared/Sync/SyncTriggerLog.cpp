/*
 * Keeps a bounded list of recent trigger and cycle events beside running totals, and builds the
 * text lines for the debug log. Events enter through record(), which appends an entry, updates the
 * totals and, for triggers and finished cycles, writes a line. The totals are counted separately
 * from the list, so they still include events whose entries have been dropped.
 */
#include "Sync/SyncTriggerLog.h"

#include <QLocale>

#include <cmath>

Q_LOGGING_CATEGORY(syncTriggerLog, "sync.trigger")

namespace tavrel {

SyncTriggerLog::SyncTriggerLog(std::function<QDateTime()> now) : m_now(std::move(now)) {}

QString SyncTriggerLog::durationText(double seconds)
{
    // The shortest digits that read back as the same double. 0.75 stays "0.75", while 2 gives "2"
    // and becomes "2.0" below; exponents, infinity and NaN are left alone.
    QString text = QString::number(seconds, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(seconds) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString SyncTriggerLog::triggerLineText(const SyncTriggerSource &source, const SyncTriggerDecision &decision)
{
    // Both values go into one arg() call, so a "%2" inside the source text would not be taken for
    // a placeholder.
    return QStringLiteral("%1 \u2192 %2").arg(syncTriggerSourceText(source), syncTriggerDecisionText(decision));
}

QString SyncTriggerLog::cycleLineText(const SyncTriggerSource &source, const SyncOutcome &outcome, bool trailing,
                                      double duration)
{
    return QStringLiteral("cycle %1 trailing=%2 took=%3s \u2192 %4")
        .arg(syncTriggerSourceText(source), trailing ? QStringLiteral("true") : QStringLiteral("false"),
             durationText(duration), outcome.description());
}

void SyncTriggerLog::append(SyncTriggerSource source, SyncTriggerLogEntry::Kind kind)
{
    // The time is read when the entry is added, so m_now must hold a callable.
    m_entries.push_back(SyncTriggerLogEntry{m_now(), std::move(source), std::move(kind)});
    // The oldest entries go first once the limit is passed.
    while (m_entries.size() > maxEntries)
        m_entries.pop_front();
}

void SyncTriggerLog::record(const SyncTriggerEvent &event)
{
    if (const auto *observed = std::get_if<SyncTriggerObserved>(&event)) {
        append(observed->source, SyncTriggerLogEntry::Trigger{observed->decision});
        ++m_summary.triggers;
        using D = SyncTriggerDecision::Kind;
        using P = SyncRunPermission::Kind;
        // A started trigger adds only to the trigger total, as its cycle is counted by its own
        // event. A skip whose permission is allowed has no counter either, so the counters need
        // not add up to the total.
        switch (observed->decision.kind) {
        case D::debounced: ++m_summary.debouncedTriggers; break;
        case D::coalesced: ++m_summary.coalescedTriggers; break;
        case D::started: break;
        case D::skipped:
            switch (observed->decision.permission.kind) {
            case P::signedOut: ++m_summary.skippedSignedOut; break;
            case P::scopeSelectionRequired: ++m_summary.skippedScopeSelection; break;
            case P::cooldown: ++m_summary.skippedCooldown; break;
            case P::allowed: break;
            }
            break;
        }
        qCDebug(syncTriggerLog).noquote() << QStringLiteral("trigger %1").arg(triggerLineText(observed->source, observed->decision));
    } else if (const auto *started = std::get_if<SyncCycleStarted>(&event)) {
        append(started->source, SyncTriggerLogEntry::CycleStarted{started->trailing});
        // Counted at the start, whereas the duration is added at the finish: during a cycle the
        // total duration lags behind the count. A trailing cycle counts in both counters.
        ++m_summary.cycles;
        if (started->trailing)
            ++m_summary.trailingCycles;
    } else if (const auto *finished = std::get_if<SyncCycleFinished>(&event)) {
        append(finished->source,
               SyncTriggerLogEntry::CycleFinished{finished->outcome, finished->trailing, finished->duration});
        m_summary.totalCycleDuration += finished->duration;
        qCDebug(syncTriggerLog).noquote()
            << cycleLineText(finished->source, finished->outcome, finished->trailing, finished->duration);
    }
}

void SyncTriggerLog::reset()
{
    // Entries and totals are cleared together. A cycle running across the reset later adds its
    // duration without being in the new count.
    m_entries.clear();
    m_summary = {};
}

} // namespace tavrel
