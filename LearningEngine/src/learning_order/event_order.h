#pragma once

#include "learning_order/uuid_text.h"
#include "model/engine_error.h"
#include "model/learning_history_messages.h"

#include <compare>
#include <cstddef>
#include <optional>
#include <vector>

namespace tavrel::engine {

// The two ids of one event, parsed once before sorting.
struct ParsedEventIds {
    UuidBytes deviceInstallationId{};
    UuidBytes eventId{};
};

// The fold order of two events, key by key: clock physical part, clock counter, device id bytes, device
// sequence number, event id bytes. Ids are looked up by the events' input positions, never re-parsed.
[[nodiscard]] std::strong_ordering compare_learning_events(const std::vector<ParsedEventIds> &parsed,
                                                           std::size_t positionA, const LearningFoldEvent &a,
                                                           std::size_t positionB, const LearningFoldEvent &b);

// Puts the events into fold order (stable: events equal on every key keep their input order). The ids are
// read first, in input order, device id before event id; the first unreadable one is the failure and the
// list is then left as it was.
[[nodiscard]] std::optional<EngineError> sort_fold_events(std::vector<LearningFoldEvent> &events);

// "orderLearningEvents": the event ids, as received, in fold order.
[[nodiscard]] EngineResult<OrderLearningEventsResult> order_learning_events(OrderLearningEventsRequest request);

} // namespace tavrel::engine
