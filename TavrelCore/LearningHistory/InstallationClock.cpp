/*
 * Issues sequence numbers and clock values for local learning events, and moves the same stored
 * clock forward when events from elsewhere arrive. Both paths read the row through its clamped
 * clock, let LearningEventClock work out the successor and write the result back into the caller's
 * row. Saving the row is left to the caller.
 */
#include "LearningHistory/InstallationClock.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace tavrel {

InstallationClockRow InstallationClockRow::fresh(QString scopeId, const QUuid &storeInstanceNonce,
                                                 const QUuid &installationId)
{
    // The row declares the installation identifier before the nonce, the reverse of the
    // parameters. Both are QUuid, so a swap would still compile.
    return {std::move(scopeId), installationId, storeInstanceNonce, 0, 0, 0};
}

LearningEventClock InstallationClockRow::clock() const noexcept
{
    // A stored -5 reads as 0, and a value above the maximum reads as the maximum, so the narrowing
    // below cannot wrap.
    const std::int64_t counter =
        std::clamp<std::int64_t>(hlcLogicalCounter, 0, static_cast<std::int64_t>(LearningEventClock::maxLogicalCounter));
    return {hlcPhysicalMillis, static_cast<std::uint32_t>(counter)};
}

LearningOutboxError::LearningOutboxError(Case errorCase)
    : Error("learning outbox: the sequence numbers of this installation are used up"), m_case(errorCase)
{
}

LearningOutboxError LearningOutboxError::sequenceExhausted()
{
    return LearningOutboxError(Case::sequenceExhausted);
}

namespace InstallationClock {

IssuedLearningClock issueNext(InstallationClockRow &row, const QUuid &installationIdForNonce, std::int64_t nowMillis)
{
    // Work happens on a copy, so the throw below leaves the caller's row as it was.
    InstallationClockRow next = row;
    // Runs before the limit check, so a new identifier also frees a row whose numbers were used
    // up. A row at 41 then issues 1.
    if (next.installationId != installationIdForNonce) {
        next.installationId = installationIdForNonce;
        next.deviceSeq = 0;
    }
    // The maximum itself is still issued, from a row one below it; the call after that throws.
    if (next.deviceSeq >= maximumDeviceSeq)
        throw LearningOutboxError::sequenceExhausted();
    // A damaged negative sequence restarts at 1: an envelope with a sequence number below 1 is refused
    // by every reader, so issuing one would lose the event everywhere else.
    const std::int64_t sequence = std::max<std::int64_t>(next.deviceSeq, 0) + 1;
    // A wall clock that stands still or runs back cannot lower the value: from (1000, 4), a time
    // of 900 gives (1000, 5) and 1200 gives (1200, 0).
    const LearningEventClock clock = next.clock().tick(nowMillis);
    next.deviceSeq = sequence;
    next.hlcPhysicalMillis = clock.physicalMillis;
    next.hlcLogicalCounter = clock.logicalCounter;
    row = std::move(next);
    return {sequence, clock};
}

std::optional<LearningEventClock> incomingClock(QStringView kind, const nlohmann::json &payload)
{
    if (kind != u"reviewEvent" && kind != u"practiceAttempt" && kind != u"schedulerPolicyEvent")
        return std::nullopt;
    if (!payload.is_object())
        return std::nullopt;
    const auto clock = payload.find("eventClock");
    if (clock == payload.end() || !clock->is_object())
        return std::nullopt;
    const auto physical = clock->find("physicalMillis");
    const auto counter = clock->find("logicalCounter");
    // A number written with a fraction, such as 5.0, is not an integer here and is refused.
    if (physical == clock->end() || counter == clock->end() || !physical->is_number_integer() ||
        !counter->is_number_integer())
        return std::nullopt;
    // An unsigned value larger than the signed range is out of range, not negative.
    if (physical->is_number_unsigned()
            ? physical->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
            : physical->get<std::int64_t>() < 0)
        return std::nullopt;
    // The unsigned case is tested on its own because reading a huge unsigned value as signed could
    // turn it negative.
    if (counter->is_number_unsigned() ? counter->get<std::uint64_t>() > LearningEventClock::maxLogicalCounter
                                      : (counter->get<std::int64_t>() < 0 ||
                                         counter->get<std::int64_t>() > std::int64_t{LearningEventClock::maxLogicalCounter}))
        return std::nullopt;
    return LearningEventClock{physical->get<std::int64_t>(), static_cast<std::uint32_t>(counter->get<std::uint64_t>())};
}

bool mergeIncoming(InstallationClockRow &row, QStringView kind, const nlohmann::json &payload, std::int64_t nowMillis)
{
    const std::optional<LearningEventClock> remote = incomingClock(kind, payload);
    if (!remote)
        return false;
    // The result lies past both clocks: row (1000, 2) and remote (1000, 7) at time 900 give (1000,
    // 8). The next issued event therefore sorts after the one received.
    const LearningEventClock merged = row.clock().merge(*remote, nowMillis);
    row.hlcPhysicalMillis = merged.physicalMillis;
    row.hlcLogicalCounter = merged.logicalCounter;
    return true;
}

} // namespace InstallationClock

} // namespace tavrel
