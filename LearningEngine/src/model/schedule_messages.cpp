/*
 * Builds the JSON object of a schedule result by hand, inner objects first, each moved into the
 * one around it.
 */
#include "model/schedule_messages.h"

namespace tavrel::engine {

json::JsonValue schedule_result_to_json(ScheduleResult &&result)
{
    SchedulerState &state = result.state;
    json::JsonValue scheduler = json::JsonValue::object();
    scheduler["algorithmID"] = json::toJsonValue(state.scheduler.algorithmID);
    scheduler["algorithmVersion"] = json::toJsonValue(state.scheduler.algorithmVersion);

    json::JsonValue written = json::JsonValue::object();
    written["dueAt"] = json::toJsonValue(state.dueAt);
    written["lastReviewedAt"] = json::toJsonValue(state.lastReviewedAt);
    // Leaves the result's payload moved from, so the caller must not rely on it afterwards. The
    // other fields are passed without a move.
    written["payload"] = std::move(state.payload);
    written["scheduler"] = std::move(scheduler);
    written["schemaVersion"] = json::toJsonValue(state.schemaVersion);

    json::JsonValue object = json::JsonValue::object();
    object["intervalDays"] = json::toJsonValue(result.intervalDays);
    object["state"] = std::move(written);
    return object;
}

} // namespace tavrel::engine
