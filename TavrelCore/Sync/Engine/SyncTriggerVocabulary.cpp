/*
 * Turns trigger values into their text, and a refused permission into the outcome reported in its
 * place. The switches name each case and have no default, so a compiler that checks enum switches
 * can point out a case added later. What follows a switch handles values outside the enumeration,
 * except in the decision text, where skipped goes on to a second switch over its permission.
 */
#include "Sync/Engine/SyncTriggerVocabulary.h"

namespace tavrel {

QString rawValue(SyncTriggerReason reason)
{
    switch (reason) {
    case SyncTriggerReason::appActivated: return QStringLiteral("appActivated");
    case SyncTriggerReason::networkAvailable: return QStringLiteral("networkAvailable");
    case SyncTriggerReason::localMutation: return QStringLiteral("localMutation");
    case SyncTriggerReason::studySessionEnded: return QStringLiteral("studySessionEnded");
    case SyncTriggerReason::periodicRefresh: return QStringLiteral("periodicRefresh");
    case SyncTriggerReason::remoteChangeHint: return QStringLiteral("remoteChangeHint");
    }
    // A value outside the enumeration gets a null string.
    return {};
}

std::optional<SyncTriggerReason> syncTriggerReasonFromRawValue(QStringView text)
{
    return fromRawValue<SyncTriggerReason>(text);
}

QString syncTriggerSourceText(const SyncTriggerSource &source)
{
    return source.reason ? rawValue(*source.reason) : QStringLiteral("manual");
}

std::optional<SyncOutcome> SyncRunPermission::outcome() const
{
    // Of the refusals, cooldown alone carries data over: its end instant goes into the outcome.
    switch (kind) {
    case Kind::cooldown: return SyncOutcome::cooldown(until);
    case Kind::signedOut: return SyncOutcome::signedOut();
    case Kind::scopeSelectionRequired: return SyncOutcome::scopeSelectionRequired();
    case Kind::allowed: return std::nullopt;
    }
    return std::nullopt;
}

QString syncTriggerDecisionText(const SyncTriggerDecision &decision)
{
    using K = SyncTriggerDecision::Kind;
    switch (decision.kind) {
    case K::started: return QStringLiteral("started");
    case K::debounced: return QStringLiteral("debounced");
    case K::coalesced: return QStringLiteral("coalesced");
    // The other three kinds have returned by now, so the permission is read for a skipped request
    // alone.
    case K::skipped: break;
    }
    using P = SyncRunPermission::Kind;
    QString permission;
    switch (decision.permission.kind) {
    case P::allowed: permission = QStringLiteral("allowed"); break;
    case P::signedOut: permission = QStringLiteral("signed-out"); break;
    case P::scopeSelectionRequired: permission = QStringLiteral("scope"); break;
    case P::cooldown: permission = QStringLiteral("cooldown"); break;
    }
    return QStringLiteral("skipped(%1)").arg(permission);
}

} // namespace tavrel
