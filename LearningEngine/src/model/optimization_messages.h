#pragma once

// The records of "optimizeFsrs": the caller's review history, one list of rated reviews per memory unit.

#include "json/record.h"
#include "model/schedule_messages.h"

#include <string>
#include <vector>

namespace tavrel::engine {

// One explicit rating. The instant stays text: the optimisation parses it, so that an unreadable one is
// reported by the operation rather than by the decoder.
struct OptimizationReview {
    Rating rating = Rating::again;
    std::string occurredAt;

    friend bool operator==(const OptimizationReview &, const OptimizationReview &) = default;
};

// The reviews of one memory unit, in the caller's order (not sorted by time).
struct OptimizationHistory {
    std::string memoryUnitID;
    std::vector<OptimizationReview> reviews;

    friend bool operator==(const OptimizationHistory &, const OptimizationHistory &) = default;
};

struct OptimizeFsrsRequest {
    std::vector<OptimizationHistory> histories;

    friend bool operator==(const OptimizeFsrsRequest &, const OptimizeFsrsRequest &) = default;
};

constexpr auto describeRecord(json::Tag<OptimizationReview>)
{
    return json::record<OptimizationReview>("struct OptimizationReview",
                                            json::required("rating", &OptimizationReview::rating),
                                            json::required("occurredAt", &OptimizationReview::occurredAt));
}

constexpr auto describeRecord(json::Tag<OptimizationHistory>)
{
    return json::record<OptimizationHistory>("struct OptimizationHistory",
                                             json::required("memoryUnitID", &OptimizationHistory::memoryUnitID),
                                             json::required("reviews", &OptimizationHistory::reviews));
}

constexpr auto describeRecord(json::Tag<OptimizeFsrsRequest>)
{
    return json::record<OptimizeFsrsRequest>("struct OptimizeFsrsRequest",
                                             json::required("histories", &OptimizeFsrsRequest::histories));
}

} // namespace tavrel::engine
