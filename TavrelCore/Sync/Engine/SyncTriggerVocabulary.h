#pragma once

// What asks for a sync, whether a cycle may run now, and what the trigger policy did with a request:
// the values the policy, the controller, the engine and the trigger log share.

#include "Foundation/TextEnum.h"
#include "Sync/Protocol/SyncErrors.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>
#include <variant>

namespace tavrel {

// Why a sync was asked for. Nothing on the desktop sends remoteChangeHint; it is kept for the wire.
enum class SyncTriggerReason {
    appActivated,
    networkAvailable,
    localMutation,
    studySessionEnded,
    periodicRefresh,
    remoteChangeHint,
};

template <>
inline std::span<const SyncTriggerReason> allCases<SyncTriggerReason>()
{
    static constexpr std::array values{SyncTriggerReason::appActivated,      SyncTriggerReason::networkAvailable,
                                       SyncTriggerReason::localMutation,     SyncTriggerReason::studySessionEnded,
                                       SyncTriggerReason::periodicRefresh,   SyncTriggerReason::remoteChangeHint};
    return values;
}

// The case name: "appActivated", "localMutation", ...
[[nodiscard]] QString rawValue(SyncTriggerReason reason);
// Exactly one of the six case names; anything else gives none.
[[nodiscard]] std::optional<SyncTriggerReason> syncTriggerReasonFromRawValue(QStringView text);

// Where a request came from: the application's lifecycle with a reason, or the user (manual).
struct SyncTriggerSource {
    std::optional<SyncTriggerReason> reason; // none: manual

    [[nodiscard]] static SyncTriggerSource lifecycle(SyncTriggerReason why) { return {why}; }
    [[nodiscard]] static SyncTriggerSource manual() { return {}; }
    [[nodiscard]] bool isManual() const { return !reason.has_value(); }
    [[nodiscard]] bool is(SyncTriggerReason why) const { return reason == why; }

    friend bool operator==(const SyncTriggerSource &, const SyncTriggerSource &) = default;
};

// The reason's name, or "manual".
[[nodiscard]] QString syncTriggerSourceText(const SyncTriggerSource &source);

// Whether a cycle may run now. `until` is the end of a cooldown and unset for the other cases.
struct SyncRunPermission {
    enum class Kind { cooldown, allowed, signedOut, scopeSelectionRequired };

    Kind kind = Kind::allowed;
    QDateTime until;

    [[nodiscard]] static SyncRunPermission cooldown(QDateTime end) { return {Kind::cooldown, std::move(end)}; }
    [[nodiscard]] static SyncRunPermission allowed() { return {Kind::allowed, {}}; }
    [[nodiscard]] static SyncRunPermission signedOut() { return {Kind::signedOut, {}}; }
    [[nodiscard]] static SyncRunPermission scopeSelectionRequired() { return {Kind::scopeSelectionRequired, {}}; }

    [[nodiscard]] bool isAllowed() const { return kind == Kind::allowed; }
    // The outcome that stands for a refused permission; none for allowed.
    [[nodiscard]] std::optional<SyncOutcome> outcome() const;

    friend bool operator==(const SyncRunPermission &, const SyncRunPermission &) = default;
};

// What the policy did with one request. `permission` is the refused one of a skipped request.
struct SyncTriggerDecision {
    enum class Kind { skipped, started, debounced, coalesced };

    Kind kind = Kind::started;
    SyncRunPermission permission;

    [[nodiscard]] static SyncTriggerDecision skipped(SyncRunPermission refused) { return {Kind::skipped, std::move(refused)}; }
    [[nodiscard]] static SyncTriggerDecision started() { return {Kind::started, {}}; }
    [[nodiscard]] static SyncTriggerDecision debounced() { return {Kind::debounced, {}}; }
    [[nodiscard]] static SyncTriggerDecision coalesced() { return {Kind::coalesced, {}}; }

    friend bool operator==(const SyncTriggerDecision &, const SyncTriggerDecision &) = default;
};

// "started", "debounced", "coalesced", or "skipped(" with "allowed", "signed-out", "scope" or
// "cooldown" and ")" (a cooldown's end is left out).
[[nodiscard]] QString syncTriggerDecisionText(const SyncTriggerDecision &decision);

// What the policy reports to its observer.
struct SyncTriggerObserved {
    SyncTriggerSource source;
    SyncTriggerDecision decision;
    friend bool operator==(const SyncTriggerObserved &, const SyncTriggerObserved &) = default;
};

struct SyncCycleStarted {
    SyncTriggerSource source;
    bool trailing = false;
    friend bool operator==(const SyncCycleStarted &, const SyncCycleStarted &) = default;
};

struct SyncCycleFinished {
    SyncTriggerSource source;
    SyncOutcome outcome;
    bool trailing = false;
    double duration = 0; // seconds between the clock readings around the cycle
    friend bool operator==(const SyncCycleFinished &, const SyncCycleFinished &) = default;
};

using SyncTriggerEvent = std::variant<SyncTriggerObserved, SyncCycleStarted, SyncCycleFinished>;

} // namespace tavrel
