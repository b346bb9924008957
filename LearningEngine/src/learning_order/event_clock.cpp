#include "learning_order/event_clock.h"

#include <algorithm>
#include <limits>

namespace tavrel::engine {

namespace {

constexpr std::uint32_t kFullCounter = std::numeric_limits<std::uint32_t>::max();
constexpr std::int64_t kLastMillisecond = std::numeric_limits<std::int64_t>::max();

// The clock right after (physical, counter). At the very last representable millisecond with a full counter
// there is no later value; the clock then stays where it is rather than wrapping to the distant past.
EventClock successor(std::int64_t physical, std::uint32_t counter) noexcept
{
    if (counter != kFullCounter)
        return {physical, counter + 1};
    if (physical == kLastMillisecond)
        return {physical, counter};
    return {physical + 1, 0};
}

} // namespace

EventClock advance_event_clock(EventClock clock, std::int64_t nowMillis) noexcept
{
    if (nowMillis > clock.physicalMillis)
        return {nowMillis, 0};
    return successor(clock.physicalMillis, clock.logicalCounter);
}

EventClock merge_event_clock(EventClock local, EventClock remote, std::int64_t nowMillis) noexcept
{
    const std::int64_t physical = std::max({local.physicalMillis, remote.physicalMillis, nowMillis});
    std::uint32_t counter = 0;
    const bool localReaches = physical == local.physicalMillis;
    const bool remoteReaches = physical == remote.physicalMillis;
    if (localReaches && remoteReaches)
        counter = std::max(local.logicalCounter, remote.logicalCounter);
    else if (localReaches)
        counter = local.logicalCounter;
    else if (remoteReaches)
        counter = remote.logicalCounter;
    else
        return {physical, 0};
    return successor(physical, counter);
}

} // namespace tavrel::engine
