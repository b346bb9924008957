#include "LearningHistory/LearningEventClock.h"

#include "Foundation/FieldCoding.h"
#include "Foundation/JsonRead.h"

#include <algorithm>

namespace tavrel {

namespace {

constexpr std::int64_t maxPhysical = std::numeric_limits<std::int64_t>::max();

// (physical, counter + 1), or the next millisecond once the counter is spent;
// the largest value of all is its own successor rather than an overflow.
LearningEventClock successor(std::int64_t physical, std::uint32_t counter) noexcept
{
    if (counter < LearningEventClock::maxLogicalCounter)
        return {physical, counter + 1};
    if (physical < maxPhysical)
        return {physical + 1, 0};
    return {physical, counter};
}

} // namespace

LearningEventClock LearningEventClock::tick(std::int64_t nowMillis) const noexcept
{
    if (physicalMillis < nowMillis)
        return {nowMillis, 0};
    return successor(physicalMillis, logicalCounter);
}

LearningEventClock LearningEventClock::merge(const LearningEventClock &remote, std::int64_t nowMillis) const noexcept
{
    const std::int64_t m = std::max({nowMillis, physicalMillis, remote.physicalMillis});
    const bool localAtM = physicalMillis == m;
    const bool remoteAtM = remote.physicalMillis == m;
    if (!localAtM && !remoteAtM)
        return {m, 0};
    std::uint32_t k = 0;
    if (localAtM)
        k = logicalCounter;
    if (remoteAtM)
        k = std::max(k, remote.logicalCounter);
    return successor(m, k);
}

int compareUUIDBytes(const QUuid &a, const QUuid &b) noexcept
{
    // data1..data3 hold the first eight bytes big-endian as numbers, so numeric
    // comparison of them is byte comparison.
    if (a.data1 != b.data1)
        return a.data1 < b.data1 ? -1 : 1;
    if (a.data2 != b.data2)
        return a.data2 < b.data2 ? -1 : 1;
    if (a.data3 != b.data3)
        return a.data3 < b.data3 ? -1 : 1;
    for (int i = 0; i < 8; ++i) {
        if (a.data4[i] != b.data4[i])
            return a.data4[i] < b.data4[i] ? -1 : 1;
    }
    return 0;
}

TAVREL_CODED_RECORD_JSON(LearningEventClock, "eventClock")

} // namespace tavrel
