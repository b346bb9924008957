#pragma once

// The part of the learning history the engine's use cases reach: practice attempts are added and
// reviews read. The learning history's store is one.

#include "Study/ReviewRecords.h"

#include <QUuid>

#include <optional>
#include <vector>

namespace tavrel {

class ReviewHistory {
public:
    virtual ~ReviewHistory() = default;

    // An attempt whose id is already held changes nothing and is not an error. Written whole or
    // not at all: a write that fails is rolled back and its error thrown.
    virtual void appendPracticeAttempt(const PracticeAttempt &attempt) = 0;
    // All when no filter is given; ascending occurredAt. Never fail.
    [[nodiscard]] virtual std::vector<ReviewEvent> reviewEvents(const std::optional<QUuid> &memoryUnitID) const = 0;
};

} // namespace tavrel
