/*
 * Turns a sync status into display text by switching on its phase, then on the stage, pause reason
 * or action reason which that phase carries. detail hands a running cycle to syncingDetail and
 * takes its queue wording from pendingSummary through queuedPhrase. The bootstrap functions all
 * ask restoringStage first, so they agree on when a restore is running.
 */
#include "ViewModels/Sync/CloudSyncStatusPresenter.h"

#include "Library/LibraryRecords.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tavrel {

namespace {

// The restore stage of a running cycle, or nothing.
const SyncStage *restoringStage(const CloudSyncStatus &status)
{
    const SyncStage *stage = status.phase.stage();
    // The pointer is tested before the stage case is read, since a phase may have no stage;
    // callers take null to mean that no restore is running.
    return stage && stage->stageCase() == SyncStage::Case::bootstrapping ? stage : nullptr;
}

// The queued counts with the words around them, or "Nothing is queued".
QString queuedPhrase(const CloudSyncStatus &status)
{
    // The phrase has no full stop because callers set it inside a longer sentence. Three outgoing
    // changes and one incoming give "3 sending · 1 applying — your changes are saved".
    const std::optional<QString> summary = CloudSyncStatusPresenter::pendingSummary(status);
    return summary ? *summary + QStringLiteral(" \u2014 your changes are saved") : QStringLiteral("Nothing is queued");
}

} // namespace

QString CloudSyncStatusPresenter::title(const CloudSyncStatus &status)
{
    const CloudSyncPhase &phase = status.phase;
    // With no default label, a compiler that has switch warnings on can point out a newly added
    // phase. A value that matches no case ends at the empty string below.
    switch (phase.phaseCase()) {
    case CloudSyncPhase::Case::syncing: return QStringLiteral("Syncing\u2026");
    case CloudSyncPhase::Case::paused:
        // A paused phase must carry a pause reason, and an actionRequired phase an action reason:
        // both are dereferenced without a test.
        switch (phase.pauseReason()->pauseCase()) {
        case SyncPauseReason::Case::cooldown: return QStringLiteral("Retrying later");
        case SyncPauseReason::Case::offline: return QStringLiteral("No network");
        case SyncPauseReason::Case::authenticationRequired: return QStringLiteral("Sign in again");
        }
        break;
    case CloudSyncPhase::Case::actionRequired:
        switch (*phase.actionReason()) {
        case SyncActionReason::protocolUpgradeRequired: return QStringLiteral("Update required");
        case SyncActionReason::scopeSelectionRequired: return QStringLiteral("Action required");
        case SyncActionReason::conflicts: return QStringLiteral("Needs attention");
        case SyncActionReason::localDataRepairRequired: return QStringLiteral("Local data issue");
        case SyncActionReason::rejectedItems: return QStringLiteral("Needs attention");
        }
        break;
    case CloudSyncPhase::Case::off: return QStringLiteral("Off");
    case CloudSyncPhase::Case::idle:
        // Idle is the one phase whose title depends on the queue: one pending change is enough for
        // "Waiting to sync".
        return status.pendingChangeCount() > 0 ? QStringLiteral("Waiting to sync") : QStringLiteral("Ready");
    case CloudSyncPhase::Case::upToDate: return QStringLiteral("Up to date");
    }
    return {};
}

// The given time matters in two places, the next attempt of a cooldown and the last successful
// sync; the other sentences do not depend on the clock.
QString CloudSyncStatusPresenter::detail(const CloudSyncStatus &status, const QDateTime &now)
{
    const CloudSyncPhase &phase = status.phase;
    const bool pending = status.pendingChangeCount() > 0;
    switch (phase.phaseCase()) {
    // A syncing phase must carry a stage, because it is dereferenced here.
    case CloudSyncPhase::Case::syncing: return syncingDetail(*phase.stage(), status);
    case CloudSyncPhase::Case::paused:
        switch (phase.pauseReason()->pauseCase()) {
        case SyncPauseReason::Case::cooldown:
            return QStringLiteral("The server asked us to wait. Next attempt %1.")
                .arg(relativeFullUnitsText(phase.pauseReason()->until(), now));
        case SyncPauseReason::Case::offline:
            if (!pending)
                return QStringLiteral("No network. Your changes are saved on this device.");
            // With two outgoing changes and no incoming ones this reads "No network. 2 sending —
            // your changes are saved and nothing is lost."
            return QStringLiteral("No network. %1 and nothing is lost.").arg(queuedPhrase(status));
        case SyncPauseReason::Case::authenticationRequired:
            return QStringLiteral("Your session expired. Sign in again to resume syncing; your queued changes are kept.");
        }
        break;
    case CloudSyncPhase::Case::actionRequired:
        // The counted sentences each use their own counter from the status, not the pending
        // counts, and print it as it stands.
        switch (*phase.actionReason()) {
        case SyncActionReason::protocolUpgradeRequired:
            return QStringLiteral("Update the app to continue: %1 incoming change(s) need a newer version. They are "
                                  "stored safely until then.")
                .arg(status.blockedIncoming);
        case SyncActionReason::scopeSelectionRequired:
            return QStringLiteral("Cloud sync is waiting for your choice about the existing library on this device.");
        case SyncActionReason::conflicts:
            return QStringLiteral("%1 item(s) changed in two places. Nothing was overwritten \u2014 choose which "
                                  "version to keep.")
                .arg(status.conflicts);
        case SyncActionReason::localDataRepairRequired:
            return QStringLiteral("Downloaded changes are stored safely, but this device couldn\u2019t apply one of "
                                  "them. Sync is paused for a local data repair, not because the network is unavailable.");
        case SyncActionReason::rejectedItems:
            return QStringLiteral("%1 outgoing item(s) couldn\u2019t be sent. Open Needs attention to see the retained "
                                  "items and exact reasons.")
                .arg(status.rejectedItems);
        }
        break;
    case CloudSyncPhase::Case::off:
        return QStringLiteral("Sign in to sync your library across devices. Everything works on this device without an account.");
    case CloudSyncPhase::Case::idle:
        if (!pending)
            return QStringLiteral("Everything on this device is queued for the next sync.");
        return QStringLiteral("%1. They will sync automatically.").arg(queuedPhrase(status));
    case CloudSyncPhase::Case::upToDate:
        // Without a recorded sync there is no time to describe, so the sentence lists what syncs
        // instead.
        if (!status.lastSuccessfulSyncAt)
            return QStringLiteral("Folders, decks, cards, ordering, study settings, review history and images sync "
                                  "across devices.");
        return QStringLiteral("Last synced %1.").arg(relativeFullUnitsText(*status.lastSuccessfulSyncAt, now));
    }
    return {};
}

// Restore figures come from the stage, while the sending and applying figures come from the queue
// counts in the status, which is why both are passed in.
QString CloudSyncStatusPresenter::syncingDetail(const SyncStage &stage, const CloudSyncStatus &status)
{
    switch (stage.stageCase()) {
    // Numbers appear only with a known, positive total: 120 completed of 500 reads "120 of 500",
    // while a missing or zero total gives the sentence without figures.
    case SyncStage::Case::bootstrapping:
        // The completed count is shown as it is, even past the total.
        if (stage.total() && *stage.total() > 0)
            return QStringLiteral("Restoring your library from the cloud \u2014 %1 of %2.")
                .arg(stage.completed())
                .arg(*stage.total());
        return QStringLiteral("Restoring your library from the cloud\u2026");
    case SyncStage::Case::preparingMedia: return QStringLiteral("Uploading images\u2026");
    case SyncStage::Case::pushing:
        // A count of zero falls back to wording without a number, so the text never says "Sending
        // 0 change(s)".
        if (status.outgoingPending > 0)
            return QStringLiteral("Sending %1 change(s)\u2026").arg(status.outgoingPending);
        return QStringLiteral("Sending your changes\u2026");
    case SyncStage::Case::applyingIncoming:
        if (status.incomingPending > 0)
            return QStringLiteral("Applying %1 change(s) from your other devices\u2026").arg(status.incomingPending);
        return QStringLiteral("Applying changes from your other devices\u2026");
    case SyncStage::Case::pulling: return QStringLiteral("Checking for changes\u2026");
    case SyncStage::Case::recoveringExpiredCursor: return QStringLiteral("Restoring your local copy from the cloud\u2026");
    }
    return {};
}

std::optional<QString> CloudSyncStatusPresenter::pendingSummary(const CloudSyncStatus &status)
{
    // Counts below one are left out, and the separator appears only between two parts: 0 outgoing
    // and 4 incoming give "4 applying". An empty list becomes nullopt, which queuedPhrase tests
    // for.
    QStringList parts;
    if (status.outgoingPending >= 1)
        parts << QStringLiteral("%1 sending").arg(status.outgoingPending);
    if (status.incomingPending >= 1)
        parts << QStringLiteral("%1 applying").arg(status.incomingPending);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" \u00B7 "));
}

std::optional<double> CloudSyncStatusPresenter::bootstrapFraction(const CloudSyncStatus &status)
{
    const SyncStage *stage = restoringStage(status);
    if (!stage)
        return std::nullopt;
    // The ratio is the stage's own; the check above keeps the progress of any other stage from
    // being taken for a restore.
    return stage->progressFraction();
}

std::optional<QString> CloudSyncStatusPresenter::bootstrapPercentText(const CloudSyncStatus &status)
{
    const SyncStage *stage = restoringStage(status);
    // Rejecting a zero total here also protects the division below.
    if (!stage || !stage->total() || *stage->total() <= 0)
        return std::nullopt;
    const std::int64_t completed = stage->completed();
    const std::int64_t total = *stage->total();
    // Stays 0 when the completed count is zero or negative, since neither branch below then
    // assigns it.
    std::int64_t percent = 0;
    // Handles a count at or past the total first, so 510 of 500 shows 100%. After this test
    // completed is below total, which keeps completed * 200 + total under 201 * total; that is the
    // product the limit divided by 201 protects from overflow. Adding total before dividing by 2 *
    // total rounds to the nearest whole: 1 of 3 gives 203 / 6 = 33, and 199 of 200 gives 40000 /
    // 400 = 100, although one item is left. Larger totals use the floating-point fraction.
    if (completed >= total) {
        percent = 100;
    } else if (completed > 0) {
        // Rounded on the exact ratio: 57 of 200 is 28.5 % and shows 29 %, which the binary fraction
        // times 100 (28.499…) would round down.
        if (total <= std::numeric_limits<std::int64_t>::max() / 201)
            percent = (completed * 200 + total) / (2 * total);
        else
            percent = std::llround(*stage->progressFraction() * 100.0);
    }
    // The second percent sign has no digit after it, so arg leaves it in the text.
    return QStringLiteral("%1%").arg(percent);
}

bool CloudSyncStatusPresenter::isBootstrapping(const CloudSyncStatus &status)
{
    return restoringStage(status) != nullptr;
}

} // namespace tavrel
