/*
 * Brings the learning events of one card into a single order that does not depend on how they
 * arrived, except for events equal on every key. The ids are parsed once into a list parallel to
 * the events, a list of positions is sorted against both, and the events are then moved into
 * place. order_learning_events hands out just the ids, while the history fold calls
 * sort_fold_events and walks the sorted events itself.
 */
#include "learning_order/event_order.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace tavrel::engine {

// The first unequal key decides: clocks (1000, 2) and (1000, 5) tie on milliseconds, so the
// counter puts the first event ahead whatever its device id.
std::strong_ordering compare_learning_events(const std::vector<ParsedEventIds> &parsed, std::size_t positionA,
                                             const LearningFoldEvent &a, std::size_t positionB,
                                             const LearningFoldEvent &b)
{
    if (const auto order = a.eventClock.physicalMillis <=> b.eventClock.physicalMillis; order != 0)
        return order;
    if (const auto order = a.eventClock.logicalCounter <=> b.eventClock.logicalCounter; order != 0)
        return order;
    const ParsedEventIds &idsA = parsed[positionA];
    const ParsedEventIds &idsB = parsed[positionB];
    // std::array of unsigned bytes compares lexicographically, byte by byte as unsigned values.
    if (const auto order = idsA.deviceInstallationId <=> idsB.deviceInstallationId; order != 0)
        return order;
    // Reached only when the device ids are equal, so sequence numbers of different devices are
    // never weighed against each other.
    if (const auto order = a.deviceSeq <=> b.deviceSeq; order != 0)
        return order;
    return idsA.eventId <=> idsB.eventId;
}

std::optional<EngineError> sort_fold_events(std::vector<LearningFoldEvent> &events)
{
    std::vector<ParsedEventIds> parsed;
    parsed.reserve(events.size());
    for (const LearningFoldEvent &event : events) {
        EngineResult<UuidBytes> device = parse_uuid_text(event.deviceInstallationId);
        if (!device)
            return std::move(device).error();
        EngineResult<UuidBytes> id = parse_uuid_text(event.eventId);
        if (!id)
            return std::move(id).error();
        // Entry i belongs to events[i]; the comparison relies on the two lists staying parallel.
        parsed.push_back({*device, *id});
    }
    // Stands after the parsing, so a single event with an unreadable id still fails.
    if (events.size() < 2)
        return std::nullopt;

    // Positions are sorted, not events, and the events are moved once at the end.
    std::vector<std::size_t> positions(events.size());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    std::stable_sort(positions.begin(), positions.end(), [&](std::size_t left, std::size_t right) {
        return compare_learning_events(parsed, left, events[left], right, events[right]) < 0;
    });

    std::vector<LearningFoldEvent> sorted;
    sorted.reserve(events.size());
    // Positions {2, 0, 1} put the third event first. Each position occurs once, so no event is
    // moved from twice.
    for (const std::size_t position : positions)
        sorted.push_back(std::move(events[position]));
    events = std::move(sorted);
    return std::nullopt;
}

EngineResult<OrderLearningEventsResult> order_learning_events(OrderLearningEventsRequest request)
{
    if (std::optional<EngineError> failure = sort_fold_events(request.events))
        return std::move(*failure);
    OrderLearningEventsResult result;
    result.order.reserve(request.events.size());
    for (LearningFoldEvent &event : request.events)
        result.order.push_back(std::move(event.eventId));
    return result;
}

} // namespace tavrel::engine
