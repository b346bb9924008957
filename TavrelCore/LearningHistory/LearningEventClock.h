#pragma once

// The hybrid clock every learning event receives and the order key that sorts
// learning events of all installations identically everywhere.

#include "Foundation/CodingField.h"

#include <QHashFunctions>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <compare>
#include <cstdint>
#include <limits>

namespace tavrel {

struct LearningEventClock {
    static constexpr std::uint32_t maxLogicalCounter = std::numeric_limits<std::uint32_t>::max();

    std::int64_t physicalMillis = 0;
    std::uint32_t logicalCounter = 0;

    // The value after this one for a new local event. At the very top of the
    // range (largest physical value and counter) there is no successor: the
    // clock stays where it is instead of overflowing.
    [[nodiscard]] LearningEventClock tick(std::int64_t nowMillis) const noexcept;
    // The value after this one once a remote clock has been seen; saturates at
    // the top of the range like tick.
    [[nodiscard]] LearningEventClock merge(const LearningEventClock &remote, std::int64_t nowMillis) const noexcept;

    friend bool operator==(const LearningEventClock &, const LearningEventClock &) = default;
    using S = LearningEventClock;
    static constexpr std::tuple codingFields{CodingField{"physicalMillis", &S::physicalMillis},
                                             CodingField{"logicalCounter", &S::logicalCounter}};
    friend std::strong_ordering operator<=>(const LearningEventClock &a, const LearningEventClock &b) noexcept
    {
        if (const auto c = a.physicalMillis <=> b.physicalMillis; c != 0)
            return c;
        return a.logicalCounter <=> b.logicalCounter;
    }
};

[[nodiscard]] inline size_t qHash(const LearningEventClock &clock, size_t seed = 0) noexcept
{
    return qHashMulti(seed, clock.physicalMillis, clock.logicalCounter);
}

// -1, 0 or +1 by the sixteen bytes of the identifiers in their canonical order.
[[nodiscard]] int compareUUIDBytes(const QUuid &a, const QUuid &b) noexcept;

struct LearningEventOrderKey {
    LearningEventClock eventClock;
    QUuid deviceInstallationID;
    std::int64_t deviceSeq = 0;
    QUuid eventID;

    friend bool operator==(const LearningEventOrderKey &, const LearningEventOrderKey &) = default;
    // Clock, then installation bytes, then sequence number, then event bytes: a strict total order.
    friend std::strong_ordering operator<=>(const LearningEventOrderKey &a, const LearningEventOrderKey &b) noexcept
    {
        if (const auto c = a.eventClock <=> b.eventClock; c != 0)
            return c;
        if (const int c = compareUUIDBytes(a.deviceInstallationID, b.deviceInstallationID); c != 0)
            return c <=> 0;
        if (const auto c = a.deviceSeq <=> b.deviceSeq; c != 0)
            return c;
        return compareUUIDBytes(a.eventID, b.eventID) <=> 0;
    }
};

[[nodiscard]] inline size_t qHash(const LearningEventOrderKey &key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.eventClock, key.deviceInstallationID, key.deviceSeq, key.eventID);
}

// JSON: {"physicalMillis", "logicalCounter"}, both required integers in range.
void to_json(nlohmann::json &json, const LearningEventClock &clock);
void from_json(const nlohmann::json &json, LearningEventClock &clock);

} // namespace tavrel
